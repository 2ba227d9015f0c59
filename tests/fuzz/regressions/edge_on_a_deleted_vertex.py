# Nothing new links to a vertex that the undo history holds as deleted.
from brepcore import *
m = CModel(); m.Activate(); m.EnableUndo(); u = m.UndoManager(); c = m.GetTopComponent(); f = CEntityFactory(m)
u.StartOperation("draw")
a = f.NewVertex(CVector3D(2, 0, 1)); b = f.NewVertex(CVector3D(1, 0, 1)); f.NewEdge(a, b, False)
u.StartOperation("erase")
b.DeleteByUndoManager()
u.CommitOperation()
try:
    f.NewEdge(b, f.NewVertex(CVector3D(1, 1, 0)), False)
except ValueError:
    pass
else:
    raise SystemExit("not refused")
u.Undo(); u.Undo()
u.StartOperation("next")
c.BatchAdd(f)
u.CommitOperation()
