"""A short tour of brepcore as a host sees it."""
import ctypes
import math

import brepcore
from brepcore import CArc3d, CBoundingBox, CMatrix, CPlane, CStraightLine, CVector3D

print(brepcore.__doc__)

# Points closer than the kernel's tolerance are the same point.
a = CVector3D(1, 2, 3)
print("a =", a, "| a is a + (0.0005, 0, 0):", a.IsEqul(a + CVector3D(0.0005, 0, 0)))

# A placement: rotate a quarter turn about Z, then move and scale.
m = CMatrix()
m.RotateZ(90)
m.SetRow(3, CVector3D(10, 0, 0))
m.scale = 2
m.TestMatrix()
p = m.Transform(CVector3D(1, 0, 0))
print("placed (1, 0, 0) ->", p, "| and back ->", m.Inverted().Transform(p))

# The box of a unit cube, placed.
box = CBoundingBox()
box.Extend(CVector3D(0, 0, 0))
box.Extend(CVector3D(1, 1, 1))
print("unit cube contains (1.0009, .5, .5):", box.IsPointIn(CVector3D(1.0009, 0.5, 0.5)))

# Clip an edge against the ground plane: the caller's point moves.
p0, p1 = CVector3D(0, 0, -1), CVector3D(0, 0, 1)
print("clip:", CPlane().ClipEdge(p0, p1), "p0 now", p0)

# Where a ray from the camera meets a plane.
ray = CStraightLine(CVector3D(0, 0, 10), CVector3D(0, 0, -1))
print("ray hits z=2 at t =", CPlane(0, 0, 1, -2).IntersectWithLine(ray))

arc = CArc3d(CVector3D(), CVector3D(1, 0, 0), CVector3D(0, 0, 1), 0.0, math.pi)
print("angle of (0, -1) on the arc: %.4f rad" % arc.ComputePointAngle(CVector3D(0, -1, 0)))

# A closed box in an undoable operation of a model. Corner k of the unit cube
# sits at (k & 1, k >> 1 & 1, k >> 2 & 1); each side lists its corners
# counter-clockwise seen from outside, so its normal points outwards.
SIDES = {"bottom": (0, 2, 3, 1), "top": (4, 5, 7, 6), "front": (0, 1, 5, 4),
         "back": (2, 6, 7, 3), "left": (0, 4, 6, 2), "right": (1, 3, 7, 5)}

model = brepcore.CModel()
model.Activate()
model.EnableUndo()
undo = model.UndoManager()
undo.StartOperation("box")
factory = brepcore.CEntityFactory(model)
corners = [factory.NewVertex(CVector3D(k & 1, k >> 1 & 1, k >> 2 & 1)) for k in range(8)]
edges = {}  # one edge per pair of neighbouring corners, shared by the two sides that meet there
faces = {}
for name, ring in SIDES.items():
    loop = factory.NewLoop()
    for start, end in zip(ring, ring[1:] + ring[:1]):
        key = (min(start, end), max(start, end))
        if key not in edges:
            edges[key] = factory.NewEdge(corners[key[0]], corners[key[1]], False)
        # The edge runs from the lower corner number: the side passes it backwards otherwise.
        loop.AddEdgeUseToTail(factory.NewEdgeUse(edges[key], start > end))
    face = factory.NewFace()
    face.AddLoop(loop)
    face.UpdatePlane()
    faces[name] = face
top = model.GetTopComponent()
top.BatchAdd(factory)
undo.CommitOperation()

print("box: %d vertices, %d edges, %d faces" % (len(corners), len(edges), len(faces)))
for name, face in faces.items():
    print("  %-6s face, normal %s" % (name, face.GetPlane().GetNormal()))
report = model.GetLastError()
print("validity after commit: HasError =", model.HasError(), "| error =", report.error,
      "| report =", repr(report.GetErrorMessage()))

undo.Undo()
print("after undo: the top component holds", top.getNumEntities(), "entities")
undo.Redo()
print("after redo: the top component holds", top.getNumEntities(), "entities")

# Release deletes the model's entities; the kernel reports each step with C stdio.
print("releasing the model", flush=True)
model.Release()
ctypes.CDLL(None).fflush(None)
model.Deactivate()
