"""The Python examples of README.md and docs/*.md print what their pages say.

Every ```python block of a page is run from the source tree and must print
exactly the unlabelled ``` block that follows it (the prose between them says
"prints").
"""
import re
import subprocess
import sys

import pytest

from conftest import REPO

PAGES = [REPO / "README.md"] + sorted((REPO / "docs").glob("*.md"))
FENCE = re.compile(r"^```(\w*)\n(.*?)^```", re.S | re.M)


def python_examples(text):
    """(line number, code, shown output) of every python block of `text`;
    shown is None when the next block is not an unlabelled one."""
    blocks = [(text.count("\n", 0, m.start()) + 1, m.group(1), m.group(2)) for m in FENCE.finditer(text)]
    found = []
    for i, (line, kind, body) in enumerate(blocks):
        if kind != "python":
            continue
        after = blocks[i + 1] if i + 1 < len(blocks) else None
        found.append((line, body, after[2] if after and after[1] == "" else None))
    return found


EXAMPLES = [(page.relative_to(REPO).as_posix(), line, code, shown)
            for page in PAGES for line, code, shown in python_examples(page.read_text())]


def test_the_pages_hold_python_examples_and_the_parser_finds_them():
    pages = {page for page, *_ in EXAMPLES}
    assert {"README.md", "docs/python.md"} <= pages
    sample = "x\n```python\nprint(1)\n```\nprints\n```\n1\n```\n```python\npass\n```\n```sh\nls\n```\n"
    assert python_examples(sample) == [(2, "print(1)\n", "1\n"), (9, "pass\n", None)]


@pytest.mark.parametrize("page,line,code,shown", EXAMPLES, ids=[f"{p}:{n}" for p, n, _, _ in EXAMPLES])
def test_the_example_prints_what_its_page_shows(page, line, code, shown):
    assert shown is not None, f"{page} line {line}: a python example shows no output block after it"
    run = subprocess.run([sys.executable, "-c", code], cwd=REPO, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown


def test_the_faces_stride_the_python_page_gives():
    import meshpeek
    page = (REPO / "docs" / "python.md").read_text()
    mesh = meshpeek.load(REPO / "samples" / "box.3ds").objects[0]
    assert f"strides ({mesh.faces.strides[0]}, 2)" in page
    assert f"({meshpeek.VERTEX_DTYPE.itemsize} bytes)" in page
