"""world_positions in the default pose gives back the stored vertices of the
built files of every mirror combination and of a mesh linked to an aiming
camera (tests/support/pose_files.py), vertex by vertex."""
import sys

import numpy as np
import pytest

import meshpeek
from conftest import REPO

sys.path.insert(0, str(REPO / "tests" / "support"))
import pose_files  # noqa: E402


@pytest.mark.parametrize("name,data", pose_files.cases(), ids=[name for name, _ in pose_files.cases()])
def test_world_positions_are_the_stored_vertices(name, data, tmp_path):
    path = tmp_path / name
    path.write_bytes(data)
    scene = meshpeek.load(path)
    mesh = len(scene.objects) - 1  # the camera case's camera object holds no mesh
    points = scene.world_positions(mesh)
    np.testing.assert_allclose(points, np.array(pose_files.VERTICES), atol=1e-4, err_msg=name)
