# A face of one model deleted through the undo manager while another model is
# active and recording: the other model's history would keep the deletion,
# and when the models go, discarding that history would read a freed edge.
# The deletion is refused.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f15 = CEntityFactory(m1)
v18 = f15.NewVertex(CVector3D(14, 0, 0))
v21 = f15.NewVertex(CVector3D(14, 4, 0))
e22 = f15.NewEdge(v18, v21, False)
eu23 = f15.NewEdgeUse(e22, False)
lp30 = f15.NewLoop()
eu39 = f15.NewEdgeUse(e22, True)
lp30.AddEdgeUseToTail(eu39)
fc40 = f15.NewFace()
fc40.AddLoop(lp30)
c3.AddEntity(e22)
m78 = CModel()
m78.Activate()
m78.EnableUndo()
u79 = m78.UndoManager()
u79.StartOperation("op82")
try:
    fc40.DeleteByUndoManager()
    raise SystemExit("deleting another model's face was not refused")
except ValueError:
    pass
u79.StartOperation("op108")
