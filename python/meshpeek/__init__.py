"""meshpeek: 3D Studio .3DS scenes as Python records and NumPy arrays.

    import meshpeek
    scene = meshpeek.load("samples/scene.3ds")
    for mesh in scene.objects:
        print(mesh.name, mesh.positions.shape, mesh.faces.shape)

`load` takes a path or a bytes-like object and returns a `Scene`; a file that
cannot be loaded raises `LoadError`. The records' fields are the C++ scene's
(include/meshpeek/scene3ds.h) in snake_case; the bulk data are NumPy arrays,
read-only, most of them views of the loader's own memory (docs/python.md,
"The scene", says which are views and which are copies).
"""
import collections
import os

from . import _core
from ._core import (FACE_DTYPE, FOV_KEY_DTYPE, MORPH_KEY_DTYPE, POSITION_KEY_DTYPE, ROLL_KEY_DTYPE,
                    ROTATION_KEY_DTYPE, SCALE_KEY_DTYPE, SPLINE_DTYPE, VERTEX_DTYPE, Camera, Light, Material,
                    MeshObject, Scene, Track, Vector3, Warning)
from ._document import scene_document
from ._gltf import GLTF_AVAILABLE, GLTF_TOOL_ENV, find_gltf_tool, scene_to_gltf

__all__ = ["load", "LoadError", "save", "save_bytes", "SaveError", "SaveNote", "SAVE_BAD_SCENE", "SAVE_TOO_BIG",
           "SAVE_NO_MEMORY", "SAVE_CANNOT_WRITE", "Scene", "MeshObject", "Material", "Camera", "Light", "Track",
           "Vector3", "Warning", "find_gltf_tool", "GLTF_AVAILABLE", "ERROR_DAMAGED", "ERROR_NOT_3DS", "NO_TRACK"]
__version__ = _core.LOADER_VERSION

ERROR_EMPTY_FILE_NAME = 1
ERROR_CANNOT_OPEN = 2
ERROR_CANNOT_READ = 3
ERROR_NO_MEMORY = 4
ERROR_NOT_3DS = 5
ERROR_DAMAGED = 6
NO_TRACK = 0xFFFF  # Camera.position_track / target_track when the camera has no such track


class LoadError(Exception):
    """A load that failed: codes 1 to 5, or 6 (a damaged file) with strict=True.

    Attributes: code (the loader's error code), message (its text), path (the
    file's path as given, None for bytes input), errno (why the system could
    not open or read the file, codes 2 and 3; else None), warnings (the
    damage found, for code 6).
    """

    def __init__(self, code, message, path=None, errno=None, warnings=()):
        self.code = code
        self.message = message
        self.path = path
        self.errno = errno
        self.warnings = tuple(warnings)
        text = message if path is None else f"{path}: {message}"
        if errno:
            text += f" ({os.strerror(errno)})"
        super().__init__(text)


def _log_options(log):
    """(log path as bytes or None, callable or None) for the loader."""
    if log is None:
        return None, None
    if isinstance(log, (str, bytes, os.PathLike)):
        return os.fsencode(os.fspath(log)), None
    if callable(log):
        return None, log
    raise TypeError(f"log must be None, a path or a callable receiving bytes, not {type(log).__name__}")


def _memory_limit(limit):
    if limit is None:
        return 0
    limit = int(limit)
    if limit <= 0:
        raise ValueError(f"memory_limit must be a positive number of bytes or None, not {limit}")
    return limit


def load(source, *, log=None, memory_limit=None, strict=False, whole=True):
    """Loads a .3DS scene and returns its Scene.

    source: a path (str or os.PathLike) or a bytes-like object holding the
    file (read in place, not copied). log: None for no log, a path for the
    debug log file, or a callable that receives the log's bytes in blocks
    (returning False stops the log). memory_limit: the bytes the load may take
    from the heap (None: no limit). whole: also read the whole scene
    (smoothing groups, normals' groups, node ids, to_dict(full=True)); the
    ordinary scene is the same either way. The GIL is released while the
    file is read, so threads load in parallel.

    Raises LoadError for codes 1 to 5. A damaged file (code 6) gives its
    scene with scene.damaged True and scene.warnings, or raises with
    strict=True.
    """
    log_path, log_callback = _log_options(log)
    limit = _memory_limit(memory_limit)
    if isinstance(source, (str, os.PathLike)):
        path = os.fspath(source)
        scene = _core.load_file(os.fsencode(path), log_path, log_callback, limit, bool(whole))
        scene.path = os.fsdecode(path)
    else:
        path = None
        scene = _core.load_memory(source, log_path, log_callback, limit, bool(whole))
        scene.path = None
    code = scene.error
    if ERROR_EMPTY_FILE_NAME <= code <= ERROR_NOT_3DS or (code == ERROR_DAMAGED and strict):
        raise LoadError(code, scene.message, scene.path, scene.system_errno or None, scene.warnings)
    return scene


