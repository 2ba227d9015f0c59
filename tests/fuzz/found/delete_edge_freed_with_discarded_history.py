# Valid mode. A second operation started inside the first, both undone, then a
# new operation: discarding the redo history frees an edge whose wrapper the
# script holds and which is not retired, so DeleteByUndoManager reads freed memory.
# ASan: heap-use-after-free in CEdge::DeleteByUndoManager (entities/edge.cpp:73);
# freed in DestroyUnreferenced (model/undo_manager.cpp:44).
from brepcore import *
m1 = CModel()
m1.Activate()
m1.EnableUndo()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
u2.StartOperation("op19")
v20 = f4.NewVertex(CVector3D(0, 0, 0))
v21 = f4.NewVertex(CVector3D(1, 0, 0))
v22 = f4.NewVertex(CVector3D(1, 1, 0))
e25 = f4.NewEdge(v20, v21, False)
u2.StartOperation("op38")
v39 = f4.NewVertex(CVector3D(0, 1, 0))
e44 = f4.NewEdge(v22, v39, False)
e46 = f4.NewEdge(v39, v20, False)
u2.CommitOperation()
c3.BatchAdd(f4)
u2.Undo()
u2.Undo()
u2.StartOperation("op66")
e46.DeleteByUndoManager()
