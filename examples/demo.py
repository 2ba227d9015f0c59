"""A short tour of brepcore as a host sees it."""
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
