"""Shared fixtures of the Python package's tests.

The reference for every scene is meshpeek-json's document of the same file
(a separate program over the C++ API, parsed here with json). It is found by
$MESHPEEK_JSON, else in the source tree's build folders, else on PATH; the
driver meshpeek likewise ($MESHPEEK_BIN). Without them those tests are
skipped, unless MESHPEEK_REQUIRE_TOOLS=1 (as scripts/test.sh sets), which
makes a missing tool a failure.
"""
import glob
import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
SAMPLES = sorted(REPO.glob("samples/*.3ds"))
# Real files of Debian's assimp-testmodels, when installed (part of the test package set).
REAL_FILES = sorted(Path(p) for p in glob.glob("/usr/share/assimp/models/3DS/*.3[dD][sS]"))


def _find_tool(env, name):
    named = os.environ.get(env)
    if named:
        return os.path.abspath(named) if os.sep in named else named
    for candidate in sorted(REPO.glob(f"build*/**/{name}")):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    return shutil.which(name)


def _need(tool, name):
    if tool is None:
        message = f"{name} was not found (set $MESHPEEK_JSON / $MESHPEEK_BIN or build the project)"
        if os.environ.get("MESHPEEK_REQUIRE_TOOLS") == "1":
            pytest.fail(message)
        pytest.skip(message)
    return tool


@pytest.fixture(scope="session")
def meshpeek_json():
    """Runs meshpeek-json and returns its parsed document: document(path, *options, stdin=None)."""
    tool = _need(_find_tool("MESHPEEK_JSON", "meshpeek-json"), "meshpeek-json")
    cache = {}

    def document(path, *options, stdin=None):
        key = (str(path), options, stdin)
        if key not in cache:
            if stdin is not None:
                with open(stdin, "rb") as data:
                    run = subprocess.run([tool, *options, "-"], stdin=data, capture_output=True)
            else:
                run = subprocess.run([tool, *options, str(path)], capture_output=True)
            assert run.returncode in (0, 1), run.stderr
            cache[key] = json.loads(run.stdout)
        return cache[key]

    return document


@pytest.fixture(scope="session")
def meshpeek_driver():
    return _need(_find_tool("MESHPEEK_BIN", "meshpeek"), "meshpeek")


@pytest.fixture(scope="session")
def scene_files():
    """The shipped samples and the real files there are."""
    return SAMPLES + REAL_FILES
