# Erasing an edge whose two uses belong to no loop frees the edge while the
# uses still name it; the check at the next StartOperation reads it.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v52 = f4.NewVertex(CVector3D(24, 0, 0))
v55 = f4.NewVertex(CVector3D(24, 4, 0))
e56 = f4.NewEdge(v52, v55, False)
eu57 = f4.NewEdgeUse(e56, False)
eu73 = f4.NewEdgeUse(e56, True)
c3.BatchAdd(f4)
e56.Erase(c3)
v151 = f4.NewVertex(CVector3D(3, 1, 0))
v152 = f4.NewVertex(CVector3D(2, 1, 0))
e157 = f4.NewEdge(v151, v152, False)
u2.StartOperation("op162")
u2.StartOperation("op171")
