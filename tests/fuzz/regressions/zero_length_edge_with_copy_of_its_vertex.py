# A copy of a vertex cannot join a component; deleting the zero-length edge
# that the vertex lists, then committing, reads nothing freed.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v6 = f4.NewVertex(CVector3D(1, 0, 0))
e7 = f4.NewEdge(v6, v6, False)
x8 = v6.MakeCopy()
try:
    c3.AddEntity(x8)
    raise AssertionError("not refused")
except ValueError:
    pass
e7.DeleteByUndoManager()
u2.CommitOperation()
