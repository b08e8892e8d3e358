#!/usr/bin/env bash
# Measures speed and memory side by side with z3's and cvc5's own printers
# and parsers, and regenerates docs/benchmarks.md (the results table),
# docs/benchmarks.jsonl (every measurement), docs/benchmarks-gbench.json
# (the Google Benchmark cross-check) and docs/scaling.png (log-log plot),
# and times zorv-solve against z3 reading the exported script.
#
#   scripts/bench.sh                     all workloads at 10^4, 10^5, 10^6
#   BENCH_SIZES="10000 100000" scripts/bench.sh    fewer sizes
#   BUILD_DIR=/path/to/build scripts/bench.sh      another build directory
#   BENCH_JOBS=5 scripts/bench.sh        five workloads measured at once
#
# Every measurement is its own process (zorv-bench), so that peak memory is
# that of the one case. Takes about an hour with the default sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${BUILD_DIR:-$root/build-bench}
sizes=${BENCH_SIZES:-"10000 100000 1000000"}
workloads=${BENCH_WORKLOADS:-"ladder chain tree quantifiers scopes"}
# Seconds one measurement may take before it is recorded as a timeout.
case_timeout=${BENCH_TIMEOUT:-900}
jobs=${BENCH_JOBS:-1}

./scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZORV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target zorv-bench zorv-benchmarks zorv-translate \
  zorv-solve zorv-solve-overhead

bench="$build/benchmarks/zorv-bench"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorv-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
results="$scratch/results.jsonl"
: >"$results"

# z3 expands zero-argument define-funs by copying: its parse time grows
# with the square of the size (45 s at 10^4 on the reference machine), so
# that encoding is measured at the smallest size only.
skip() { # case n
  [ "$1" = z3-parse-flat ] && [ "$2" -gt 10000 ]
}

cases=$("$bench" --list | awk '{print $1}')
{
  echo "{\"machine\": {\"cpu\": \"$(lscpu | sed -n 's/^Model name: *//p' | head -1)\","
  echo " \"cpus\": $(nproc), \"load_before\": \"$(cut -d' ' -f1-3 /proc/loadavg)\","
  echo " \"commit\": \"$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- framework translation support benchmarks solve tools import || echo +changes)\","
  echo " \"date\": \"$(date -u +%Y-%m-%dT%H:%MZ)\","
  echo " \"z3\": \"$(z3 --version | head -1)\", \"cvc5\": \"$(cvc5 --version | head -1)\"}}"
} | tr -d '\n' >"$scratch/machine.json"
echo >>"$scratch/machine.json"

# Every size of one workload, smallest first, into its own results file.
measure_workload() { # workload
  local w=$1 n c runs line status
  for n in $sizes; do
    "$bench" --prepare "$w" "$n" --scratch "$scratch"
    for c in $cases; do
      if skip "$c" "$n"; then
        continue
      fi
      if [ "$n" -ge 1000000 ]; then runs=3; else runs=5; fi
      echo "  $c $w $n" >&2
      status=0
      line=$(timeout "$case_timeout" "$bench" "$c" "$w" "$n" --scratch "$scratch" \
               --min-runs "$runs" --min-time 1 --max-time 60) || status=$?
      if [ -z "${line:-}" ]; then
        line="{\"case\": \"$c\", \"workload\": \"$w\", \"n\": $n, \"ok\": false, \"error\": \"timeout or crash (status $status)\"}"
      fi
      echo "$line" >>"$scratch/results-$w.jsonl"
      line=
    done
    rm -f "$scratch/$w-$n".*
  done
}

# BENCH_JOBS workloads are measured at once (default one). Times are CPU
# time of the measuring process, so a few at once on a machine with spare
# CPUs changes them little; memory bandwidth is shared, though, so the
# reference figures are taken one at a time unless the time is short.
running=0
for w in $workloads; do
  measure_workload "$w" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
for w in $workloads; do
  cat "$scratch/results-$w.jsonl" >>"$results"
done

# Solving through zorv-solve against z3 reading the exported file, at 10^5
# operations: whole processes timed by the wall clock, so it runs alone,
# after the rest. The chain is where our parse and export weigh most (z3
# solves it in a tenth of a second), the ladder where solving does; z3
# needs half a minute for the scopes, which would add a quarter of an hour.
if [[ " $sizes " == *" 100000 "* ]]; then
  echo "  solve-overhead 100000" >&2
  "$build/benchmarks/zorv-solve-overhead" --size 100000 --runs 9 --solver z3 \
    --workload chain --workload ladder --scratch "$scratch" >>"$results" ||
    echo "{\"case\": \"solve-overhead\", \"workload\": \"chain\", \"n\": 100000, \"ok\": false, \"error\": \"zorv-solve-overhead failed\"}" >>"$results"
fi

# The same cases under Google Benchmark at 10^4 and 10^5, as a cross-check
# of the standalone driver's figures.
ZORV_BENCH_SCRATCH="$scratch" "$build/benchmarks/zorv-benchmarks" \
  --benchmark_filter='^(export|export-inline|z3-print|cvc5-print|parse|z3-parse-let)/' \
  --benchmark_out="$scratch/gbench.json" --benchmark_out_format=json >/dev/null

sed -i "s/\"load_before\"/\"load_after\": \"$(cut -d' ' -f1-3 /proc/loadavg)\", &/" \
  "$scratch/machine.json"
mkdir -p docs
cat "$scratch/machine.json" "$results" >docs/benchmarks.jsonl
cp "$scratch/gbench.json" docs/benchmarks-gbench.json
/usr/bin/python3 benchmarks/report.py docs/benchmarks.jsonl docs/benchmarks.md docs/scaling.png \
  docs/benchmarks-gbench.json
echo "wrote docs/benchmarks.md, docs/benchmarks.jsonl, docs/benchmarks-gbench.json and docs/scaling.png"
