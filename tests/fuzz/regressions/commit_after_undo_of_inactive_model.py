# Committing an empty operation after undoing a batch, in a model that was
# never activated.
from brepcore import *
m = CModel()
u = m.UndoManager()
top = m.GetTopComponent()
f = CEntityFactory(m)
u.StartOperation("a")
f.NewEdge(f.NewVertex(CVector3D(0, 0, 0)), f.NewVertex(CVector3D(1, 0, 0)), False)
top.BatchAdd(f)
u.CommitOperation()
u.Undo()
u.StartOperation("b")
u.CommitOperation()
