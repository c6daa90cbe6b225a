#!/usr/bin/env bash
# Fuzzes the loader, then the tools, with libFuzzer under AddressSanitizer
# and UBSan.
#
#   scripts/fuzz.sh [seconds] [workers] [tool seconds]
#
# Builds the fuzz targets with clang-14 in build-fuzz (fuzz/CMakeLists.txt
# tells how to do that by hand), writes a fresh seed corpus there from the
# project's own chunk writer, and runs `workers` fuzzing processes (default:
# the cores, at most 8) of the loader's target for `seconds` (default 120),
# then of each tool's target (fuzz_gltf, fuzz_render, fuzz_json, fuzz_convert)
# and of the writer's (fuzz_save) for `tool seconds` (default 30; FUZZ_TOOLS
# names the ones to run, default "gltf render json convert save", empty for
# none), each from the seeds and the corpus grown by
# earlier runs (build-fuzz/corpus, build-fuzz/corpus-<tool>), then of the
# glTF input's target fuzz_gltf_input for FUZZ_GLTF_INPUT_SECONDS (default
# 20; 0 for none; built when tinygltf is there) from its own glTF seeds and
# dictionary (fuzz/gltf_input.dict). The loader's
# target loads every input three times and checks it (fuzz/fuzz_load3ds.cpp);
# the tools' targets convert, draw or write it and check the output
# (fuzz/fuzz_<tool>.cpp); the writer's writes the loaded scene back and
# checks that it loads the same (fuzz/fuzz_save.cpp). A run fails on any finding: a crash, a sanitizer
# report, a leak, a timeout (10 s), running out of memory, or a broken rule.
# The inputs of findings are kept in build-fuzz/findings (the tools' with
# their name in front); replay one with build-fuzz/fuzz/<target> <file>.
#
# Inputs are cut to 8 KiB (FUZZ_MAX_LEN), which keeps the runs fast; the
# hostile-case tests cover the files that need more. FUZZ_FLAGS adds
# libFuzzer flags.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz
seconds=${1:-120}
cores=$(nproc)
workers=${2:-$((cores < 8 ? cores : 8))}
tool_seconds=${3:-30}
tools=${FUZZ_TOOLS-gltf render json convert save}
dir=build-fuzz

cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DMESHPEEK_FUZZ=ON -DMESHPEEK_TESTS=OFF -DMESHPEEK_WERROR=ON >/dev/null
targets="meshpeek_fuzz fuzz_seeds"
for tool in $tools; do targets="$targets fuzz_$tool"; done
[ -n "$tools" ] && targets="$targets fuzz_gltf_seeds fuzz_json_seeds"
gltf_input_seconds=${FUZZ_GLTF_INPUT_SECONDS:-20}
if [ "$gltf_input_seconds" != 0 ] && [ -d $dir/fuzz/CMakeFiles/fuzz_gltf_input.dir ]; then
  targets="$targets fuzz_gltf_input fuzz_gltf_input_seeds"
else
  gltf_input_seconds=0
fi
cmake --build $dir -j"$cores" --target $targets >/dev/null

rm -rf $dir/seeds $dir/run $dir/findings
$dir/fuzz/fuzz_seeds $dir/seeds $dir/3ds.dict
if [ -n "$tools" ]; then
  # The tools' seeds also hold the hostile files of their tests.
  mkdir -p $dir/tool-seeds
  rm -rf $dir/tool-seeds/*
  cp $dir/seeds/* $dir/tool-seeds/
  $dir/fuzz/fuzz_gltf_seeds $dir/tool-seeds >/dev/null
  $dir/fuzz/fuzz_json_seeds $dir/tool-seeds >/dev/null
fi
if [ "$gltf_input_seconds" != 0 ]; then
  rm -rf $dir/gltf-input-seeds
  mkdir -p $dir/gltf-input-seeds
  $dir/fuzz/fuzz_gltf_input_seeds $dir/gltf-input-seeds
fi
mkdir -p $dir/findings

overall=0
# fuzz NAME BINARY SECONDS CORPUS SEEDS PREFIX [DICTIONARY]: one target's
# run, its summary, and the logs of its findings.
fuzz() {
  local name=$1 binary=$2 time=$3 corpus=$4 seeds=$5 prefix=$6 dict=${7:-$dir/3ds.dict}
  local run=$dir/run/$name
  mkdir -p $corpus $run
  local before after status=0 executed findings dictionary
  dictionary=$(realpath "$dict")
  before=$(find $corpus -type f | wc -l)
  echo "Fuzzing $name for ${time} s on ${workers} workers..."
  (cd $run && "../../fuzz/$binary" -max_total_time="$time" -timeout=10 -jobs="$workers" -workers="$workers" \
     -max_len="${FUZZ_MAX_LEN:-8192}" -dict="$dictionary" -artifact_prefix="../../findings/$prefix" \
     -print_final_stats=1 ${FUZZ_FLAGS:-} "../../${corpus#$dir/}" "../../${seeds#$dir/}" \
     >driver.log 2>&1) || status=$?
  executed=$(cat $run/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
             awk '{s += $1} END {print s + 0}')
  after=$(find $corpus -type f | wc -l)
  echo "$name: executed ${executed} inputs; corpus ${before} -> ${after} files."
  findings=$(find $dir/findings -type f -name "$prefix*" | wc -l)
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "FUZZING $name FOUND A PROBLEM (exit status $status, $findings findings in $dir/findings):" >&2
    for log in $run/fuzz-*.log; do
      if grep -qE "ERROR: |broken rule|Test unit written|SUMMARY: " "$log"; then
        echo "--- $log" >&2
        grep -E "broken rule|ERROR: |SUMMARY: |Test unit written|^    #[0-9] " "$log" | head -30 >&2
      fi
    done
    overall=1
  fi
}

fuzz loader meshpeek_fuzz "$seconds" $dir/corpus $dir/seeds ""
for tool in $tools; do
  fuzz "$tool" "fuzz_$tool" "$tool_seconds" "$dir/corpus-$tool" $dir/tool-seeds "$tool-"
done
if [ "$gltf_input_seconds" != 0 ]; then
  fuzz gltf_input fuzz_gltf_input "$gltf_input_seconds" $dir/corpus-gltf_input $dir/gltf-input-seeds gltf_input- \
       fuzz/gltf_input.dict
fi

if [ "$overall" -ne 0 ]; then
  ls -l $dir/findings >&2
  exit 1
fi
echo "No findings."
