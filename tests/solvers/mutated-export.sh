#!/usr/bin/env bash
# zorv-translate ($ZORV_TRANSLATE) with a fault put in on purpose: with
# single-use inlining on, every unsigned less-than is written as
# greater-than. The solver check must find it, name a wrong answer and
# shrink the program that shows it.
set -o pipefail
for arg in "$@"; do
  if [ "$arg" = "--smtlibexport-inline-single-use-values" ]; then
    "$ZORV_TRANSLATE" "$@" | sed 's/(bvult /(bvugt /g'
    exit
  fi
done
exec "$ZORV_TRANSLATE" "$@"
