#!/usr/bin/env bash
# Builds everything and runs all the tests.
#   scripts/test.sh             warnings as errors, all tests
#   scripts/test.sh --sanitize  the same under AddressSanitizer, UBSan and LeakSanitizer
#   scripts/test.sh --thread    the loads on many threads under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
if [ "${1:-}" = "--thread" ]; then
  dir=build/thread
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
        -DMESHPEEK_SANITIZE_THREAD=ON -DMESHPEEK_WERROR=ON >/dev/null
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  cmake --build $dir -j"$jobs" --target concurrent_loads_test
  ctest --test-dir $dir -j"$jobs" --output-on-failure -R 'ConcurrentLoads'
  exit 0
elif [ "${1:-}" = "--sanitize" ]; then
  dir=build/sanitize
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
        -DMESHPEEK_SANITIZE=ON -DMESHPEEK_WERROR=ON >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build/test
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHPEEK_WERROR=ON >/dev/null
fi
cmake --build $dir -j"$jobs"
ctest --test-dir $dir -j"$jobs" --output-on-failure
