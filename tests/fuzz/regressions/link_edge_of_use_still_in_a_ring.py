# LinkEdge of a use that still runs along another edge is refused: the first
# ring would keep pointing at the use once it is deleted.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v10 = f4.NewVertex(CVector3D(0, 0, 0))
v13 = f4.NewVertex(CVector3D(0, 0, 1))
e21 = f4.NewEdge(v13, v10, False)
v29 = f4.NewVertex(CVector3D(2, 1, 1))
v30 = f4.NewVertex(CVector3D(2, 2, 1))
lp32 = f4.NewLoop()
e35 = f4.NewEdge(v29, v30, False)
eu36 = f4.NewEdgeUse(e35, False)
lp32.AddEdgeUseToTail(eu36)
c3.BatchAdd(f4)
eu46 = eu36.Next()
u2.StartOperation("x")
try:
    eu46.LinkEdge(e21)
    raise AssertionError("not refused")
except ValueError:
    pass
eu46.DeleteByUndoManager()
u2.StartOperation("op51")
