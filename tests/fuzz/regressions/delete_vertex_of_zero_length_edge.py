# Deleting the only vertex of an edge that starts and ends at it disconnects
# both ends, so the edge does not keep the freed vertex.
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
