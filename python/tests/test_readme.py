"""The README's Python example prints what the README says it prints."""
import re
import subprocess
import sys

from conftest import REPO


def python_section():
    text = (REPO / "README.md").read_text()
    start = text.index("\n## Python\n")
    end = text.index("\n## ", start + 1)
    return text[start:end]


def test_the_readme_example_prints_what_it_shows():
    blocks = re.findall(r"```(\w*)\n(.*?)```", python_section(), re.S)
    code = next(body for kind, body in blocks if kind == "python")
    shown = blocks[[body for _, body in blocks].index(code) + 1][1]
    run = subprocess.run([sys.executable, "-c", code], cwd=REPO, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown


def test_the_faces_stride_the_readme_gives():
    import meshpeek
    mesh = meshpeek.load(REPO / "samples" / "box.3ds").objects[0]
    assert f"strides ({mesh.faces.strides[0]}, 2)" in python_section()
    assert f"({meshpeek.VERTEX_DTYPE.itemsize} bytes)" in python_section()
