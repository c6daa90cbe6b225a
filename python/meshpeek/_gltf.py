"""Scene.to_gltf: the conversion by the project's meshpeek-gltf tool.

The tool reads the .3DS file itself, so a scene loaded from a path converts
(the file is read again by the tool); one loaded from bytes does not.
"""
import os
import shutil
import subprocess

GLTF_TOOL_ENV = "MESHPEEK_GLTF"
GLTF_TOOL = "meshpeek-gltf"


def find_gltf_tool():
    """The meshpeek-gltf program: $MESHPEEK_GLTF, else meshpeek-gltf on PATH;
    None when there is none."""
    named = os.environ.get(GLTF_TOOL_ENV)
    if named:
        return named if os.access(named, os.X_OK) else None
    return shutil.which(GLTF_TOOL)


def scene_to_gltf(scene, path):
    if "\0" in os.fsdecode(os.fspath(path)):
        raise ValueError("embedded null byte")  # as open() refuses it: the tool would write another file
    tool = find_gltf_tool()
    if tool is None:
        raise NotImplementedError(
            "Scene.to_gltf needs the meshpeek-gltf tool, which was not found (set MESHPEEK_GLTF to its path "
            "or put it on PATH; it is built with the project once it is part of it)")
    if scene.path is None:
        raise ValueError("Scene.to_gltf converts the file a scene was loaded from; this one came from bytes: "
                         "write them to a file and load that")
    result = subprocess.run([tool, "--quiet", scene.path, "-o", os.fspath(path)], capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"meshpeek-gltf failed with status {result.returncode}: "
                           f"{result.stderr.decode(errors='replace').strip()}")
    return os.fspath(path)
