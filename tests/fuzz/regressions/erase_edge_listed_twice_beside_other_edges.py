# Erasing an edge that the top component lists twice (one factory batched
# twice) while its start vertex keeps other edges: a freed entity stays in
# the component's list, and the next commit check reads it.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v7 = f4.NewVertex(CVector3D(10, 0, 0))
v8 = f4.NewVertex(CVector3D(14, 0, 0))
e9 = f4.NewEdge(v7, v8, False)
v11 = f4.NewVertex(CVector3D(14, 4, 0))
e12 = f4.NewEdge(v8, v11, False)
v21 = f4.NewVertex(CVector3D(18, 0, 0))
e22 = f4.NewEdge(v8, v21, False)
eu23 = f4.NewEdgeUse(e22, False)
c3.BatchAdd(f4)
c3.BatchAdd(f4)
u2.CommitOperation()
e12.Erase(c3)
u2.CommitOperation()
