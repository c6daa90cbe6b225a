"""Scene.to_gltf converts in this process, through the converter library in
meshpeek._core: no meshpeek-gltf program is run (PATH and $MESHPEEK_GLTF lead
nowhere here), scenes from bytes convert too, the tool's options apply, and
the report comes back as a dict."""
import json
import os
import subprocess
import sys

import pytest

import meshpeek
from conftest import REPO, SAMPLES

sys.path.insert(0, str(REPO / "tests" / "support"))
from gltf_reader import Gltf  # noqa: E402

pytestmark = pytest.mark.skipif(not meshpeek.GLTF_AVAILABLE, reason="the module was built without the converter")

# Where the program would be, kept before the tests take it away.
TOOL = meshpeek.find_gltf_tool()


@pytest.fixture(autouse=True)
def no_program(tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path / "empty-path"))
    monkeypatch.setenv("MESHPEEK_GLTF", str(tmp_path / "no-such-tool"))
    assert meshpeek.find_gltf_tool() is None


def read_glb(path):
    """The JSON chunk of a .glb, by the tests' own reader."""
    return Gltf(str(path)).json


@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: p.name)
def test_samples_convert_in_process_from_a_path_and_from_bytes(path, tmp_path):
    report = meshpeek.load(path).to_gltf(tmp_path / "scene.gltf")
    document = json.loads((tmp_path / "scene.gltf").read_bytes())
    assert document["asset"]["version"] == "2.0"
    assert report["counts"]["meshes"] == len(document["meshes"]) >= 1
    assert report["counts"]["nodes"] == len(document["nodes"])
    assert (tmp_path / "scene.bin").stat().st_size == document["buffers"][0]["byteLength"]

    # Bytes have no folder: their textures are looked for where the option says (the file's are beside it).
    from_bytes = meshpeek.load(path.read_bytes()).to_gltf(tmp_path / "memory.glb", textures=[path.parent])
    assert read_glb(tmp_path / "memory.glb")["meshes"] == document["meshes"]
    assert from_bytes["counts"] == report["counts"]
    images = [image["uri"] for image in document.get("images", [])]  # the .gltf's images are files beside it
    assert len(images) == report["counts"]["images"]
    assert sorted(os.listdir(tmp_path)) == sorted(["memory.glb", "scene.bin", "scene.gltf"] + images)


def test_the_converters_options_apply(tmp_path):
    scene = meshpeek.load(SAMPLES[-1])
    plain = scene.to_gltf(tmp_path / "plain.glb")
    scaled = scene.to_gltf(tmp_path / "scaled.glb", scale=2.5, pose="mesh", normals="always", fps=24,
                           aspect="16:9", textures=[tmp_path], threads=1, master_scale=True)
    assert scaled["metresPerUnit"] == pytest.approx(2.5 * scaled["masterScale"])
    assert scaled["masterScaleApplied"] is True and plain["masterScaleApplied"] is False
    assert scaled["counts"]["animations"] == 0
    for camera in read_glb(tmp_path / "scaled.glb").get("cameras", []):
        assert camera["perspective"]["aspectRatio"] == pytest.approx(16 / 9)
    for bad in ({"scale": 0}, {"pose": "rest"}, {"normals": "never"}, {"fps": -1}, {"aspect": "4:0"}, {"threads": -1}):
        with pytest.raises(ValueError):
            scene.to_gltf(tmp_path / "bad.glb", **bad)
    assert not (tmp_path / "bad.glb").exists()


def test_the_result_equals_the_programs_output(tmp_path):
    if TOOL is None:
        pytest.skip("meshpeek-gltf is not built: nothing to compare with")
    for sample in SAMPLES:
        meshpeek.load(sample).to_gltf(tmp_path / "python.glb")
        subprocess.run([TOOL, "--quiet", str(sample), "-o", str(tmp_path / "tool.glb")], check=True)
        assert (tmp_path / "python.glb").read_bytes() == (tmp_path / "tool.glb").read_bytes(), sample.name


def test_strict_refuses_a_damaged_scene(tmp_path):
    data = SAMPLES[-1].read_bytes()
    scene = meshpeek.load(data[: len(data) * 2 // 3])
    assert scene.damaged
    with pytest.raises(meshpeek.LoadError, match="strict"):
        scene.to_gltf(tmp_path / "cut.glb", strict=True)
    assert scene.to_gltf(tmp_path / "cut.glb")["counts"]["meshes"] >= 0
    assert os.listdir(tmp_path) == ["cut.glb"]


def test_an_output_that_cannot_be_written_raises_and_leaves_nothing(tmp_path):
    with pytest.raises(OSError, match="no-such-dir"):
        meshpeek.load(SAMPLES[0]).to_gltf(tmp_path / "no-such-dir" / "out.glb")
    (tmp_path / "old.glb").mkdir()  # a directory where the file would go
    with pytest.raises(OSError, match="old.glb"):
        meshpeek.load(SAMPLES[0]).to_gltf(tmp_path / "old.glb")
    assert os.listdir(tmp_path) == ["old.glb"] and (tmp_path / "old.glb").is_dir()


def test_an_output_path_with_an_embedded_nul_is_refused_before_anything_runs(tmp_path):
    """"out.glb\\0.txt" would be written as out.glb: refused with ValueError, as open() refuses it."""
    scene = meshpeek.load(SAMPLES[0])
    for path in (str(tmp_path / "out.glb") + "\0.txt", os.fsencode(tmp_path / "out.glb") + b"\0.txt"):
        with pytest.raises(ValueError, match="embedded null byte"):
            scene.to_gltf(path)
    assert not (tmp_path / "out.glb").exists()


def test_up_y_keeps_a_y_up_files_axes(tmp_path):
    """up="y": the file was written Y-up, its axes are kept (a node's translation is the stored one, not
    turned to (x, z, -y)); the report says which axis was used; anything else is a ValueError."""
    scene = meshpeek.load(SAMPLES[0])
    turned = scene.to_gltf(tmp_path / "z.glb")
    kept = scene.to_gltf(tmp_path / "y.glb", up="y")
    assert (turned["upAxis"], kept["upAxis"]) == ("z", "y")
    nodes_z, nodes_y = read_glb(tmp_path / "z.glb")["nodes"], read_glb(tmp_path / "y.glb")["nodes"]
    for a, b in zip(nodes_z, nodes_y):
        x, y, z = b.get("translation", [0, 0, 0])
        assert a.get("translation", [0, 0, 0]) == pytest.approx([x, z, -y], abs=1e-6)
    with pytest.raises(ValueError):
        scene.to_gltf(tmp_path / "bad.glb", up="x")
