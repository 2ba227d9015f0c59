"""Saves a box to a model file, loads the file into a new model, and shows
that the two agree: the same vertices, edges, faces and material.

model_archive takes the kernel's classes from the host's module "core", or
from brepcore when there is none (as in a plain installation); a
brepcore.CModel is accepted either way."""
import os
import tempfile

import brepcore
import model_archive
from brepcore import CVector3D

# Corner k of the unit cube sits at (k & 1, k >> 1 & 1, k >> 2 & 1); each side
# lists its corners counter-clockwise seen from outside.
SIDES = ((0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5))


def build_box():
    model = brepcore.CModel()
    paint = brepcore.CMaterial.Load("paint", CVector3D(0.8, 0.3, 0.1), False, 1.0, None)
    model.addMaterial(paint)
    factory = brepcore.CEntityFactory(model)
    corners = [factory.NewVertex(CVector3D(k & 1, k >> 1 & 1, k >> 2 & 1)) for k in range(8)]
    edges = {}
    for ring in SIDES:
        loop = factory.NewLoop()
        for start, end in zip(ring, ring[1:] + ring[:1]):
            key = (min(start, end), max(start, end))
            if key not in edges:
                edges[key] = factory.NewEdge(corners[key[0]], corners[key[1]], False)
            loop.AddEdgeUseToTail(factory.NewEdgeUse(edges[key], start > end))
        face = factory.NewFace()
        face.AddLoop(loop)
        face.UpdatePlane()
        face.SetMaterial(paint)
    model.GetTopComponent().BatchAdd(factory)
    return model


def describe(model):
    """Vertices, edges (by corner positions) and faces (by normal and corners) of the top component."""
    def point(v):
        return tuple(round(c, 6) for c in (v.p.x, v.p.y, v.p.z))

    top = list(model.GetTopComponent().EnumEntities())
    edges = sorted(tuple(sorted((point(e.GetStartVertex()), point(e.GetEndVertex()))))
                   for e in top if type(e) is brepcore.CEdge)
    faces = []
    for f in (e for e in top if type(e) is brepcore.CFace):
        n = f.GetPlane().GetNormal()
        faces.append(((round(n.x, 6), round(n.y, 6), round(n.z, 6)),
                      sorted(point(v) for v in f.EnumVertices()), f.GetMaterial().name))
    vertices = {p for edge in edges for p in edge}
    return len(vertices), edges, sorted(faces)


original = build_box()
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "box.kmod")
    model_archive.save_kelvo_model(original, path)
    print("saved the box: %d bytes" % os.path.getsize(path))
    copy = brepcore.CModel()
    model_archive.load_kelvo_model(copy, path)

a, b = describe(original), describe(copy)
print("original: %d vertices, %d edges, %d faces" % (a[0], len(a[1]), len(a[2])))
print("loaded:   %d vertices, %d edges, %d faces, material %r"
      % (b[0], len(b[1]), len(b[2]), copy.getMaterial(0).name))
print("the two agree:", a == b)
copy.TestModelValidity()
print("loaded model valid:", not copy.HasError())
