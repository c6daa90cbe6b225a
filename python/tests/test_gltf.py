"""Scene.to_gltf runs the meshpeek-gltf tool; without the tool it says so."""
import json

import pytest

import meshpeek
from conftest import SAMPLES


def test_without_the_tool_to_gltf_is_not_implemented(tmp_path, monkeypatch):
    monkeypatch.setenv("MESHPEEK_GLTF", str(tmp_path / "no-such-tool"))
    assert meshpeek.find_gltf_tool() is None
    with pytest.raises(NotImplementedError, match="meshpeek-gltf"):
        meshpeek.load(SAMPLES[0]).to_gltf(tmp_path / "out.gltf")
    assert not (tmp_path / "out.gltf").exists()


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
