#!/usr/bin/env python3
"""Converts a folder tree of .3DS files with dask.distributed: one task per file.

    /usr/bin/python3 examples/python/convert_corpus.py CORPUS OUT [--workers 4]
    /usr/bin/python3 examples/python/convert_corpus.py CORPUS OUT --scheduler tcp://host:8786

Every .3DS file under CORPUS (any case of the suffix) becomes one task. With
the glTF converter in the meshpeek module (meshpeek.GLTF_AVAILABLE) each file
is converted to OUT/<relative path>.gltf; without it (or with --table) each
task gives the file's statistics. Either way OUT gets a table
of one row per file: stats.parquet when pyarrow is installed, else
stats.json. A file that cannot be loaded or converted is a row with its
status and error, never the end of the run: status "ok", "damaged" (loaded,
with warnings), "failed" (LoadError, conversion error, or the task itself
failed, e.g. a worker died). The run exits 0 once every file has its row.

By default a LocalCluster of --workers processes runs on this machine; with
--scheduler ADDRESS the tasks go to a running dask scheduler, whose workers
must be able to import meshpeek and read the files at the same paths (a
shared file system).
"""
import argparse
import json
import os
import sys
import time
from pathlib import Path


def find_3ds_files(root):
    """Every .3DS file under `root`, sorted, as absolute paths."""
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.abspath(os.path.join(folder, n)) for n in names if n.lower().endswith(".3ds")]
    return sorted(found)


def file_statistics(scene):
    """Counts and extent of a loaded scene (positions in the file's axes)."""
    import numpy as np

    meshes = scene.objects
    points = [m.positions for m in meshes if m.vertex_count]
    lows = [p.min(axis=0) for p in points]
    highs = [p.max(axis=0) for p in points]
    return {
        "objects": scene.object_count,
        "vertices": int(sum(m.vertex_count for m in meshes)),
        "faces": int(sum(m.face_count for m in meshes)),
        "faces_without_material": int(sum(int((m.face_material < 0).sum()) for m in meshes)),
        "materials": scene.material_count,
        "textures": sorted({m.texture_file for m in scene.materials if m.texture_file}),
        "cameras": scene.camera_count,
        "lights": scene.light_count,
        "tracks": scene.track_count,
        "frames": scene.frame_count,
        "memory_used": scene.memory_used,
        "extent_min": np.min(lows, axis=0).tolist() if lows else None,
        "extent_max": np.max(highs, axis=0).tolist() if highs else None,
    }


def process_file(path, root, out_dir, to_gltf):
    """One task: load `path`, convert it or tabulate it; never raises."""
    import meshpeek

    relative = os.path.relpath(path, root)
    row = {"file": relative, "bytes": os.path.getsize(path) if os.path.exists(path) else None,
           "status": "ok", "error_code": 0, "error": "", "warnings": 0, "first_warning": "", "output": ""}
    started = time.perf_counter()
    try:
        scene = meshpeek.load(path)
        row["error_code"] = scene.error
        row["warnings"] = len(scene.warnings)
        if scene.damaged:
            row["status"] = "damaged"
            w = scene.warnings[0]
            row["first_warning"] = f"{w.text} (chunk {w.chunk_path[-1]:04X} at {w.offset})"
        row.update(file_statistics(scene))
        if to_gltf:
            target = Path(out_dir, relative).with_suffix(".gltf")
            target.parent.mkdir(parents=True, exist_ok=True)
            scene.to_gltf(target)
            row["output"] = str(target)
    except meshpeek.LoadError as error:
        row.update(status="failed", error_code=error.code, error=str(error))
    except Exception as error:  # a conversion that failed: reported in its row, the run goes on
        row.update(status="failed", error=f"{type(error).__name__}: {error}")
    row["seconds"] = round(time.perf_counter() - started, 6)
    return row


def write_table(rows, out_dir):
    """stats.parquet with pyarrow, else stats.json; returns the path written."""
    try:
        import pyarrow
        import pyarrow.parquet
    except ImportError:
        path = Path(out_dir, "stats.json")
        path.write_text(json.dumps(rows, indent=1, sort_keys=True) + "\n")
        return path
    path = Path(out_dir, "stats.parquet")
    pyarrow.parquet.write_table(pyarrow.Table.from_pylist(rows), path)
    return path


def run(files, root, out_dir, client, to_gltf):
    """Submits one task per file and collects a row for each, failures included."""
    from dask.distributed import as_completed

    futures = {client.submit(process_file, f, root, out_dir, to_gltf, key=f"meshpeek-{i}-{os.path.basename(f)}",
                             pure=False): f for i, f in enumerate(files)}
    rows = []
    for future in as_completed(futures):
        path = futures[future]
        try:
            rows.append(future.result())
        except Exception as error:  # the task itself failed (a worker died, ...)
            rows.append({"file": os.path.relpath(path, root), "status": "failed", "error_code": None,
                         "error": f"task failed: {type(error).__name__}: {error}"})
    return sorted(rows, key=lambda r: r["file"])


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpus", help="folder tree holding .3DS files")
    parser.add_argument("out", help="folder for the table (and the glTF files)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running dask scheduler (default: a LocalCluster)")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes (default 2)")
    parser.add_argument("--threads-per-worker", type=int, default=1, help="threads per LocalCluster worker")
    parser.add_argument("--table", action="store_true", help="statistics only, even when the glTF converter is there")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    try:
        from dask.distributed import Client, LocalCluster
    except ImportError:
        sys.exit("convert_corpus.py needs dask.distributed: install Debian's python3-distributed")
    import meshpeek

    root = os.path.abspath(args.corpus)
    out_dir = os.path.abspath(args.out)
    os.makedirs(out_dir, exist_ok=True)
    files = find_3ds_files(root)
    to_gltf = not args.table and meshpeek.GLTF_AVAILABLE
    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=args.threads_per_worker,
                               processes=True, host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        rows = run(files, root, out_dir, client, to_gltf)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    table = write_table(rows, out_dir)
    counts = {s: sum(r["status"] == s for r in rows) for s in ("ok", "damaged", "failed")}
    print(f"{len(rows)} files ({'glTF' if to_gltf else 'statistics'}): {counts['ok']} ok, "
          f"{counts['damaged']} damaged, {counts['failed']} failed; table: {table}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
