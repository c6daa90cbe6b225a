"""Writing scenes back as .3DS files: scene.save / meshpeek.save and
save_bytes. Every written file, loaded again, gives the document of the
original load (meshpeek-json's full document, compared key for key), and a
damaged file comes back clean."""
import os

import pytest

import meshpeek
from conftest import REAL_FILES, SAMPLES


def _full(scene, outcome=True):
    """The full document; without the load's outcome (error, warnings) when
    `outcome` is False."""
    document = scene.to_dict(full=True, source="-")
    if not outcome:
        for key in [k for k in document if k.lower() in ("error", "warnings")]:
            del document[key]
    return document


@pytest.mark.parametrize("path", SAMPLES + REAL_FILES, ids=lambda p: p.name)
def test_a_written_file_loads_as_the_original(path, tmp_path):
    original = meshpeek.load(path)
    target = tmp_path / "written.3ds"
    notes = original.save(target)
    assert isinstance(notes, tuple)
    again = meshpeek.load(target)
    assert again.error == 0 and again.warnings == ()
    assert _full(again) == _full(original)
    assert target.read_bytes() == meshpeek.save_bytes(original)


def test_a_damaged_file_comes_back_clean(tmp_path):
    data = SAMPLES[0].read_bytes()
    cut = data[: len(data) * 2 // 3]
    damaged = meshpeek.load(cut)
    assert damaged.damaged and damaged.warnings
    repaired = meshpeek.load(meshpeek.save_bytes(damaged))
    assert repaired.error == 0 and repaired.warnings == ()
    assert _full(repaired, outcome=False) == _full(damaged, outcome=False)


def test_a_scene_without_its_whole_scene_is_written_only_when_asked(tmp_path):
    plain = meshpeek.load(SAMPLES[0], whole=False)
    with pytest.raises(ValueError, match="whole=True"):
        plain.save(tmp_path / "x.3ds")
    assert not (tmp_path / "x.3ds").exists()
    data = meshpeek.save_bytes(plain, records_only=True)
    again = meshpeek.load(data, whole=False)
    assert [m.name for m in again.objects] == [m.name for m in plain.objects]
    for a, b in zip(again.objects, plain.objects):
        assert a.positions.tobytes() == b.positions.tobytes()
        assert a.faces.tobytes() == b.faces.tobytes()


def test_a_path_that_is_no_regular_file_is_never_opened(tmp_path):
    scene = meshpeek.load(SAMPLES[0])
    with pytest.raises(OSError):
        meshpeek.save(scene, tmp_path)  # a directory
    victim = tmp_path / "victim.txt"
    victim.write_bytes(b"keep me")
    link = tmp_path / "link.3ds"
    link.symlink_to(victim)
    with pytest.raises(OSError):
        scene.save(link)
    assert victim.read_bytes() == b"keep me" and link.is_symlink()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.3ds", "victim.txt"]


def test_a_memory_limit_below_the_file_fails_with_its_code():
    scene = meshpeek.load(SAMPLES[0])
    size = len(meshpeek.save_bytes(scene))
    with pytest.raises(meshpeek.SaveError) as failure:
        meshpeek.save_bytes(scene, memory_limit=size // 2)
    assert failure.value.code == meshpeek.SAVE_NO_MEMORY
    data, notes = meshpeek.save_bytes(scene, memory_limit=size, with_notes=True)
    assert len(data) == size and notes == ()
