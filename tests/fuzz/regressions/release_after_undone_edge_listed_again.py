# An edge whose creation was undone, listed in the top component again, is
# released once.
from brepcore import *
m1 = CModel()
m1.Activate()
m1.EnableUndo()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v12 = f4.NewVertex(CVector3D(2, 1, 0))
v13 = f4.NewVertex(CVector3D(1, 2, 0))
e17 = f4.NewEdge(v12, v13, False)
v28 = f4.NewVertex(CVector3D(1, 0, 0))
c3.BatchAdd(f4)
u2.StartOperation("op57")
e69 = f4.NewEdge(v12, v28, False)
u2.Undo()
c3.AddEntity(e69)
m1.Release()
