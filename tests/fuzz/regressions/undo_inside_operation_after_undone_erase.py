# Undo called while an operation is open, twice: first inside the operation
# that erased an edge, then inside the next one.
from brepcore import *
m = CModel()
m.Activate()
m.EnableUndo()
u = m.UndoManager()
f = CEntityFactory(m)
u.StartOperation("draw")
e = f.NewEdge(f.NewVertex(CVector3D(-1, 0, 0)), f.NewVertex(CVector3D(0, -1, 0)), False)
u.CommitOperation()
u.StartOperation("erase")
e.DeleteByUndoManager()
u.Undo()
u.StartOperation("next")
u.Undo()
