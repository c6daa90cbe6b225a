#!/usr/bin/env bash
# Cross-builds the library, meshpeek, the tools and the C++ tests for another
# processor and runs them there under qemu-user:
#   scripts/cross.sh aarch64    64-bit ARM (long double is IEEE quad there)
#   scripts/cross.sh i686       32-bit x86 (32-bit size_t and pointers)
# Debian's cross compiler and qemu-user come from scripts/deps.sh cross;
# GoogleTest is built from Debian's sources in /usr/src/googletest, since
# libgtest-dev ships only build-machine binaries. The build is in
# build/cross-TARGET. After the tests, the target's logs of the bench files
# are checked against bench/log_checksums.txt, as scripts/bench.sh --check
# does on the build machine.
# MESHPEEK_JOBS sets the build and test jobs (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
case "$target" in
  aarch64) qemu=qemu-aarch64 ;;
  i686) qemu=qemu-i386 ;;
  *) echo "Usage: scripts/cross.sh aarch64|i686" >&2; exit 2 ;;
esac
jobs=${MESHPEEK_JOBS:-$(nproc)}
scripts/deps.sh cross
dir=build/cross-$target
sysroot=/usr/$target-linux-gnu
start=$SECONDS

# Under qemu-i386 (7.2) a dynamically linked program's new process or thread
# never gets going (glibc spins after set_robust_list fails): meshpeek, the
# tools and the tests are linked statically there. load_bench, which
# replaces malloc, cannot be, so the bench log check is left to aarch64.
static=OFF
[ "$target" = i686 ] && static=ON
cmake -S . -B $dir -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$target-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMESHPEEK_WERROR=ON -DMESHPEEK_BENCH=ON -DMESHPEEK_GTEST_SOURCE=/usr/src/googletest \
      -DMESHPEEK_STATIC_PROGRAMS=$static >/dev/null
cmake --build $dir -j"$jobs"
built=$SECONDS

# Tests left out under the emulator, and why:
#   meshpeek_json*, meshpeek_gltf, ReadmeExamples  Python and Node.js programs of the build machine
#                            that start the target's tools (no binfmt_misc in a container to run them)
#   Package.*                build an example consumer with the build machine's CMake and compilers
#   *UnderValgrind           valgrind runs build-machine programs only
#   TooLittleMemory*         an address-space limit leaves qemu itself no room to start
#   Prefault.AFreshBlock*, Prefault.FaultingInOnTheCallingThread*
#                            qemu-user answers madvise(MADV_POPULATE_WRITE) with success
#                            without faulting anything in, so no page comes in ahead
#   IoTuning.*               counts the process's threads, and qemu-user runs a thread of its own
#   Driver.ASignal*          the signal reaches qemu-user, which ends without the program's handler
#   SharedLibrary.PythonCtypes*  the build machine's Python cannot load the target's shared library
#   CInterface.LoadFileExample*  a CMake script starts the example directly, not through qemu
excluded='^(meshpeek_(json|gltf).*|ReadmeExamples|Package\..*|.*UnderValgrind|.*TooLittleMemory.*'
excluded+='|Prefault\.(AFreshBlock|FaultingInOnTheCallingThread).*'
excluded+='|IoTuning\..*|Driver\.ASignal.*|SharedLibrary\.PythonCtypes.*|CInterface\.LoadFileExample.*)$'
ctest --test-dir $dir -j"$jobs" --output-on-failure -E "$excluded"
tested=$SECONDS

if [ "$static" = ON ]; then
  echo "cross $target: built in $((built - start)) s, tests in $((tested - built)) s (no bench log check: see above)"
  exit 0
fi

# The logs of the bench files, byte for byte: the target's own generator
# writes the files (the same bytes as the build machine's, which the
# recorded checksums are of), and the target's loader logs them.
files=$dir/bench-files
$qemu -L $sysroot $dir/bench/make_bench_files $files >/dev/null
$qemu -L $sysroot $dir/bench/load_bench --files $files --temp $dir --check bench/log_checksums.txt
echo "cross $target: built in $((built - start)) s, tests in $((tested - built)) s, log check in $((SECONDS - tested)) s"
