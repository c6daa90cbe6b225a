#!/usr/bin/env python3
"""The documentation's examples do what it says, and its links lead somewhere.

The pages are README.md and every docs/*.md. Every indented `$ command` line
of a page (with the lines that continue its quoted text) is run by bash in a
scratch folder that sees the shipped samples as samples/, with the built tools
on PATH, and must exit 0 and print exactly the lines that follow it. Every
```cpp block that holds a whole program (`int main(`) is built by CMake (the
configure step extracts them with --extract-programs) and run the same way
with samples/scene.3ds as its argument: it must print exactly the unlabelled
``` block that follows it. Every relative link of a page must name a file of
the tree, and its #anchor a heading of that file.

Run by CTest as
  readme_test.py --root SOURCE_DIR --programs DIR --bin DIR [--bin DIR ...]
and by CMake's configure step as
  readme_test.py --root SOURCE_DIR --extract-programs DIR
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

ROOT = None
BIN_DIRS = []
PROGRAMS_DIR = None
PROGRAM_ARGUMENT = "samples/scene.3ds"
PROMPT = "    $ "
INDENT = "    "


def pages():
    """The documentation's pages, README.md first, as paths under ROOT."""
    docs = os.path.join(ROOT, "docs")
    return ["README.md"] + sorted("docs/" + name for name in os.listdir(docs) if name.endswith(".md"))


def read(page):
    with open(os.path.join(ROOT, page), encoding="utf-8") as f:
        return f.read()


def quotes_open(command):
    try:
        shlex.split(command)
        return False
    except ValueError:
        return True


def examples(text):
    """(line number, command, expected output lines) of every `$` example."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if not lines[i].startswith(PROMPT):
            i += 1
            continue
        number, command = i + 1, lines[i][len(PROMPT):]
        i += 1
        while quotes_open(command) and i < len(lines):
            command += "\n" + lines[i]
            i += 1
        output = []
        while i < len(lines) and lines[i].startswith(INDENT) and not lines[i].startswith(PROMPT):
            output.append(lines[i][len(INDENT):])
            i += 1
        found.append((number, command, output))
    return found


def console_text(data):
    """What a console shows: meshpeek's line starts with the byte 0xAF, which
    code page 437 shows as the pages' "»"; lines end with CR LF there."""
    return data.decode("cp437").replace("\r\n", "\n")


def fenced_blocks(text):
    """(line number, language, body) of every ``` block."""
    return [(text.count("\n", 0, m.start()) + 1, m.group(1), m.group(2))
            for m in re.finditer(r"^```(\w*)\n(.*?)^```", text, re.S | re.M)]


def programs(text):
    """(line number, source, shown output or None) of every whole C++ program:
    a ```cpp block with a main function, and the unlabelled block after it."""
    blocks = fenced_blocks(text)
    found = []
    for i, (line, kind, body) in enumerate(blocks):
        if kind == "cpp" and "int main(" in body:
            after = blocks[i + 1] if i + 1 < len(blocks) else None
            found.append((line, body, after[2] if after and after[1] == "" else None))
    return found


def program_name(page, index):
    """The target name of the index-th program of a page: docprogram_readme_0, ..."""
    stem = re.sub(r"\W", "_", os.path.splitext(os.path.basename(page))[0].lower())
    return "docprogram_%s_%d" % (stem, index)


def extract_programs(folder):
    """Writes every page's programs into `folder` as NAME.cpp (a file whose text
    is unchanged is left alone, so nothing is rebuilt) and prints their names."""
    os.makedirs(folder, exist_ok=True)
    for page in pages():
        for index, (_, source, _) in enumerate(programs(read(page))):
            name = program_name(page, index)
            path = os.path.join(folder, name + ".cpp")
            old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
            if old != source:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(source)
            print(name)


