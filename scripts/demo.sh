#!/usr/bin/env bash
# Builds meshpeek and runs it on the sample scene the project ships.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMESHPEEK_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target meshpeek >/dev/null
mkdir -p build/demo && cd build/demo
../release/driver/meshpeek ../../samples/box.3ds | tr -d '\r' | sed 's/^\xAF/»/'
echo "The debug log is build/demo/3dsload.log ($(wc -l < 3dsload.log) lines)."
