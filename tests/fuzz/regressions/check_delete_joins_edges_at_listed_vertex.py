# CheckDelete joining the two edges at a vertex listed as an entity deleted the
# vertex but left it listed; the check at commit then read it.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
f7 = CEntityFactory(m1)
v27 = f7.NewVertex(CVector3D(3, 3, 0))
v30 = f7.NewVertex(CVector3D(1, 3, 0))
e31 = f7.NewEdge(v27, v30, False)
eu32 = f7.NewEdgeUse(e31, False)
v44 = f4.NewVertex(CVector3D(2.5, 3, 0))
e45 = e31.SplitByVertex(v44)
c3.AddEntity(v44)
v44.CheckDelete(c3, True)
u2.CommitOperation()
