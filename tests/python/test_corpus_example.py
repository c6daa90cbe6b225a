"""examples/python/convert_corpus.py on a LocalCluster of 2 workers over the
samples, real files and damaged files: every file gets its row, damaged and
failed ones reported, the others tabulated with the counts meshpeek-json gives."""
import json
import os
import shutil
import subprocess
import sys

import pytest

from conftest import REAL_FILES, REPO, SAMPLES

SCRIPT = REPO / "examples" / "python" / "convert_corpus.py"
pytest.importorskip("dask.distributed")


@pytest.fixture
def corpus(tmp_path):
    root = tmp_path / "corpus"
    (root / "real" / "nested").mkdir(parents=True)
    whole = {}
    for p in SAMPLES:
        shutil.copy(p, root / p.name)
        whole[p.name] = p
    for p in REAL_FILES[:6]:
        shutil.copy(p, root / "real" / "nested" / p.name)
        whole[f"real/nested/{p.name}"] = p
    data = SAMPLES[-1].read_bytes()
    (root / "real" / "cut.3DS").write_bytes(data[: len(data) // 3])
    (root / "real" / "not3ds.3ds").write_bytes(b"plain text, not a scene\n")
    (root / "empty.3ds").write_bytes(b"")
    (root / "readme.txt").write_text("not a .3DS file: not a task\n")
    return root, whole


def run_example(corpus_root, out, *options):
    env = dict(os.environ, MESHPEEK_GLTF=os.environ.get("MESHPEEK_GLTF", "/nonexistent/meshpeek-gltf"))
    run = subprocess.run([sys.executable, str(SCRIPT), str(corpus_root), str(out), "--table", *options],
                         capture_output=True, text=True, timeout=120, env=env)
    assert run.returncode == 0, run.stderr
    table = out / "stats.json"
    if not table.exists():  # pyarrow installed: the Parquet table
        import pyarrow.parquet
        return run.stdout, pyarrow.parquet.read_table(out / "stats.parquet").to_pylist()
    return run.stdout, json.loads(table.read_text())


def check_rows(rows, whole, meshpeek_json):
    by_file = {r["file"]: r for r in rows}
    assert set(by_file) == set(whole) | {"real/cut.3DS", "real/not3ds.3ds", "empty.3ds"}
    for name, original in whole.items():
        row, doc = by_file[name], meshpeek_json(original)
        assert row["status"] == "ok" and row["error_code"] == 0, name
        assert (row["objects"], row["vertices"], row["faces"], row["materials"], row["tracks"]) == (
            doc["ObjectCount"], sum(o["VertexCount"] for o in doc["Objects"]),
            sum(o["FaceCount"] for o in doc["Objects"]), doc["MaterialCount"], doc["TrackCount"]), name
    cut = by_file["real/cut.3DS"]
    assert cut["status"] == "damaged" and cut["error_code"] == 6 and cut["warnings"] > 0
    assert "runs past the end" in cut["first_warning"]
    for name in ("real/not3ds.3ds", "empty.3ds"):
        assert by_file[name]["status"] == "failed" and by_file[name]["error_code"] == 5
        assert "Not a 3DS file" in by_file[name]["error"]


def test_local_cluster_of_two_workers(corpus, tmp_path, meshpeek_json):
    root, whole = corpus
    stdout, rows = run_example(root, tmp_path / "out", "--workers", "2")
    check_rows(rows, whole, meshpeek_json)
    assert f"{len(whole) + 3} files (statistics): {len(whole)} ok, 1 damaged, 2 failed" in stdout


def test_a_running_scheduler(corpus, tmp_path, meshpeek_json):
    from dask.distributed import LocalCluster
    root, whole = corpus
    with LocalCluster(n_workers=1, threads_per_worker=2, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster:
        _, rows = run_example(root, tmp_path / "out", "--scheduler", cluster.scheduler_address)
    check_rows(rows, whole, meshpeek_json)
