"""Saving and loading model files: the N x N grid of unit squares (shared
vertices and edges, one face per square, a material on every face) with a
small definition placed by instances. Saving and loading are timed side by
side with building the same model through the entity factory from Python.
The "pickler" column saves the same model through pickle.dump over the
module's reducers (the road the writer gives way to when a reducer is
replaced in copyreg, as here); both files must be the same bytes.

    PYTHONPATH=build/python python3.8 bench/archive_bench.py [N ...]
"""
import copyreg
import filecmp
import gc
import os
import sys
import tempfile
import time

import core
import model_archive
from core import CMatrix, CVector3D


def build_grid(n):
    """The grid model, built as a host script would; returns the model."""
    model = core.CModel()
    material = core.CMaterial.Load("paint", CVector3D(0.8, 0.2, 0.2), False, 1.0, None)
    model.addMaterial(material)
    factory = core.CEntityFactory(model)
    new_vertex, new_edge, new_use = factory.NewVertex, factory.NewEdge, factory.NewEdgeUse
    vertices = [[new_vertex(CVector3D(i, j, 0)) for j in range(n + 1)] for i in range(n + 1)]
    # Edge along x from (i, j), and along y from (i, j).
    along_x = [[new_edge(vertices[i][j], vertices[i + 1][j], False) for j in range(n + 1)] for i in range(n)]
    along_y = [[new_edge(vertices[i][j], vertices[i][j + 1], False) for j in range(n)] for i in range(n + 1)]
    for i in range(n):
        for j in range(n):
            loop = factory.NewLoop()
            loop.AddEdgeUseToTail(new_use(along_x[i][j], False))
            loop.AddEdgeUseToTail(new_use(along_y[i + 1][j], False))
            loop.AddEdgeUseToTail(new_use(along_x[i][j + 1], True))
            loop.AddEdgeUseToTail(new_use(along_y[i][j], True))
            face = factory.NewFace()
            face.AddLoop(loop)
            face.UpdatePlane()
            face.SetMaterial(material)
    top = model.GetTopComponent()
    top.BatchAdd(factory)

    # A definition (one square at height 1) placed by four instances.
    part = core.CComponentDefinition.Load("part", "", "", [], {}, False)
    part_factory = core.CEntityFactory(model)
    corners = [part_factory.NewVertex(CVector3D(x, y, 1)) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
    loop = part_factory.NewLoop()
    for k in range(4):
        loop.AddEdgeUseToTail(part_factory.NewEdgeUse(part_factory.NewEdge(corners[k], corners[(k + 1) % 4], False),
                                                      False))
    face = part_factory.NewFace()
    face.AddLoop(loop)
    face.UpdatePlane()
    part.BatchAdd(part_factory)
    model.addDefinition(part)
    for k in range(4):
        placement = CMatrix()
        placement.SetRow(3, CVector3D(k * 2, 0, 0))
        top.AddEntity(core.CComponentInstance.Load(False, "part %d" % k, placement, material, part, False, False))
    return model


def save_through_pickler(model, path):
    """save_kelvo_model with a reducer replaced (by one that calls it), so the
    stream is written by pickle.dump over the module's reducers."""
    original = copyreg.dispatch_table[core.CGuideLine]
    copyreg.pickle(core.CGuideLine, lambda g: original(g))
    try:
        model_archive.save_kelvo_model(model, path)
    finally:
        copyreg.pickle(core.CGuideLine, original)


def timed(fn):
    gc.collect()
    start = time.perf_counter()
    result = fn()
    return result, time.perf_counter() - start


def main(sizes):
    model_archive.reg_version1()
    print("| N | faces | factory build | save | pickler | load | save/build | load/build | file size |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "grid.kmod")
        pickled = os.path.join(folder, "pickled.kmod")
        for n in sizes:
            faces = n * n
            model, build = timed(lambda: build_grid(n))
            _, save = timed(lambda: model_archive.save_kelvo_model(model, path))
            size = os.path.getsize(path)
            _, pickler = timed(lambda: save_through_pickler(model, pickled))
            assert filecmp.cmp(path, pickled, shallow=False), "the two roads wrote different files"
            os.remove(pickled)
            loaded = core.CModel()
            _, load = timed(lambda: model_archive.load_kelvo_model(loaded, path))
            assert loaded.GetTopComponent().getNumEntities() == model.GetTopComponent().getNumEntities()
            us = 1e6 / faces
            print("| %d | %d | %.1f µs | %.1f µs | %.1f µs | %.1f µs | %.2f | %.2f | %.0f bytes |"
                  % (n, faces, build * us, save * us, pickler * us, load * us, save / build, load / build,
                     size / faces))
            sys.stdout.flush()
            del model, loaded  # dropped models release their contents silently


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [100, 300, 1000])
