#!/usr/bin/env bash
# Times meshpeek-render on the bench's files (best of N runs, one core for
# the single pictures, every core for the sheet) against its goals:
#   typical.3ds at 512x512 under 0.2 s, mesh_heavy.3ds under 3 s,
#   a sheet of the real files (assimp-testmodels) under 10 s.
#   tools/meshpeek-render/bench/render_bench.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/../../.."
scripts/deps.sh build tools bench
runs=${1:-5}
dir=build-bench
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release -DMESHPEEK_BENCH=ON -DMESHPEEK_TESTS=OFF >/dev/null
cmake --build $dir -j4 --target make_bench_files meshpeek-render >/dev/null
[ -f $dir/files/mesh_heavy.3ds ] || $dir/bench/make_bench_files $dir/files >/dev/null
tool=$dir/tools/meshpeek-render/meshpeek-render
core=$(( $(nproc) - 1 ))

best() {  # best wall time in seconds of "$@" over $runs runs
  local best=""
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
  done
  echo "$best"
}

report() {  # name, goal, seconds
  echo "$1 $2 $3" | awk '{printf "%-34s %8.3f s   goal < %s s   %s\n", $1, $3, $2, ($3 < $2 ? "ok" : "MISSED")}'
}

report typical.3ds_512x512_one_core 0.2 \
  "$(best taskset -c $core $tool $dir/files/typical.3ds -o $dir/render_typical.png)"
report mesh_heavy.3ds_512x512_one_core 3 \
  "$(best taskset -c $core $tool $dir/files/mesh_heavy.3ds -o $dir/render_heavy.png)"
if [ -d /usr/share/assimp/models/3DS ]; then
  report sheet_of_the_real_files 10 \
    "$(best $tool --sheet /usr/share/assimp/models/3DS samples -o $dir/render_sheet.png)"
fi
