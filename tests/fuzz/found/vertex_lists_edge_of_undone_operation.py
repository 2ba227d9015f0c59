# Hostile mode. CVertex.AddEdge lists an edge of the next operation at a vertex
# that is not its end; undoing that operation frees the edge, which the vertex
# still lists, and the validity check at the next commit reads it.
# ASan: heap-use-after-free in CheckVertex (entities/validity.cpp:330) from
# CheckAny; freed in DestroyUnreferenced (model/undo_manager.cpp:44). SetCurve
# with a curve of an undone operation fails the same way (CheckEdge,
# entities/validity.cpp:387).
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v30 = f4.NewVertex(CVector3D(2, 0, 0))
v33 = f4.NewVertex(CVector3D(2, 1, 0))
e41 = f4.NewEdge(v33, v30, False)
c3.BatchAdd(f4)
u2.StartOperation("op44")
v94 = f4.NewVertex(CVector3D(2.25, 2.75, 1))
v95 = f4.NewVertex(CVector3D(2.75, 2.75, 1))
e100 = f4.NewEdge(v94, v95, False)
u2.CommitOperation()
v30.AddEdge(e100, True)
u2.Undo()
u2.StartOperation("op116")
u2.CommitOperation()
