# The top component deleted inside an operation keeps what it lists when the
# model is dropped.
from brepcore import *
m1 = CModel()
m1.Activate()
m1.EnableUndo()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
c5 = m1.GetActiveComponent()
u2.StartOperation("op6")
c5.DeleteByUndoManager()
v41 = f4.NewVertex(CVector3D(3, 3, 0))
v42 = f4.NewVertex(CVector3D(2, 3, 0))
e48 = f4.NewEdge(v41, v42, False)
c3.BatchAdd(f4)
u2.StartOperation("op100")
e48.DeleteByUndoManager()
u2.CommitOperation()
