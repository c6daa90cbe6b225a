#!/usr/bin/env bash
# Builds everything and runs all the tests.
#   scripts/test.sh             warnings as errors, all tests
#   scripts/test.sh --sanitize  the same under AddressSanitizer, UBSan and LeakSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
if [ "${1:-}" = "--sanitize" ]; then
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
