# A vertex listed as an entity survives its model's release while an unlisted edge still
# uses it: it must not keep naming the freed top component (the next commit reads it).
from brepcore import *
m37 = CModel()
u38 = m37.UndoManager()
c39 = m37.GetTopComponent()
f40 = CEntityFactory(m37)
v49 = f40.NewVertex(CVector3D(0, 2, 2))
v50 = f40.NewVertex(CVector3D(1, 0, 2))
e51 = f40.NewEdge(v49, v50, False)
c39.AddEntity(v49)
del m37, u38, c39, f40
m81 = CModel()
u82 = m81.UndoManager()
u82.CommitOperation()

