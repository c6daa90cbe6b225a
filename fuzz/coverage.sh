#!/usr/bin/env bash
# Line coverage of the loader's files by a fuzzing corpus.
#
#   fuzz/coverage.sh [<corpus directory>...]    default: build-fuzz/corpus and fresh seeds
#
# Builds fuzz_coverage in build-fuzz: the fuzz target's checks over the loader
# built for clang's source-based coverage. It replays every file of the
# corpora and prints llvm-cov's report for the files under loader/; the
# line-by-line view is left in build-fuzz/coverage/loader.txt. The log-size
# bound is not checked here, so that a known breach does not end the replay.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if ! command -v llvm-cov-14 >/dev/null || ! command -v llvm-profdata-14 >/dev/null; then
  echo "Please install llvm-14 (llvm-cov-14, llvm-profdata-14): sudo apt-get install llvm-14" >&2
  exit 1
fi
dir=build-fuzz
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DMESHPEEK_FUZZ=ON -DMESHPEEK_TESTS=OFF -DMESHPEEK_WERROR=ON >/dev/null
cmake --build $dir -j"$(nproc)" --target fuzz_coverage fuzz_seeds >/dev/null
out=$dir/coverage
rm -rf $out && mkdir -p $out
$dir/fuzz/fuzz_seeds $out/seeds >/dev/null
corpora=("$@")
if [ ${#corpora[@]} -eq 0 ]; then
  corpora=($out/seeds)
  [ -d $dir/corpus ] && corpora+=($dir/corpus)
fi
MESHPEEK_FUZZ_NO_LOG_BOUND=1 LLVM_PROFILE_FILE=$out/replay.profraw $dir/fuzz/fuzz_coverage "${corpora[@]}"
llvm-profdata-14 merge -sparse $out/replay.profraw -o $out/replay.profdata
sources=$(find loader -name '*.cpp' -o -name '*.h' | sort)
llvm-cov-14 show $dir/fuzz/fuzz_coverage -instr-profile=$out/replay.profdata $sources > $out/loader.txt
llvm-cov-14 report $dir/fuzz/fuzz_coverage -instr-profile=$out/replay.profdata $sources
