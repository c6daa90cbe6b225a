"""Failed loads raise LoadError with the loader's code, message and path;
damaged files give their scene with warnings (or raise with strict=True);
the log goes to a path or a callable, byte for byte the driver's."""
import errno
import os
import pathlib
import struct
import subprocess

import pytest

import meshpeek
from conftest import SAMPLES

SCENE = SAMPLES[-1]
# The loader's messages, as the table of errors (docs/library.md) gives them.
MESSAGES = {1: "Filename is empty!", 2: "Can't open .3DS file!", 4: "Not enough memory available to load .3DS file!",
            5: "Not a 3DS file or corrupted file!", 6: "Fatal error in .3DS file!"}


def failing_cases(tmp_path):
    (tmp_path / "text.3ds").write_bytes(b"hello, this is not a 3DS file at all")
    (tmp_path / "empty.3ds").write_bytes(b"")
    return [
        # (source, options, code, errno, same code from meshpeek-json)
        ("", {}, 1, None, True),
        (str(tmp_path / "missing.3ds"), {}, 2, errno.ENOENT, True),
        # (meshpeek-json searches a folder for .3ds files instead of opening it.)
        (str(tmp_path), {}, 2, errno.EISDIR, False),
        (str(SCENE), {"memory_limit": 1000}, 4, None, False),
        (SCENE.read_bytes(), {"memory_limit": 1000}, 4, None, False),
        (str(tmp_path / "text.3ds"), {}, 5, None, True),
        (str(tmp_path / "empty.3ds"), {}, 5, None, True),
        (b"", {}, 5, None, False),
        (b"hello, this is not a 3DS file at all", {}, 5, None, False),
    ]


def test_failed_loads_raise_load_error(tmp_path, meshpeek_json):
    for source, options, code, system_errno, compare in failing_cases(tmp_path):
        with pytest.raises(meshpeek.LoadError) as raised:
            meshpeek.load(source, **options)
        error = raised.value
        assert (error.code, error.message, error.errno) == (code, MESSAGES[code], system_errno), source
        assert error.path == (source if isinstance(source, str) else None)
        assert MESSAGES[code] in str(error)
        if compare:
            assert meshpeek_json(source)["error"]["code"] == code


def test_bad_arguments():
    with pytest.raises(ValueError):
        meshpeek.load(SCENE, memory_limit=0)
    with pytest.raises(TypeError):
        meshpeek.load(SCENE, log=42)


def chunk_at(data, offset):
    """(identifier, length) of the chunk header at `offset` of the uncut file."""
    return struct.unpack_from("<HI", data, offset)


def cut_files(tmp_path):
    data = SCENE.read_bytes()
    cuts = sorted(set(range(7, len(data), 97)) | {len(data) - 1})
    for cut in cuts:
        path = tmp_path / f"cut{cut}.3ds"
        path.write_bytes(data[:cut])
        yield cut, path


def test_cut_files_are_damaged_with_warnings_where_the_damage_is(tmp_path, meshpeek_json):
    data = SCENE.read_bytes()
    for cut, path in cut_files(tmp_path):
        scene = meshpeek.load(path)
        assert scene.damaged and scene.error == 6 and scene.message == MESSAGES[6], cut
        doc = meshpeek_json(path)
        assert doc["error"]["code"] == 6
        assert scene.to_dict() == doc
        assert scene.warnings, cut
        # The top chunk, cut, is the first to be reported.
        first = scene.warnings[0]
        assert (first.offset, first.chunk_path) == (0, (0x4D4D,)), cut
        for warning in scene.warnings:
            # Each warning names a chunk of the file by its offset: the header there
            # (in the uncut file) has the path's last identifier, and the path starts at the top.
            assert warning.chunk_path[0] == 0x4D4D and warning.offset < cut
            identifier, length = chunk_at(data, warning.offset)
            assert identifier == warning.chunk_path[-1]
            if warning.text == "Chunk runs past the end of the file.":
                assert warning.offset + length > cut
        with pytest.raises(meshpeek.LoadError) as raised:
            meshpeek.load(path, strict=True)
        assert raised.value.code == 6 and raised.value.warnings == scene.warnings


def test_warnings_are_the_logs_warning_lines(tmp_path):
    for cut, path in cut_files(tmp_path):
        blocks = []
        plain = meshpeek.load(path, log=blocks.append, whole=False)
        log = b"".join(blocks)
        lines = [line.split(b" - WARNING! ", 1)[1].decode("latin-1")
                 for line in log.split(b"\r\n") if b" - WARNING! " in line]
        assert [w.text for w in plain.warnings] == lines, cut
        # The whole-scene reading adds only warnings of its own, after these.
        whole = meshpeek.load(path)
        assert whole.warnings[:len(plain.warnings)] == plain.warnings


def test_log_to_a_path_and_to_a_callable_equal_the_drivers_log(tmp_path, meshpeek_driver):
    source = os.path.abspath(SCENE)
    subprocess.run([meshpeek_driver, source], cwd=tmp_path, check=True, capture_output=True)
    driver_log = (tmp_path / "3dsload.log").read_bytes()
    blocks = []
    meshpeek.load(source, log=blocks.append)
    assert b"".join(blocks) == driver_log
    meshpeek.load(source, log=tmp_path / "python.log")
    assert (tmp_path / "python.log").read_bytes() == driver_log
    # No log asked for: nothing is written.
    before = set(os.listdir(tmp_path))
    meshpeek.load(source)
    assert set(os.listdir(tmp_path)) == before


def test_a_callable_that_raises_makes_the_load_raise():
    def refuse(block):
        raise RuntimeError("no, thanks")

    with pytest.raises(RuntimeError, match="no, thanks"):
        meshpeek.load(SCENE, log=refuse)


def test_paths_with_an_embedded_nul_are_refused_as_open_refuses_them(tmp_path):
    """The system reads a path only to its first NUL: "scene.3ds\\0.txt" would load scene.3ds, a log path
    "x\\0/etc/passwd" would write x. Python's open() refuses such paths with ValueError; so does load()."""
    scene = tmp_path / "scene.3ds"
    scene.write_bytes(SCENE.read_bytes())
    log = tmp_path / "x"
    for source in (str(scene) + "\0.txt", pathlib.Path(str(scene) + "\0.txt")):
        with pytest.raises(ValueError):
            open(source, "rb")
        with pytest.raises(ValueError, match="embedded null byte"):
            meshpeek.load(source)
    for log_path in (str(log) + "\0/etc/passwd", os.fsencode(log) + b"\0/etc/passwd"):
        with pytest.raises(ValueError):
            open(log_path, "wb")
        with pytest.raises(ValueError, match="embedded null byte"):
            meshpeek.load(str(scene), log=log_path)
        with pytest.raises(ValueError, match="embedded null byte"):
            meshpeek.load(scene.read_bytes(), log=log_path)
    assert not log.exists()
    assert meshpeek.load(str(scene)).object_count > 0  # the same paths without the NUL load

