#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#
#   scripts/fuzz.sh --ci                  every target for 60 s, one process
#                                         each; fails on the first finding
#   scripts/fuzz.sh --time 14400 --jobs 8 every target for 4 hours, side by
#                                         side, 8 worker processes in all;
#                                         findings are kept and the run goes on
#
# Options: --time SECONDS (per target, default 60), --jobs N (worker
# processes in all, default 1), --build-dir DIR (default build-fuzz),
# --no-build, and target names (fuzz-parse-export, fuzz-builder-export) to
# run only those. The corpus grows in DIR/fuzz-corpus/TARGET (the parse
# target is seeded from every tests/golden/**/*.zorv), findings land in
# DIR/fuzz-findings/TARGET, logs in DIR/fuzz-logs/TARGET.log. Replay a
# finding with: DIR/fuzz/libfuzzer/TARGET FILE (the builder target prints
# the IR it built with ZORV_FUZZ_PRINT=1). Once a finding is fixed, its
# input goes to fuzz/libfuzzer/regressions/TARGET, which every run replays
# first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=60
jobs=1
build=build-fuzz
ci=0
do_build=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) ci=1 ;;
    --time) seconds=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --build-dir) build=$2; shift ;;
    --no-build) do_build=0 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(fuzz-parse-export fuzz-builder-export)
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ "$do_build" = 1 ]; then
  # Assertions stay on (no -DNDEBUG): they are findings too.
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DZORV_BUILD_FUZZERS=ON -DZORV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Per target: dictionary and the largest input worth trying.
options_of() {
  case "$1" in
    fuzz-parse-export) echo "-dict=$root/fuzz/libfuzzer/zorv-ir.dict -max_len=16384" ;;
    *) echo "-max_len=4096" ;;
  esac
}

seed() {
  local corpus=$1 target=$2
  mkdir -p "$corpus"
  if [ "$target" = fuzz-parse-export ]; then
    find "$root/tests/golden" -name '*.zorv' -print0 |
      while IFS= read -r -d '' f; do
        cp -n "$f" "$corpus/golden-$(echo "$f" | sed "s|$root/tests/golden/||; s|/|-|g")"
      done
  fi
}

per_target_jobs=$(( jobs / ${#targets[@]} ))
[ "$per_target_jobs" -ge 1 ] || per_target_jobs=1

pids=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$findings" "$(dirname "$log")"
  seed "$corpus" "$target"
  # Inputs that once failed are replayed first, from a folder of their own.
  regressions=()
  [ -d "$root/fuzz/libfuzzer/regressions/$target" ] && regressions=("$root/fuzz/libfuzzer/regressions/$target")
  # shellcheck disable=SC2046
  args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$findings/" $(options_of "$target"))
  if [ "$ci" = 0 ] && [ "$per_target_jobs" -gt 1 ]; then
    args+=(-fork="$per_target_jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  echo "fuzz.sh: $target for $seconds s, log in $log"
  if [ "$ci" = 1 ]; then
    if ! "$build/fuzz/libfuzzer/$target" "${args[@]}" "$corpus" "${regressions[@]}" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "fuzz.sh: $target found a problem; the input is in $findings" >&2
      exit 1
    fi
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/fuzz.sh: $target /"
  else
    "$build/fuzz/libfuzzer/$target" "${args[@]}" "$corpus" "${regressions[@]}" >"$log" 2>&1 &
    pids+=($!)
  fi
done

status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
for target in "${targets[@]}"; do
  n=$(find "$build/fuzz-findings/$target" -type f | wc -l)
  echo "fuzz.sh: $target: $n finding(s) in $build/fuzz-findings/$target"
done
exit $status
