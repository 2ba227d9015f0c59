# An edge that an undo record's snapshot of its vertex still lists cannot be
# destroyed outside the history: undo would put freed memory back into the
# vertex's edge list.
from brepcore import *
m = CModel()
m.Activate()
m.EnableUndo()
u = m.UndoManager()
a = CVertex.Load(CVector3D(0, 0, 0))
b = CVertex.Load(CVector3D(1, 0, 0))
d = CVertex.Load(CVector3D(2, 0, 0))
CEdge.Load(False, a, b, False, False)
e = CEdge.Load(False, b, d, False, False)
u.StartOperation("move")
b.SetPosition(CVector3D(1, 1, 0))
u.CommitOperation()
m.DisableUndo()
try:
    e.FastDelete()
except RuntimeError:
    pass
m.EnableUndo()
u.Undo()
for i in range(b.GetEdgeCount()):
    b.GetEdgeByIndex(i).GetStartVertex()
