#!/usr/bin/env bash
# Sets up the machine, builds the project twice (optimised, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test
# suite in both builds, runs the multi-threaded tests under
# ThreadSanitizer, then runs each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORV_SANITIZE=ON -DZORV_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The tests that run the library on several threads at once, under
# ThreadSanitizer (it cannot share a build with AddressSanitizer).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_SANITIZE_THREAD=ON -DZORV_WERROR=ON
cmake --build build-tsan -j "$jobs" --target robustness-error-path-tests robustness-registration-tests batch-tests solve-tests
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -R '^(robustness\.(ConcurrentExportTest|RegistrationThreadsTest)|batch\.BatchRunnerTest|solve\.SolveThreads)\.'

# Every fuzz target for a minute (clang, sanitizers, assertions on), after
# replaying the inputs of earlier findings; any finding fails the run.
./scripts/fuzz.sh --ci --time 60 --build-dir build-fuzz
