"""Every field of the scene's records and arrays against meshpeek-json's
document of the same file, on the shipped samples and real files."""
import math

import numpy as np
import pytest

import meshpeek
from conftest import REAL_FILES, SAMPLES

FILES = SAMPLES + REAL_FILES


def single(value):
    """A document number as the single it stands for (the strings for NaN and the infinities)."""
    if isinstance(value, str):
        return np.float32({"NaN": "nan", "Infinity": "inf", "-Infinity": "-inf"}[value])
    return np.float32(value)


def same_reals(actual, expected):
    """Bit-for-bit agreement of single values (NaN equal to NaN, -0.0 distinct from 0.0)."""
    a = np.asarray(actual, dtype=np.float32)
    e = np.array([single(v) for v in expected], dtype=np.float32).reshape(a.shape)
    return np.array_equal(a.view(np.uint32), e.view(np.uint32))


def check_vector(v, doc):
    assert same_reals([v.x, v.y, v.z], [doc["X"], doc["Y"], doc["Z"]])


def check_mesh(mesh, doc, material_names):
    assert mesh.name == doc["Name"]
    assert mesh.vertex_count == doc["VertexCount"] == len(doc["Vertices"])
    assert mesh.face_count == doc["FaceCount"] == len(doc["Faces"])
    vertices = doc["Vertices"]
    # The file's order x, y, z: the document (like the scene) has the file's y in Z.
    assert same_reals(mesh.positions, [c for v in vertices for c in (v["X"], v["Z"], v["Y"])])
    assert same_reals(mesh.stored_positions, [c for v in vertices for c in (v["X"], v["Y"], v["Z"])])
    assert same_reals(mesh.uv, [c for v in vertices for c in (v["U"], v["V"])])
    for field in "xyzuv":
        assert same_reals(mesh.vertices[field], [v[field.upper()] for v in vertices])
    faces = doc["Faces"]
    assert mesh.faces.tolist() == [[f["A"], f["B"], f["C"]] for f in faces]
    bits = [(f["EdgeCA"] and 0x1) | (f["EdgeBC"] and 0x2) | (f["EdgeAB"] and 0x4) | (f["WrapU"] and 0x8)
            | (f["WrapV"] and 0x10) for f in faces]
    assert mesh.face_flags.tolist() == bits
    names = material_names
    # The material a face links to, by name, the last of that name; -1 when none has it.
    expected = [max((i for i, n in enumerate(names) if n == f["MaterialName"]), default=-1) for f in faces]
    assert mesh.face_material.tolist() == expected
    assert [n.decode("latin-1") for n in mesh.face_material_names.tolist()] == [f["MaterialName"] for f in faces]
    records = mesh.face_records
    for field, key in (("edge_ab", "EdgeAB"), ("edge_bc", "EdgeBC"), ("edge_ca", "EdgeCA"), ("wrap_u", "WrapU"),
                       ("wrap_v", "WrapV"), ("material_index", "MaterialIndex")):
        assert records[field].tolist() == [f[key] for f in faces]
    assert same_reals(mesh.rotation, [x for row in doc["Rotation"] for x in row])
    check_vector(mesh.translation, doc["Translation"])
    assert mesh.visible is doc["Visible"]
    assert mesh.track_index == doc["TrackIndex"]


def check_track(track, doc):
    assert (track.track_number, track.parent, track.track_type, track.name) == (
        doc["TrackNumber"], doc["Parent"], doc["TrackType"], doc["Name"])
    check_vector(track.pivot, doc["Pivot"])
    lists = {"position": ("X", "Y", "Z"), "rotation": ("Angle", "AxisX", "AxisY", "AxisZ"),
             "scale": ("X", "Y", "Z"), "morph": ("ObjectName",), "fov": ("Fov",), "roll": ("Roll",)}
    for kind, values in lists.items():
        title = kind.capitalize()
        keys, expected = getattr(track, f"{kind}_keys"), doc[f"{title}Keys"]
        assert getattr(track, f"{kind}_key_count") == doc[f"{title}KeyCount"] == len(keys) == len(expected)
        assert keys["frame"].tolist() == [k["Frame"] for k in expected]
        for value in values:
            field = {"AxisX": "axis_x", "AxisY": "axis_y", "AxisZ": "axis_z", "ObjectName": "object_name"}.get(
                value, value.lower())
            if value == "ObjectName":
                assert [n.decode("latin-1") for n in keys[field].tolist()] == [k[value] for k in expected]
            else:
                assert same_reals(keys[field], [k[value] for k in expected])
        spline = keys["spline"]
        assert spline["flags"].tolist() == [k["Spline"]["Flags"] for k in expected]
        for field, key in (("tension", "Tension"), ("continuity", "Continuity"), ("bias", "Bias"),
                           ("ease_to", "EaseTo"), ("ease_from", "EaseFrom")):
            assert same_reals(spline[field], [k["Spline"][key] for k in expected])


