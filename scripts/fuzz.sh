#!/usr/bin/env bash
# Fuzzes the loader with libFuzzer under AddressSanitizer and UBSan.
#
#   scripts/fuzz.sh [seconds] [workers]
#
# Builds the fuzz target with clang-14 in build-fuzz (fuzz/CMakeLists.txt
# tells how to do that by hand), writes a fresh seed corpus there from the
# project's own chunk writer, and runs `workers` fuzzing processes (default:
# the cores, at most 8) for `seconds` (default 120) from the seeds and the
# corpus grown by earlier runs (build-fuzz/corpus). Every input is loaded
# three times and checked (fuzz/fuzz_load3ds.cpp); a run fails on any
# finding: a crash, a sanitizer report, a leak, a timeout (10 s), running out
# of memory, or a broken rule. The inputs of findings are kept in
# build-fuzz/findings; replay one with build-fuzz/fuzz/meshpeek_fuzz <file>.
#
# Inputs are cut to 8 KiB (FUZZ_MAX_LEN), which keeps the runs fast; the
# hostile-case test covers the files that need more. FUZZ_FLAGS adds
# libFuzzer flags.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz
seconds=${1:-120}
cores=$(nproc)
workers=${2:-$((cores < 8 ? cores : 8))}
dir=build-fuzz

cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DMESHPEEK_FUZZ=ON -DMESHPEEK_TESTS=OFF -DMESHPEEK_WERROR=ON >/dev/null
cmake --build $dir -j"$cores" --target meshpeek_fuzz fuzz_seeds >/dev/null

rm -rf $dir/seeds $dir/run $dir/findings
$dir/fuzz/fuzz_seeds $dir/seeds $dir/3ds.dict
mkdir -p $dir/corpus $dir/findings $dir/run
before=$(find $dir/corpus -type f | wc -l)

echo "Fuzzing for ${seconds} s on ${workers} workers..."
status=0
(cd $dir/run && ../fuzz/meshpeek_fuzz -max_total_time="$seconds" -timeout=10 -jobs="$workers" -workers="$workers" \
   -max_len="${FUZZ_MAX_LEN:-8192}" -dict=../3ds.dict -artifact_prefix=../findings/ -print_final_stats=1 \
   ${FUZZ_FLAGS:-} ../corpus ../seeds \
   >../run/driver.log 2>&1) || status=$?

executed=$(cat $dir/run/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
           awk '{s += $1} END {print s + 0}')
after=$(find $dir/corpus -type f | wc -l)
echo "Executed ${executed} inputs; corpus ${before} -> ${after} files."
grep -h "DONE" $dir/run/fuzz-*.log 2>/dev/null | tail -n "$workers" || true

findings=$(find $dir/findings -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  echo "FUZZING FOUND A PROBLEM (exit status $status, $findings findings in $dir/findings):" >&2
  for log in $dir/run/fuzz-*.log; do
    if grep -qE "ERROR: |broken rule|Test unit written|SUMMARY: " "$log"; then
      echo "--- $log" >&2
      grep -E "broken rule|ERROR: |SUMMARY: |Test unit written|^    #[0-9] " "$log" | head -30 >&2
    fi
  done
  ls -l $dir/findings >&2
  exit 1
fi
echo "No findings."
