# Batch-adding the factory's entities again in a new operation, after the
# operation that first added them was undone.
from brepcore import *
m = CModel()
m.Activate()
m.EnableUndo()
u = m.UndoManager()
top = m.GetTopComponent()
f = CEntityFactory(m)
u.StartOperation("a")
f.NewEdge(f.NewVertex(CVector3D(0, 0, 0)), f.NewVertex(CVector3D(1, 0, 0)), False)
top.BatchAdd(f)
u.CommitOperation()
u.Undo()
u.StartOperation("b")
top.BatchAdd(f)
