# An edge loaded (unrecorded) onto a vertex inside an operation stays known to the vertex after undo.
from brepcore import *
m = CModel(); m.Activate(); m.EnableUndo(); u = m.UndoManager(); c = m.GetTopComponent(); f = CEntityFactory(m)
a = f.NewVertex(CVector3D(3, 1, 1)); b = f.NewVertex(CVector3D(2, 3, 2)); v = f.NewVertex(CVector3D(3, 3, 2))
e = f.NewEdge(b, v, False); c.AddEntity(e)
u.StartOperation("erase")
e.DeleteByUndoManager()
loaded = CEdge.Load(True, v, a, False, True)
u.Undo()
assert v.HasEdge(loaded)
m.Release()
loaded.DeleteByUndoManager()
