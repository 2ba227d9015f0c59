"""Saves one grid model many times, for profiling the save alone: builds the
N x N grid of archive_bench.py once, then saves it REPEAT times and prints
the time per face.

    PYTHONPATH=build/python perf record -F 999 -g python3.8 bench/archive_save_loop.py [N [REPEAT]]
    perf report --no-children --sort dso,symbol
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import archive_bench  # noqa: E402
import model_archive  # noqa: E402


def main(n=200, repeat=12):
    model_archive.reg_version1()
    model = archive_bench.build_grid(n)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "grid.kmod")
        start = time.perf_counter()
        for _ in range(repeat):
            model_archive.save_kelvo_model(model, path)
        elapsed = time.perf_counter() - start
    print("%d saves of %d faces: %.1f µs a face" % (repeat, n * n, elapsed / repeat / (n * n) * 1e6))


if __name__ == "__main__":
    main(*[int(a) for a in sys.argv[1:3]])
