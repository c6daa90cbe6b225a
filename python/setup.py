"""Builds meshpeek._core with the project's CMake build (MESHPEEK_PYTHON=ON).

The C++ sources live in the repository around this folder, so the package is
built from a source tree (pip builds in place): `pip install
--no-build-isolation ./python`. MESHPEEK_JOBS sets the build's parallel jobs
(default: the cores, at most 6).
"""
import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    """The version, set once in the top CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(meshpeek VERSION ([0-9.]+)", text)
    if match is None:
        raise RuntimeError(f"no project version in {ROOT / 'CMakeLists.txt'}")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (ROOT / "loader" / "CMakeLists.txt").exists():
            raise RuntimeError(f"meshpeek's C++ sources are not at {ROOT}: build from the source tree")
        module = Path(self.get_ext_fullpath(ext.name)).resolve()
        package_root = module.parent.parent  # <build_lib>, which holds meshpeek/
        build_dir = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("MESHPEEK_JOBS") or str(min(6, os.cpu_count() or 1))
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DMESHPEEK_PYTHON=ON", "-DMESHPEEK_TESTS=OFF", "-DMESHPEEK_INSTALL=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DMESHPEEK_PYTHON_OUTPUT_DIR={package_root}",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "meshpeek_core", "-j", jobs], check=True)
        if not module.exists():
            raise RuntimeError(f"the build did not make {module}")


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("meshpeek._core")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
