#!/usr/bin/env bash
# Builds everything and runs all the tests.
#   scripts/test.sh             warnings as errors, all tests; then the README's
#                               Release build compiled once more with warnings as errors
#   scripts/test.sh --sanitize  the same tests under AddressSanitizer, UBSan and LeakSanitizer
#   scripts/test.sh --thread    the loads on many threads under ThreadSanitizer
#   scripts/test.sh --cross     the cross builds for aarch64 and i686, their tests
#                               under qemu-user (scripts/cross.sh), both at once
#   scripts/test.sh --web       the WebAssembly module, the npm package and the page
#                               against the native tools (scripts/web.sh test)
# The default run also builds the Python package and runs its tests
# (scripts/test_python.sh).
# MESHPEEK_JOBS sets the build and test jobs (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${MESHPEEK_JOBS:-$(nproc)}
if [ "${1:-}" = "--web" ]; then
  exec scripts/web.sh test
elif [ "${1:-}" = "--cross" ]; then
  # The two targets at once: most of their time is a few long tests under
  # the emulator, which leave the other cores idle. Each one's output is
  # shown whole when it ends.
  scripts/deps.sh cross
  mkdir -p build
  status=0
  scripts/cross.sh aarch64 >build/cross-aarch64.out 2>&1 &
  aarch64=$!
  scripts/cross.sh i686 >build/cross-i686.out 2>&1 &
  i686=$!
  wait $aarch64 || status=1
  cat build/cross-aarch64.out
  wait $i686 || status=1
  cat build/cross-i686.out
  exit $status
elif [ "${1:-}" = "--thread" ]; then
  scripts/deps.sh test sanitize
  dir=build/thread
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
        -DMESHPEEK_SANITIZE_THREAD=ON -DMESHPEEK_WERROR=ON >/dev/null
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  cmake --build $dir -j"$jobs" --target concurrent_loads_test
  ctest --test-dir $dir -j"$jobs" --output-on-failure -R 'ConcurrentLoads'
  exit 0
elif [ "${1:-}" = "--sanitize" ]; then
  scripts/deps.sh test sanitize
  dir=build/sanitize
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
        -DMESHPEEK_SANITIZE=ON -DMESHPEEK_WERROR=ON >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  scripts/deps.sh test python
  dir=build/test
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHPEEK_WERROR=ON -DMESHPEEK_PYTHON=ON >/dev/null
fi
cmake --build $dir -j"$jobs"
ctest --test-dir $dir -j"$jobs" --output-on-failure
if [ "${1:-}" != "--sanitize" ]; then
  # The optimiser's warnings differ between build types: the README's Release
  # build must compile without a single one too.
  echo "Compiling the Release build with warnings as errors..."
  cmake -S . -B build/release-werror -DCMAKE_BUILD_TYPE=Release -DMESHPEEK_WERROR=ON >/dev/null
  cmake --build build/release-werror -j"$jobs" >/dev/null
  scripts/test_python.sh $dir
fi