SAVE_BAD_SCENE = 1
SAVE_TOO_BIG = 2
SAVE_NO_MEMORY = 3
SAVE_CANNOT_WRITE = 4

SaveNote = collections.namedtuple("SaveNote", "kind name text")
SaveNote.__doc__ = ("Something the format could not hold as given, and what was written instead: kind (a short "
                    "word such as 'name-cut' or 'count-fixed'), name (the record, may be ''), text (one line).")


class SaveError(Exception):
    """A save that failed for another reason than the file system's (which
    raises OSError): code SAVE_BAD_SCENE, SAVE_TOO_BIG or SAVE_NO_MEMORY, and
    message."""

    def __init__(self, code, message):
        self.code = code
        self.message = message
        super().__init__(message)


def _run_save(scene, path, memory_limit, records_only):
    if not scene.has_scene:
        raise ValueError("the load handed out no scene: there is nothing to write")
    if not scene.has_whole and not records_only:
        raise ValueError("the scene was loaded without its whole scene (whole=False): load it with whole=True "
                         "for a full write, or pass records_only=True to write only the scene's records")
    target = None if path is None else os.fsencode(os.fspath(path))
    code, message, errno, data, notes = scene._save(target, _memory_limit(memory_limit), bool(records_only))
    if code == SAVE_CANNOT_WRITE:
        raise OSError(errno or 0, os.strerror(errno) if errno else message, os.fspath(path))
    if code != 0:
        raise SaveError(code, message)
    return data, tuple(SaveNote(*note) for note in notes)


def save(scene, path, *, memory_limit=None, records_only=False):
    """Writes `scene` as a .3DS file to `path` (str, bytes or os.PathLike),
    the safe way: into a new file beside it, renamed over it when complete;
    nothing is left behind on failure, and a path that exists and is not a
    regular file is never opened. Loading the file gives the same scene and
    whole scene back, so writing a damaged file's scene repairs the file.

    The scene must have been loaded with its whole scene (whole=True, the
    default); a scene loaded with whole=False raises ValueError unless
    records_only=True, which writes only what the scene's records hold (no
    smoothing groups, material maps beyond the first, lights' colours,
    settings...). Returns the notes (SaveNote) of what the format could not
    hold as given. Raises OSError when the file cannot be written, SaveError
    for the other failures (memory_limit, the bytes the save may hold, too
    small; a file of 4 GiB or more)."""
    return _run_save(scene, path, memory_limit, records_only)[1]


def save_bytes(scene, *, memory_limit=None, records_only=False, with_notes=False):
    """The bytes `save` writes, as a bytes object; with with_notes=True a
    pair (bytes, notes)."""
    data, notes = _run_save(scene, None, memory_limit, records_only)
    return (data, notes) if with_notes else data


def _to_dict(self, full=False, *, frame=None, normals=False, source=None):
    """The scene as meshpeek-json's document (parsed JSON): the same keys and
    values as `meshpeek-json FILE | json.loads`, or with full=True (or
    normals=True, or a frame) as `meshpeek-json --full [--normals] [--frame
    N]`. "Source" is the path as given, "-" for bytes input (meshpeek-json's
    name for standard input), unless `source` names another."""
    return scene_document(self, full=full, frame=frame, normals=normals, source=source)


def _to_gltf(self, path, **options):
    """Writes the scene as glTF 2.0 to `path` as meshpeek-gltf does (a .glb,
    or a .gltf with its .bin and images beside it when `path` ends in .gltf),
    in this process, and returns the report as a dict (the JSON of
    meshpeek-gltf --report). Options, as the tool's: scale (metres per file
    unit), master_scale (bool), pose ("keyframer" or "mesh"), fps, aspect (a
    number or "W:H"), normals ("smooth" or "always"), textures (directories
    to look in after the file's own; a scene from bytes has only these),
    strict (a damaged scene raises LoadError), threads (0: one per core).
    A file that cannot be written raises OSError."""
    return scene_to_gltf(self, path, **options)


Scene.damaged = property(lambda self: self.error == ERROR_DAMAGED,
                         doc="True when the file was damaged (code 6): see warnings")
Scene.to_dict = _to_dict
Scene.save = save
Scene.save_bytes = save_bytes
Scene.to_gltf = _to_gltf
Scene.__repr__ = lambda self: (f"<meshpeek.Scene {self.path or '(memory)'}: {self.object_count} objects, "
                               f"{self.material_count} materials, {self.track_count} tracks"
                               f"{', damaged' if self.damaged else ''}>")
