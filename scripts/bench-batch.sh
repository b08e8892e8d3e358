#!/usr/bin/env bash
# Measures batches (zorv-solve --jobs and zorv.batch on a local pool and a
# Dask LocalCluster) on a generated batch of bounded model checks, and
# rewrites the batch section of docs/benchmarks.md.
#
#   scripts/bench-batch.sh                        10,000 queries
#   BATCH_COUNT=2000 scripts/bench-batch.sh       a smaller batch
#   BUILD_DIR=/path/to/build scripts/bench-batch.sh
#
# The serial run of 10,000 queries takes a few minutes; the whole run about
# ten.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build-bench}

./scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$build" --target zorv-solve zorv-translate
# The Python fronts are measured when the package is built.
python_args=()
if cmake --build "$build" --target zorv_python >/dev/null 2>&1 &&
   [ -f "$build/python/zorv/batch.py" ]; then
  python_args=(--pythonpath "$build/python")
fi

/usr/bin/python3 benchmarks/batch/batch_bench.py \
  --solve-tool "$build/tools/zorv-solve/zorv-solve" \
  --translate-tool "$build/tools/zorv-translate/zorv-translate" \
  "${python_args[@]}" \
  --count "${BATCH_COUNT:-10000}" --depth "${BATCH_DEPTH:-12}" \
  --overhead-count "${BATCH_OVERHEAD_COUNT:-1000}"
