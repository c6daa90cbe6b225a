"""The scene as meshpeek-json's JSON document, as Python values.

The plain document is built here from the scene's records and arrays; the
full one (--full) comes from meshpeek-json's own writer, compiled into the
module, and is parsed with json.
"""
import json
import math

import numpy as np


def real(value):
    """A single-precision value as the document has it: the shortest decimal
    that reads back to the same single (as a Python float), or "NaN",
    "Infinity", "-Infinity"."""
    single = np.float32(value)
    if math.isnan(single):
        return "NaN"
    if math.isinf(single):
        return "Infinity" if single > 0 else "-Infinity"
    return float(repr(single).removeprefix("np.float32(").removesuffix(")"))


def name(raw):
    """A name field of a structured array (bytes up to the first zero)."""
    return bytes(raw).split(b"\0", 1)[0].decode("latin-1")


def triple(v):
    return {"X": real(v.x), "Y": real(v.y), "Z": real(v.z)}


def spline(s):
    return {"Flags": int(s["flags"]), "Tension": real(s["tension"]), "Continuity": real(s["continuity"]),
            "Bias": real(s["bias"]), "EaseTo": real(s["ease_to"]), "EaseFrom": real(s["ease_from"])}


def mesh_object(mesh):
    vertices = [{"X": real(v["x"]), "Y": real(v["y"]), "Z": real(v["z"]), "U": real(v["u"]), "V": real(v["v"])}
                for v in mesh.vertices]
    faces = [{"A": int(f["a"]), "B": int(f["b"]), "C": int(f["c"]), "EdgeAB": bool(f["edge_ab"]),
              "EdgeBC": bool(f["edge_bc"]), "EdgeCA": bool(f["edge_ca"]), "WrapU": bool(f["wrap_u"]),
              "WrapV": bool(f["wrap_v"]), "MaterialName": name(f["material_name"]),
              "MaterialIndex": int(f["material_index"])}
             for f in mesh.face_records]
    return {"Name": mesh.name, "VertexCount": mesh.vertex_count, "Vertices": vertices,
            "FaceCount": mesh.face_count, "Faces": faces,
            "Rotation": [[real(x) for x in row] for row in mesh.rotation],
            "Translation": triple(mesh.translation), "Visible": mesh.visible, "TrackIndex": mesh.track_index}


def camera(c):
    return {"Name": c.name, "Position": triple(c.position), "Target": triple(c.target), "Roll": real(c.roll),
            "Fov": real(c.fov), "PositionTrack": c.position_track, "TargetTrack": c.target_track}


def material(m):
    return {"Name": m.name, "AmbientColor": list(m.ambient_color), "TextureFile": m.texture_file,
            "TextureAmount": m.texture_amount}


# Per key list: the document's names, the track's attributes, and the values
# between a key's Frame and its Spline (document name, structured field).
KEY_LISTS = (
    ("Position", "position", (("X", "x"), ("Y", "y"), ("Z", "z"))),
    ("Rotation", "rotation", (("Angle", "angle"), ("AxisX", "axis_x"), ("AxisY", "axis_y"), ("AxisZ", "axis_z"))),
    ("Scale", "scale", (("X", "x"), ("Y", "y"), ("Z", "z"))),
    ("Morph", "morph", (("ObjectName", "object_name"),)),
    ("Fov", "fov", (("Fov", "fov"),)),
    ("Roll", "roll", (("Roll", "roll"),)),
)


def key(k, values):
    entry = {"Frame": int(k["frame"])}
    for document_name, field in values:
        entry[document_name] = name(k[field]) if field == "object_name" else real(k[field])
    entry["Spline"] = spline(k["spline"])
    return entry


def track(t):
    entry = {"TrackNumber": t.track_number, "Parent": t.parent, "TrackType": t.track_type, "Name": t.name,
             "Pivot": triple(t.pivot)}
    for document_name, attribute, values in KEY_LISTS:
        entry[f"{document_name}KeyCount"] = getattr(t, f"{attribute}_key_count")
        entry[f"{document_name}Keys"] = [key(k, values) for k in getattr(t, f"{attribute}_keys")]
    return entry


def scene_document(scene, *, full=False, frame=None, normals=False, source=None):
    """meshpeek-json's document of `scene` (see Scene.to_dict)."""
    if source is None:
        source = scene.path if scene.path is not None else "-"
    if full or normals or frame is not None:
        if not scene.has_whole:
            raise ValueError("the full document needs the whole scene: load with whole=True")
        text = scene._full_document(source, None if frame is None else float(frame), bool(normals))
        return json.loads(text)
    return {
        "Source": source,
        "Loader": _loader_version(),
        "error": {"code": scene.error, "message": scene.message},
        "MemoryUsed": scene.memory_used,
        "ObjectCount": scene.object_count,
        "Objects": [mesh_object(m) for m in scene.objects],
        "CameraCount": scene.camera_count,
        "Cameras": [camera(c) for c in scene.cameras],
        "LightCount": scene.light_count,
        "Lights": [{"Name": light.name} for light in scene.lights],
        "MaterialCount": scene.material_count,
        "Materials": [material(m) for m in scene.materials],
        "FrameCount": scene.frame_count,
        "StartFrame": scene.start_frame,
        "EndFrame": scene.end_frame,
        "TrackCount": scene.track_count,
        "Tracks": [track(t) for t in scene.tracks],
    }


def _loader_version():
    from . import _core
    return _core.LOADER_VERSION
