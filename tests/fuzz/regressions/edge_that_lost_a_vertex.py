# Point tests on an edge whose vertex was deleted answer instead of reading null.
from brepcore import *
m = CModel(); f = CEntityFactory(m)
a = f.NewVertex(CVector3D(2, 0, 1)); b = f.NewVertex(CVector3D(2, 1, 1)); e = f.NewEdge(b, a, False)
a.DeleteByUndoManager()
v = f.NewVertex(CVector3D(1, 3, 0)); e2 = f.NewEdge(f.NewVertex(CVector3D(2, 3, 0)), v, False)
f.NewFace().IsEdgeOnFace(v, e, e2, f.NewVertex(CVector3D(2, 2, 0)))
for call in (e.IsPointOn, e.TestWithPoint, e.ComputeNearestToPoint):
    try:
        call(CVector3D())
    except ValueError:
        pass
