#!/usr/bin/env bash
# Translates one example, compares the script with the expected one, and
# has z3 (and cvc5, if installed) answer it: the answers must be the ones
# listed in the example's .answers file.
set -euo pipefail
tool=$1 example=$2
stem=${example%.zorv}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$tool" --export-smtlib "$example" > "$out"
diff -u "$stem.smt2" "$out"
for solver in "z3 -smt2" "cvc5 --incremental --lang=smt2"; do
  command -v "${solver%% *}" > /dev/null || continue
  # Answers come on standard output; notes such as an ignored weight
  # annotation go to standard error.
  answers=$($solver "$out" 2>/dev/null)
  if [ "$answers" != "$(cat "$stem.answers")" ]; then
    echo "${solver%% *} answered:"; echo "$answers"
    echo "expected:"; cat "$stem.answers"
    exit 1
  fi
done
