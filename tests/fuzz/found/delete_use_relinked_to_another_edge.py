# Hostile mode. An edge use linked to another edge with LinkEdge, then deleted
# inside an operation: an edge still reaches the freed use, and the validity
# check of the next StartOperation reads it.
# ASan: heap-use-after-free in IsOfClass (entities/validity.cpp:215) from
# CheckEdge (entities/validity.cpp:399); freed in the binding's
# DeleteByUndoManager (binding/entities_base.cpp:30).
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v10 = f4.NewVertex(CVector3D(0, 0, 0))
v13 = f4.NewVertex(CVector3D(0, 0, 1))
e21 = f4.NewEdge(v13, v10, False)
v29 = f4.NewVertex(CVector3D(2, 1, 1))
v30 = f4.NewVertex(CVector3D(2, 2, 1))
lp32 = f4.NewLoop()
e35 = f4.NewEdge(v29, v30, False)
eu36 = f4.NewEdgeUse(e35, False)
lp32.AddEdgeUseToTail(eu36)
c3.BatchAdd(f4)
eu46 = eu36.Next()
u2.StartOperation("x")
eu46.LinkEdge(e21)
eu46.DeleteByUndoManager()
u2.StartOperation("op51")
