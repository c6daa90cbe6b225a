#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench), writes the bench files
# (build-bench/files) and runs the load bench.
#   scripts/bench.sh            every figure, each log checked against bench/log_checksums.txt
#   scripts/bench.sh --check    only the byte-identity check of the logs (exit 1 on a difference)
#   scripts/bench.sh --record   records the current build's log checksums in bench/log_checksums.txt
# Further options go to the load bench: --reps N (at least N repetitions; default 7), --only FILE (repeatable),
# --heap fresh (big blocks mapped anew for every load, as in a one-load process; the
# default, warm, reuses the heap so that the figures measure the loader's own work).
# The bench runs on one core; the build uses at most 4 jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
dir=build-bench
checksums=bench/log_checksums.txt
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release -DMESHPEEK_BENCH=ON -DMESHPEEK_TESTS=OFF >/dev/null
cmake --build $dir -j4 --target make_bench_files load_bench whole_run_programs >/dev/null
$dir/bench/make_bench_files $dir/files >/dev/null
mode=(--checksums "$checksums")
case "${1:-}" in
  --check) mode=(--check "$checksums"); shift ;;
  --record) mode=(--record "$checksums"); shift ;;
esac
exec $dir/bench/load_bench --files $dir/files --temp $dir "${mode[@]}" "$@"
