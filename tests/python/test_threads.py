"""Loads on 8 threads at once (the GIL is released during each) give the
same scenes, warnings and logs as one after another."""
from concurrent.futures import ThreadPoolExecutor

import meshpeek
from conftest import REAL_FILES, SAMPLES

FILES = SAMPLES + REAL_FILES


def outcome(source, log=True):
    blocks = []
    try:
        scene = meshpeek.load(source, log=blocks.append if log else None)
    except meshpeek.LoadError as error:
        return ("error", error.code)
    return (scene.to_dict(full=True, source="x"), scene.warnings, b"".join(blocks))


def test_eight_threads_load_the_same_scenes():
    data = {p: p.read_bytes() for p in FILES}
    # Whole files, cut ones (damaged) and bytes, each several times, in an interleaved order.
    sources = []
    for p in FILES:
        sources += [p, data[p], data[p][: len(data[p]) * 2 // 3]]
    expected = [outcome(s) for s in sources]
    jobs = sources * 4
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(outcome, jobs))
    for i, result in enumerate(results):
        assert result == expected[i % len(sources)], i
