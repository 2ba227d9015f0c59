# A use of one model's face deleted through another model's operation: the
# deletion is refused (that history would hold links into the first model,
# which may free them), and dropping both models stays clean.
from brepcore import *
m71 = CModel()
c73 = m71.GetTopComponent()
f74 = CEntityFactory(m71)
v103 = f74.NewVertex(CVector3D(3, 0, 0))
v104 = f74.NewVertex(CVector3D(3, 0, 1))
v105 = f74.NewVertex(CVector3D(2, 0, 1))
lp106 = f74.NewLoop()
e109 = f74.NewEdge(v103, v104, False)
eu110 = f74.NewEdgeUse(e109, False)
lp106.AddEdgeUseToTail(eu110)
e111 = f74.NewEdge(v104, v105, False)
eu112 = f74.NewEdgeUse(e111, False)
lp106.AddEdgeUseToTail(eu112)
fc115 = f74.NewFace()
fc115.AddLoop(lp106)
c73.BatchAdd(f74)
m117 = CModel()
m117.Activate()
m117.EnableUndo()
u118 = m117.UndoManager()
u118.StartOperation("op125")
try:
    eu112.DeleteByUndoManager()
    raise SystemExit("deleting another model's use was not refused")
except ValueError:
    pass
u118.StartOperation("op126")