@pytest.mark.parametrize("path", FILES, ids=lambda p: p.name)
def test_every_field_agrees_with_the_document(path, meshpeek_json):
    doc = meshpeek_json(path)
    scene = meshpeek.load(path)
    assert (scene.error, scene.message) == (doc["error"]["code"], doc["error"]["message"])
    assert scene.memory_used == doc["MemoryUsed"]
    for attribute, key in (("object_count", "ObjectCount"), ("camera_count", "CameraCount"),
                           ("light_count", "LightCount"), ("material_count", "MaterialCount"),
                           ("frame_count", "FrameCount"), ("start_frame", "StartFrame"),
                           ("end_frame", "EndFrame"), ("track_count", "TrackCount")):
        assert getattr(scene, attribute) == doc[key], attribute
    assert len(scene.objects) == len(doc["Objects"])
    for i, (mesh, object_doc) in enumerate(zip(scene.objects, doc["Objects"])):
        assert mesh.index == i
        check_mesh(mesh, object_doc, [m["Name"] for m in doc["Materials"]])
    assert len(scene.cameras) == len(doc["Cameras"])
    for camera, c in zip(scene.cameras, doc["Cameras"]):
        assert camera.name == c["Name"]
        check_vector(camera.position, c["Position"])
        check_vector(camera.target, c["Target"])
        assert same_reals([camera.roll, camera.fov], [c["Roll"], c["Fov"]])
        assert (camera.position_track, camera.target_track) == (c["PositionTrack"], c["TargetTrack"])
    assert [light.name for light in scene.lights] == [light["Name"] for light in doc["Lights"]]
    assert [(m.name, list(m.ambient_color), m.texture_file, m.texture_amount) for m in scene.materials] == [
        (m["Name"], m["AmbientColor"], m["TextureFile"], m["TextureAmount"]) for m in doc["Materials"]]
    assert len(scene.tracks) == len(doc["Tracks"])
    for track, t in zip(scene.tracks, doc["Tracks"]):
        check_track(track, t)


@pytest.mark.parametrize("path", FILES, ids=lambda p: p.name)
def test_to_dict_is_the_document(path, meshpeek_json):
    assert meshpeek.load(path).to_dict() == meshpeek_json(path)
    # From bytes: the document of standard input ("Source": "-").
    assert meshpeek.load(path.read_bytes()).to_dict() == meshpeek_json(None, stdin=path)


@pytest.mark.parametrize("path", FILES, ids=lambda p: p.name)
def test_full_document(path, meshpeek_json):
    scene = meshpeek.load(path)
    assert scene.to_dict(full=True) == meshpeek_json(path, "--full")
    assert scene.to_dict(normals=True, frame=7.5) == meshpeek_json(path, "--normals", "--frame", "7.5")


def close_to_document(actual, expected):
    """Doubles against the document's singles: equal to single precision."""
    return np.allclose(np.asarray(actual, dtype=np.float64), np.array(expected, dtype=np.float64),
                       rtol=2e-7, atol=1e-6)


@pytest.mark.parametrize("path", FILES, ids=lambda p: p.name)
def test_whole_scene_arrays_agree_with_the_full_document(path, meshpeek_json):
    doc = meshpeek_json(path, "--normals", "--frame", "3")
    scene = meshpeek.load(path)
    for mesh, object_doc in zip(scene.objects, doc["Objects"]):
        assert mesh.smoothing_groups.tolist() == object_doc["SmoothingGroups"]
        # The document's normals are in the scene's convention (file's y in Z).
        expected = [[[n[0], n[2], n[1]] for n in face] for face in object_doc["Normals"]]
        assert mesh.normals.shape == (mesh.face_count, 3, 3)
        assert close_to_document(mesh.normals, expected) or mesh.face_count == 0
    exchange = np.array([[1, 0, 0, 0], [0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 1]], dtype=np.float64)
    for node, node_doc in enumerate(doc["Nodes"]):
        # The document's matrix maps scene-convention points: P·W·P of ours.
        matrix = exchange @ scene.world_matrix(node, 3) @ exchange
        assert close_to_document(matrix, node_doc["WorldMatrix"]), node
    assert scene.world_matrices(3).shape == (len(doc["Nodes"]), 4, 4)
