# Valid mode. Undoing twice across a nested operation, then starting a new
# one: discarding the redo history frees a vertex the factory still lists, and
# the next BatchAdd reads it.
# ASan: heap-use-after-free in IndexedList<CVertex, 1>::contains
# (model/entity_list.h:112) from CComponent::AddVertex < CComponent::BatchAdd;
# freed in DestroyUnreferenced (model/undo_manager.cpp:44).
from brepcore import *
m1 = CModel()
m1.Activate()
m1.EnableUndo()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
u2.StartOperation("op8")
v85 = f4.NewVertex(CVector3D(2, 1, 1))
u2.StartOperation("op107")
v85.SetPosition(CVector3D(1, 3, 0))
u2.CommitOperation()
v108 = f4.NewVertex(CVector3D(3, 0, 1))
e115 = f4.NewEdge(v85, v108, False)
u2.Undo()
u2.Undo()
u2.StartOperation("op121")
c3.BatchAdd(f4)
u2.CommitOperation()
