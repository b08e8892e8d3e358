#!/usr/bin/env bash
# Runs generated programs through the export and both solvers:
#
#   scripts/solver-check.sh --seed S --count N [more solver-check options]
#
# Builds zorv-translate and solver-check first (in $BUILD_DIR, default
# build-solver-check). Prints the programs run, the scripts the solvers
# accepted, the answers checked and every disagreement, each with its seed
# and the smallest program that shows it. With --regressions DIR the
# smallest programs are also written there as golden tests
# (tests/golden/solver-regressions is the place for them).
# `scripts/solver-check.sh --help` lists every option.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-solver-check}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target zorv-translate solver-check >/dev/null

exec "$build_dir/fuzz/solver-check/solver-check" \
  --tool "$build_dir/tools/zorv-translate/zorv-translate" "$@"
