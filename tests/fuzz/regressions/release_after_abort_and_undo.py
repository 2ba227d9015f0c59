# After an aborted operation and an undo, releasing the model frees a shared vertex once, after all its edges.
from brepcore import *
m = CModel(); m.Activate(); m.EnableUndo(); u = m.UndoManager(); c = m.GetTopComponent(); f = CEntityFactory(m)
shared = f.NewVertex(CVector3D(1, 1, 0)); f.NewEdge(f.NewVertex(CVector3D(2, 1, 0)), shared, False)
u.StartOperation("a")
f.NewEdge(f.NewVertex(CVector3D(1, 2, 0)), shared, False)
u.StartOperation("b")
f.NewEdge(f.NewVertex(CVector3D(0, 1, 0)), shared, False)
c.BatchAdd(f)
u.AbortOperation()
u.Undo()
m.Release()
