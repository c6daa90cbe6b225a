#!/usr/bin/env bash
# Builds the Python package for Debian's /usr/bin/python3 and runs its tests.
#   scripts/test_python.sh BUILD_DIR
# BUILD_DIR is a build of the project (scripts/test.sh's build/test) that has
# meshpeek-json and meshpeek, the tests' references, and, when configured with
# -DMESHPEEK_PYTHON=ON, the package built by CMake in BUILD_DIR/python.
# The package is built the README's way, with pip from Debian's packages
# only: into a venv (made with --system-site-packages) and into a --target
# folder. The full suite runs on the venv; the field and README tests also on
# the --target folder and on the CMake build. pytest's "no tests collected"
# (exit status 5) fails like any other status: these runs always have tests.
# (This machine may put another Python first on PATH: every command here
# names /usr/bin/python3 or the venv's own.)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/test_python.sh BUILD_DIR}
scripts/deps.sh python
python=/usr/bin/python3
root=$PWD
out=build/python
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_WARN_SCRIPT_LOCATION=1
export MESHPEEK_JSON=$PWD/$build/tools/meshpeek-json/meshpeek-json MESHPEEK_BIN=$PWD/$build/driver/meshpeek
export MESHPEEK_GLTF=$PWD/$build/tools/meshpeek-gltf/meshpeek-gltf
export MESHPEEK_REQUIRE_TOOLS=1 MESHPEEK_JOBS=${MESHPEEK_JOBS:-6}

rm -rf $out/venv $out/target
mkdir -p $out
$python -m venv --system-site-packages $out/venv
echo "Building the Python package into a venv..."
$out/venv/bin/pip install -q --no-build-isolation ./python
echo "Building the Python package into a --target folder..."
$python -m pip install -q --no-build-isolation --target $out/target ./python

# Run from outside the source tree, so that only the installed package is imported.
tests=$PWD/tests/python
(cd $out && venv/bin/python -m pytest -q -p no:cacheprovider "$tests")
quick=("$tests/test_scene_fields.py" "$tests/test_readme.py")
(cd $out && PYTHONPATH=$PWD/target $python -m pytest -q -p no:cacheprovider "${quick[@]}")
if [ -d "$build/python/meshpeek" ]; then
  (cd $out && PYTHONPATH=$root/$build/python $python -m pytest -q -p no:cacheprovider "${quick[@]}")
fi
