# Hostile mode (a zero-length edge). Deleting the only vertex of an edge that
# starts and ends at it destroys the vertex at once, although the factory still
# lists it; the next BatchAdd reads it.
# ASan: heap-use-after-free in IndexedList<CVertex, 1>::contains
# (model/entity_list.h:112) from CComponent::BatchAdd; freed in the binding's
# DeleteByUndoManager (binding/entities_base.cpp:30).
# Runs to the end in the normal build: only the sanitizer build reports it.
from brepcore import *
m1 = CModel()
u2 = CUndoManager(m1)
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v63 = f4.NewVertex(CVector3D(1, 3, 0))
e64 = f4.NewEdge(v63, v63, False)
c3.BatchAdd(f4)
u2.CommitOperation()
v63.DeleteByUndoManager()
c3.BatchAdd(f4)
