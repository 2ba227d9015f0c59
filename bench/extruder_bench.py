"""Push/pull of a regular polygon with k edges, drawn apart from the rest of
a model that is empty or holds the N x N grid (N = 1000: a million faces).
Each drag runs in its own undo operation: `begin` (a copy with k side faces),
20 pushes, `finish` (the merge of the moved face), the commit. A first drag
in each model, untimed, builds the component's spatial index.

    PYTHONPATH=build/python python3.8 bench/extruder_bench.py [N] [k ...]
"""
import gc
import math
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import core  # noqa: E402
import face_extruder  # noqa: E402
from archive_bench import build_grid  # noqa: E402
from core import CVector3D  # noqa: E402


def polygon(model, k, centre):
    factory = core.CEntityFactory(model)
    vs = [factory.NewVertex(CVector3D(centre + 10 * math.cos(2 * math.pi * i / k), 10 * math.sin(2 * math.pi * i / k),
                                      0)) for i in range(k)]
    loop = factory.NewLoop()
    for i in range(k):
        loop.AddEdgeUseToTail(factory.NewEdgeUse(factory.NewEdge(vs[i], vs[(i + 1) % k], False), False))
    face = factory.NewFace()
    face.AddLoop(loop)
    face.UpdatePlane()
    model.GetTopComponent().BatchAdd(factory)
    return face


def drag(model, k, centre):
    undo = model.UndoManager()
    undo.StartOperation("polygon")
    face = polygon(model, k, centre)
    undo.CommitOperation()
    gc.collect()
    undo.StartOperation("push/pull")
    extruder = face_extruder.FaceExtruder()
    t0 = time.perf_counter()
    extruder.begin(face, model)
    t1 = time.perf_counter()
    pushes = []
    for _ in range(20):
        s = time.perf_counter()
        extruder.push(CVector3D(0, 0, 0.1))
        pushes.append(time.perf_counter() - s)
    t2 = time.perf_counter()
    extruder.finish()
    t3 = time.perf_counter()
    undo.CommitOperation()
    t4 = time.perf_counter()
    assert not model.HasError()
    return t1 - t0, statistics.median(pushes), t3 - t2, t4 - t3


def main():
    args = [int(a) for a in sys.argv[1:]]
    n = args[0] if args else 1000
    ks = args[1:] or [4, 100, 1000, 9999]  # a loop holds fewer than 10 000 edges
    print("| model faces | k | begin | begin per edge | push per vertex | finish | commit |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for size in sorted({0, n}):
        model = build_grid(size) if size else core.CModel()
        model.Activate()
        model.EnableUndo()
        # The first merge in a model builds the component's spatial index
        # (once, in proportion to the model): a warm-up drag takes it.
        drag(model, 4, 100.0 + size)
        for j, k in enumerate(ks):
            begin, push, finish, commit = drag(model, k, -100.0 - 30 * j)
            print("| %d | %d | %.2f ms | %.1f µs | %.2f µs | %.2f ms | %.2f ms |"
                  % (size * size, k, begin * 1e3, begin / k * 1e6, push / k * 1e6, finish * 1e3, commit * 1e3))
            sys.stdout.flush()
        model.Deactivate()
        del model


if __name__ == "__main__":
    main()
