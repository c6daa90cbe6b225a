"""The arrays' types, shapes and memory: views of the loader's records where
promised (no copy), one copy where the layout differs, read-only, alive as
long as any array needs them; bytes input equal to path input."""
import gc
import mmap

import numpy as np
import pytest

import meshpeek
from conftest import REAL_FILES, SAMPLES

SCENE = SAMPLES[-1]  # samples/scene.3ds: three meshes, tracks with keys


def address(array):
    return array.__array_interface__["data"][0]


@pytest.fixture
def scene():
    return meshpeek.load(SCENE)


def test_dtypes_and_shapes(scene):
    mesh = max(scene.objects, key=lambda m: m.vertex_count)
    n, m = mesh.vertex_count, mesh.face_count
    expected = {
        "positions": (np.float32, (n, 3)), "stored_positions": (np.float32, (n, 3)), "uv": (np.float32, (n, 2)),
        "faces": (np.uint16, (m, 3)), "face_flags": (np.uint8, (m,)), "face_material": (np.int32, (m,)),
        "face_material_names": (np.dtype("S33"), (m,)), "normals": (np.float64, (m, 3, 3)),
        "rotation": (np.float32, (3, 3)), "vertices": (meshpeek.VERTEX_DTYPE, (n,)),
        "face_records": (meshpeek._core.FACE_DTYPE, (m,)),
    }
    for name, (dtype, shape) in expected.items():
        array = getattr(mesh, name)
        assert (array.dtype, array.shape) == (np.dtype(dtype), shape), name
        assert not array.flags.writeable, name
    assert mesh.smoothing_groups.dtype == np.uint32
    # Key records as the C++ structs lay them out: 2-byte frame, then the values.
    track = scene.tracks[0]
    assert track.position_keys.dtype.names == ("frame", "x", "y", "z", "spline")
    assert track.position_keys.dtype.fields["spline"][0].names == (
        "flags", "tension", "continuity", "bias", "ease_to", "ease_from")
    assert track.position_keys.dtype.itemsize == 40
    assert track.rotation_keys.dtype.names == ("frame", "angle", "axis_x", "axis_y", "axis_z", "spline")
    assert scene.world_matrix(0).shape == (4, 4)


def test_views_share_the_loaders_memory(scene):
    for mesh in scene.objects:
        vertices, faces = mesh.vertices, mesh.face_records
        # 5 floats per vertex: the views step over whole records.
        assert mesh.uv.strides == (20, 4) and mesh.stored_positions.strides == (20, 4)
        assert address(mesh.stored_positions) == address(vertices)
        assert address(mesh.uv) == address(vertices) + 12
        assert mesh.faces.strides == (faces.dtype.itemsize, 2) and address(mesh.faces) == address(faces)
        for view in (mesh.uv, mesh.stored_positions, mesh.faces, mesh.face_material_names, mesh.rotation):
            assert view.base is scene._memory
        assert np.shares_memory(mesh.uv, vertices) and np.shares_memory(mesh.faces, faces)
        # Two reads are the same memory, not two copies.
        assert address(mesh.vertices) == address(vertices)
        # The file's x, y, z order is not a single stride over (x, z, y): one copy, made once.
        assert not np.shares_memory(mesh.positions, vertices)
        assert mesh.positions is mesh.positions
    for track in scene.tracks:
        keys = track.position_keys
        if len(keys):
            assert keys.base is scene._memory and address(track.position_keys) == address(keys)


def test_smoothing_groups_are_a_view_of_the_whole_scene():
    # A real file whose meshes have smoothing lists.
    with_groups = [p for p in REAL_FILES if any(len(m.smoothing_groups) for m in meshpeek.load(p).objects)]
    if not with_groups:
        pytest.skip("no real file with smoothing groups installed")
    scene = meshpeek.load(with_groups[0])
    mesh = next(m for m in scene.objects if len(m.smoothing_groups))
    assert mesh.smoothing_groups.base is scene._memory
    assert len(mesh.smoothing_groups) == mesh.face_count


def test_arrays_keep_the_scene_alive():
    scene = meshpeek.load(SCENE)
    uv = scene.objects[0].uv.copy()
    view, keys = scene.objects[0].uv, scene.tracks[1].position_keys.copy()
    key_view = scene.tracks[1].position_keys
    del scene
    gc.collect()
    # A new load that would reuse freed memory must not change the views.
    other = [meshpeek.load(SCENE) for _ in range(3)]
    assert np.array_equal(view, uv) and np.array_equal(key_view, keys)
    del other


def test_scene_is_released_when_unused():
    import weakref
    scene = meshpeek.load(SCENE)
    _ = [m.uv for m in scene.objects], scene.tracks, scene.materials
    memory = weakref.ref(scene._memory) if hasattr(type(scene._memory), "__weakref__") else None
    alive = weakref.ref(scene)
    del scene, _
    gc.collect()
    assert alive() is None
    if memory is not None:
        assert memory() is None


def test_views_cannot_change_the_scene(scene):
    with pytest.raises(ValueError):
        scene.objects[0].faces[0, 0] = 7
    with pytest.raises(ValueError):
        scene.objects[0].positions[0, 0] = 7.0


@pytest.mark.parametrize("make", [bytes, bytearray, memoryview, lambda b: np.frombuffer(b, dtype=np.uint8),
                                  lambda b: memoryview(b"xx" + b)[2:]],
                         ids=["bytes", "bytearray", "memoryview", "numpy", "memoryview-slice"])
def test_bytes_input_equals_path_input(make):
    data = SCENE.read_bytes()
    from_memory, from_path = meshpeek.load(make(data)), meshpeek.load(SCENE)
    assert from_memory.path is None and from_path.path == str(SCENE)
    assert from_memory.to_dict(source="x") == from_path.to_dict(source="x")
    assert from_memory.to_dict(full=True, source="x") == from_path.to_dict(full=True, source="x")
    for a, b in zip(from_memory.objects, from_path.objects):
        assert np.array_equal(a.positions, b.positions) and np.array_equal(a.normals, b.normals)


def test_memory_mapped_file_is_read_in_place():
    with open(SCENE, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        assert meshpeek.load(mapped).to_dict(source="x") == meshpeek.load(SCENE).to_dict(source="x")


def test_a_buffer_that_is_not_contiguous_is_refused_not_copied():
    data = np.frombuffer(SCENE.read_bytes() * 2, dtype=np.uint8)[::2]
    with pytest.raises((BufferError, ValueError)):  # NumPy says ValueError
        meshpeek.load(data)
    with pytest.raises(TypeError):
        meshpeek.load(12345)


def test_the_full_document_needs_the_whole_scene():
    plain = meshpeek.load(SCENE, whole=False)
    assert plain.to_dict() == meshpeek.load(SCENE).to_dict()
    with pytest.raises(ValueError, match="whole=True"):
        plain.to_dict(full=True)
