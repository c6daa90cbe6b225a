#!/usr/bin/env bash
# Measures the cost of loads against the loader's resource bounds: peak heap
# below 64 x the file's size + 16 MiB, log below 64 x the file's size +
# 64 KiB, time linear in the file (fuzz/measure_bounds.cpp tells how).
#
#   fuzz/measure_bounds.sh [--all] [--no-time] [<corpus file or directory>...]
#
# Measures the hostile files of the hostile-case test and the corpora named
# (default: build-fuzz/corpus when it exists). Exits 1 when a bound breaks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build-fuzz
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DMESHPEEK_FUZZ=ON -DMESHPEEK_TESTS=OFF -DMESHPEEK_WERROR=ON >/dev/null
cmake --build $dir -j"$(nproc)" --target measure_bounds >/dev/null
args=("$@")
named=0
for arg in "$@"; do [[ "$arg" == --* ]] || named=1; done
if [ $named -eq 0 ] && [ -d $dir/corpus ]; then args+=($dir/corpus); fi
$dir/fuzz/measure_bounds "${args[@]}"