def run_in_scratch_folder(argv, env=None):
    """Runs argv in a fresh folder that sees the samples as samples/."""
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(os.path.join(ROOT, "samples"), os.path.join(folder, "samples"))
        return subprocess.run(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def prose_lines(text):
    """(line number, line) of the text outside code: fenced blocks and
    indented blocks are left out, inline code spans blanked."""
    result, fenced = [], False
    for number, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced or line.startswith(INDENT) or line.startswith("\t"):
            continue
        result.append((number, re.sub(r"`[^`]*`", "``", line)))
    return result


def anchor_of(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped
    (hyphens and underscores kept), each space a hyphen."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def heading_texts(text):
    """The headings as written, code spans included (anchors keep their text)."""
    fenced, result = False, []
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,6} ", line):
            result.append(line.split(" ", 1)[1])
    return result


def page_anchors(text):
    seen, result = {}, set()
    for heading in heading_texts(text):
        anchor = anchor_of(heading)
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        result.add(anchor if count == 0 else "%s-%d" % (anchor, count))
    return result


def links(text):
    """(line number, target) of every markdown link and image outside code."""
    return [(number, target) for number, line in prose_lines(text)
            for target in re.findall(r"\]\(([^)\s]+)\)", line)]


def broken_links(page, text, exists, anchors_of):
    """The links of `page` (a path under the tree) that lead nowhere: a file
    `exists` does not know, or an anchor not among `anchors_of(file)`."""
    broken = []
    for number, target in links(text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not exists(file):
            broken.append((number, target))
        elif anchor and anchor not in anchors_of(file):
            broken.append((number, target))
    return broken


class ReadmeExamples(unittest.TestCase):
    def test_the_parser_finds_the_examples(self):
        total = 0
        for page in pages():
            text = read(page)
            found = examples(text)
            self.assertEqual(len(found), text.count("\n" + PROMPT), page)
            for number, command, output in found:
                self.assertTrue(output, "%s line %d: %r shows no output" % (page, number, command))
            total += len(found)
        self.assertGreaterEqual(len(examples(read("README.md"))), 4)
        self.assertGreaterEqual(total, 12)

    def test_every_example_prints_what_its_page_says(self):
        env = dict(os.environ, PATH=os.pathsep.join(BIN_DIRS + [os.environ.get("PATH", "")]))
        for page in pages():
            for number, command, output in examples(read(page)):
                where = "%s line %d" % (page, number)
                with self.subTest(where=where, command=command):
                    result = run_in_scratch_folder(["bash", "-o", "pipefail", "-c", command], env)
                    self.assertEqual((result.returncode, result.stderr), (0, b""), where)
                    self.assertEqual(console_text(result.stdout), "".join(line + "\n" for line in output), where)

    def test_the_parser_finds_the_programs_and_what_they_print(self):
        text = ("```cpp\nint main() {}\n```\nprints\n```\nhi\n```\n"
                "```cpp\nvoid f();\n```\n```cpp\nint main(int, char**) {}\n```\n```sh\nls\n```\n")
        self.assertEqual(programs(text), [(1, "int main() {}\n", "hi\n"), (11, "int main(int, char**) {}\n", None)])
        self.assertEqual(program_name("docs/c-api.md", 2), "docprogram_c_api_2")
        self.assertGreaterEqual(len(programs(read("README.md"))), 1)

    def test_every_program_prints_what_its_page_says(self):
        for page in pages():
            for index, (number, _, shown) in enumerate(programs(read(page))):
                where = "%s line %d" % (page, number)
                with self.subTest(where=where):
                    self.assertIsNotNone(shown, "%s: the program shows no output block after it" % where)
                    program = os.path.join(PROGRAMS_DIR, program_name(page, index))
                    self.assertTrue(os.path.exists(program), "%s: %s was not built" % (where, program))
                    result = run_in_scratch_folder([program, PROGRAM_ARGUMENT])
                    self.assertEqual((result.returncode, result.stderr), (0, b""), where)
                    self.assertEqual(result.stdout.decode("utf-8"), shown, where)


class Links(unittest.TestCase):
    def test_anchors_are_spelt_as_github_spells_them(self):
        cases = [
            ('Links are positions, and "none" looks different per link',
             "links-are-positions-and-none-looks-different-per-link"),
            ("Embedding: the load API", "embedding-the-load-api"),
            ("The JSON document of meshpeek-json", "the-json-document-of-meshpeek-json"),
            ("Quick start (fresh Debian machine)", "quick-start-fresh-debian-machine"),
            ("`WholeScene` and `LoadFile`", "wholescene-and-loadfile"),
        ]
        for heading, anchor in cases:
            self.assertEqual(anchor_of(heading), anchor)
        self.assertEqual(page_anchors("# A\n## A\n```\n# not a heading\n```\n## B b\n"), {"a", "a-1", "b-b"})

    def test_a_broken_link_is_found_and_code_is_not_read_as_links(self):
        text = ("[ok](other.md#there) [gone](missing.md) [no anchor](other.md#nowhere)\n"
                "[here](#top) [web](https://example.org/x) `[code](no.md)`\n"
                "\n    [indented](no.md)\n```\n[fenced](no.md)\n```\n")
        files = {"docs/page.md": "# Top\n", "docs/other.md": "## There\n"}
        found = broken_links("docs/page.md", text, files.__contains__, lambda f: page_anchors(files[f]))
        self.assertEqual(found, [(1, "missing.md"), (1, "other.md#nowhere")])

    def test_every_relative_link_leads_to_a_file_and_heading_of_the_tree(self):
        def exists(file):
            return os.path.exists(os.path.join(ROOT, file))

        def anchors_of(file):
            return page_anchors(read(file)) if file.endswith(".md") else set()

        for page in pages():
            with self.subTest(page=page):
                self.assertEqual(broken_links(page, read(page), exists, anchors_of), [], page)

    def test_every_page_of_docs_is_listed_by_the_readme_and_the_index(self):
        docs = [page for page in pages() if page.startswith("docs/")]
        for listing in ("README.md", "docs/index.md"):
            targets = {os.path.normpath(os.path.join(os.path.dirname(listing), target.partition("#")[0]))
                       for _, target in links(read(listing))}
            missing = [page for page in docs if page not in targets and page != listing]
            self.assertEqual(missing, [], listing)


def main():
    global ROOT, BIN_DIRS, PROGRAMS_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--extract-programs")
    parser.add_argument("--programs")
    parser.add_argument("--bin", action="append")
    args, rest = parser.parse_known_args()
    ROOT = os.path.abspath(args.root)
    if args.extract_programs:
        extract_programs(args.extract_programs)
        return
    if not args.programs or not args.bin:
        parser.error("--programs and --bin are needed to run the tests")
    PROGRAMS_DIR = os.path.abspath(args.programs)
    BIN_DIRS = [os.path.abspath(d) for d in args.bin]
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
