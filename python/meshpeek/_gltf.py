"""Scene.to_gltf: meshpeek-gltf's conversion, run in this process by the
converter library linked into meshpeek._core (no program is started), for a
scene loaded from a path or from bytes alike."""
import json
import os
import shutil

from . import _core

GLTF_TOOL_ENV = "MESHPEEK_GLTF"
GLTF_TOOL = "meshpeek-gltf"

# Whether the module was built with the converter (it needs Debian's libstb-dev).
GLTF_AVAILABLE = hasattr(_core.Scene, "_to_gltf")


def find_gltf_tool():
    """The meshpeek-gltf program, for running it yourself: $MESHPEEK_GLTF, else
    meshpeek-gltf on PATH; None when there is none. Scene.to_gltf does not
    need it."""
    named = os.environ.get(GLTF_TOOL_ENV)
    if named:
        return named if os.access(named, os.X_OK) else None
    return shutil.which(GLTF_TOOL)


def _positive(name, value):
    value = float(value)
    if not value > 0.0 or value == float("inf"):
        raise ValueError(f"{name} must be a positive number, not {value!r}")
    return value


def _aspect(value):
    """A number, or "W:H" as meshpeek-gltf's --aspect takes it."""
    if isinstance(value, str) and ":" in value:
        width, height = value.split(":", 1)
        return _positive("aspect", _positive("aspect width", width) / _positive("aspect height", height))
    return _positive("aspect", value)


def _choice(name, value, allowed):
    if value not in allowed:
        raise ValueError(f"{name} is one of {', '.join(allowed)}, not {value!r}")
    return value


def scene_to_gltf(scene, path, *, scale=1.0, master_scale=False, pose="keyframer", fps=30.0, aspect=4.0 / 3.0,
                  normals="smooth", textures=(), strict=False, threads=0, up="z"):
    if "\0" in os.fsdecode(os.fspath(path)):
        raise ValueError("embedded null byte")  # as open() refuses it: the converter would write another file
    if not GLTF_AVAILABLE:
        raise NotImplementedError("this meshpeek module was built without the glTF converter "
                                  "(it needs Debian's libstb-dev when the package is built)")
    if strict and scene.damaged:
        from . import LoadError
        raise LoadError(scene.error, f"{scene.message}: not converted (strict)", scene.path, None, scene.warnings)
    threads = int(threads)
    if not 0 <= threads <= 256:
        raise ValueError(f"threads is 0 (one per core) to 256, not {threads}")
    options = {
        "model_path": None if scene.path is None else os.fsencode(scene.path),
        "textures": [os.fsencode(os.fspath(d)) for d in ([textures] if isinstance(textures, (str, os.PathLike))
                                                           else textures)],
        "scale": _positive("scale", scale),
        "master_scale": bool(master_scale),
        "pose": _choice("pose", pose, ("keyframer", "mesh")),
        "fps": _positive("fps", fps),
        "aspect": _aspect(aspect),
        "normals": _choice("normals", normals, ("smooth", "always")),
        "up": _choice("up", up, ("z", "y")),
        "threads": threads,
    }
    return json.loads(scene._to_gltf(os.fsencode(os.fspath(path)), options))
