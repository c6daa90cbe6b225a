#!/usr/bin/env python3
"""The Python package's load time against the C++ load API's, on one bench file.

    /usr/bin/python3 bench/python_bench.py [--file build-bench/files/mesh_heavy.3ds]
        [--timing build-bench/bench/load_api_timing] [--reps 9]

Run scripts/bench.sh (or build its targets) first: it writes the bench files
and builds load_api_timing. meshpeek must be importable (a venv with the
package, or PYTHONPATH). Prints median wall times and their ratio to the C++
log-off load of the same kind: meshpeek.load without and with the whole
scene, from a path and from bytes, then with every mesh's arrays read, loads
on 4 threads against one after another, and, when a generic importer is
installed (Debian's python3-pyassimp), its load of the same file.
"""
import argparse
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import meshpeek

REPO = Path(__file__).resolve().parent.parent


ASSIMP_TIMING = """
import statistics, time
import pyassimp
times = []
for _ in range({reps}):
    start = time.perf_counter()
    with pyassimp.load({path!r}) as scene:
        assert len(scene.meshes) > 0
    times.append(time.perf_counter() - start)
print(statistics.median(times))
"""


def median_seconds(action, reps):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def cxx_times(tool, path, reps):
    out = subprocess.run([str(tool), str(path), str(reps)], check=True, capture_output=True, text=True).stdout
    return {kind: float(value) for kind, value in (line.split() for line in out.splitlines())}


def read_every_array(scene):
    for mesh in scene.objects:
        mesh.positions, mesh.uv, mesh.faces, mesh.face_material, mesh.smoothing_groups


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--file", default=REPO / "build-bench" / "files" / "mesh_heavy.3ds", type=Path)
    parser.add_argument("--timing", default=REPO / "build-bench" / "bench" / "load_api_timing", type=Path)
    parser.add_argument("--reps", default=9, type=int)
    args = parser.parse_args()
    path, reps = args.file, args.reps
    size = path.stat().st_size
    cxx = cxx_times(args.timing, path, reps)
    data = path.read_bytes()
    rows = [
        ("C++ LoadFile, log off", cxx["plain"], "plain"),
        ("C++ LoadFile, log off, whole scene", cxx["whole"], "whole"),
        ("meshpeek.load(path, whole=False)", median_seconds(lambda: meshpeek.load(path, whole=False), reps), "plain"),
        ("meshpeek.load(path)", median_seconds(lambda: meshpeek.load(path), reps), "whole"),
        ("meshpeek.load(bytes)", median_seconds(lambda: meshpeek.load(data), reps), "whole"),
        ("meshpeek.load(path) + every mesh's arrays",
         median_seconds(lambda: read_every_array(meshpeek.load(path)), reps), "whole"),
    ]
    print(f"{path.name}: {size / 1e6:.1f} MB, median of {reps}")
    print(f"{'':50} {'seconds':>9} {'× C++':>7}")
    for name, seconds, kind in rows:
        print(f"{name:50} {seconds:9.4f} {seconds / cxx[kind]:7.2f}")

    loads = 4
    one_after_another = median_seconds(lambda: [meshpeek.load(path) for _ in range(loads)], 3)
    with ThreadPoolExecutor(max_workers=loads) as pool:
        on_threads = median_seconds(lambda: list(pool.map(meshpeek.load, [path] * loads)), 3)
    print(f"{loads} loads one after another {one_after_another:.3f} s, on {loads} threads {on_threads:.3f} s "
          f"({one_after_another / on_threads:.2f}× faster)")

    # In a process of its own: Debian 12's python3-pyassimp crashes on loading.
    child = ASSIMP_TIMING.format(path=str(path), reps=max(3, reps // 3))
    run = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True)
    if run.returncode == 0 and run.stdout.strip():
        seconds = float(run.stdout)
        print(f"{'pyassimp.load (generic importer)':50} {seconds:9.4f} {seconds / cxx['plain']:7.2f}")
    elif "ModuleNotFoundError" in run.stderr:
        print("generic importer: python3-pyassimp is not installed")
    else:
        print(f"generic importer: pyassimp failed on the file (status {run.returncode})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
