"""Scene.to_gltf runs the meshpeek-gltf tool; without the tool it says so."""
import json
import os

import pytest

import meshpeek
from conftest import SAMPLES


def test_without_the_tool_to_gltf_is_not_implemented(tmp_path, monkeypatch):
    monkeypatch.setenv("MESHPEEK_GLTF", str(tmp_path / "no-such-tool"))
    assert meshpeek.find_gltf_tool() is None
    with pytest.raises(NotImplementedError, match="meshpeek-gltf"):
        meshpeek.load(SAMPLES[0]).to_gltf(tmp_path / "out.gltf")
    assert not (tmp_path / "out.gltf").exists()


def test_an_output_path_with_an_embedded_nul_is_refused_before_anything_runs(tmp_path, monkeypatch):
    """"out.glb\\0.txt" would be written as out.glb: refused with ValueError, as open() refuses it, whether
    the tool is there or not."""
    scene = meshpeek.load(SAMPLES[0])
    for tool in (None, str(tmp_path / "no-such-tool")):
        if tool is not None:
            monkeypatch.setenv("MESHPEEK_GLTF", tool)
        for path in (str(tmp_path / "out.glb") + "\0.txt", os.fsencode(tmp_path / "out.glb") + b"\0.txt"):
            with pytest.raises(ValueError, match="embedded null byte"):
                scene.to_gltf(path)
    assert not (tmp_path / "out.glb").exists()


@pytest.mark.skipif(meshpeek.find_gltf_tool() is None, reason="meshpeek-gltf is not built or installed")
@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: p.name)
def test_samples_convert_to_gltf(path, tmp_path):
    scene = meshpeek.load(path)
    out = scene.to_gltf(tmp_path / "scene.gltf")
    document = json.loads(open(out, "rb").read())
    assert document["asset"]["version"] == "2.0"
    assert len(document.get("meshes", [])) >= 1
    with pytest.raises(ValueError):
        meshpeek.load(path.read_bytes()).to_gltf(tmp_path / "memory.gltf")
