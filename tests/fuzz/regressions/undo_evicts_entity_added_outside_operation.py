# An edge listed again outside any operation leaves the component when undo deletes it; release frees it once.
from brepcore import *
m = CModel(); m.Activate(); m.EnableUndo(); u = m.UndoManager(); c = m.GetTopComponent(); f = CEntityFactory(m)
v9 = f.NewVertex(CVector3D(1, 3, 0)); v10 = f.NewVertex(CVector3D(0, 3, 0)); f.NewEdge(v9, v10, False); c.BatchAdd(f)
u.StartOperation("op")
e = f.NewEdge(f.NewVertex(CVector3D(2, 3, 0)), v9, False)
c.BatchAdd(f)
u.CommitOperation()
c.AddEntity(e)
u.Undo()
m.Release()
