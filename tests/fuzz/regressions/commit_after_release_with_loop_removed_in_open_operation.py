# A loop taken out of a loaded face inside an operation still open when the
# model is released: the release discards that operation with the history, so
# the loop and its uses (deleted by it) go before the edges they name, and a
# new undo manager of the released model commits without reading freed edges.
from brepcore import *

m1 = CModel()
m1.Activate()
m1.EnableUndo()
u4 = m1.UndoManager()
c6 = m1.GetTopComponent()
v41 = CVertex.Load(CVector3D(0.0, 0.0, 0.0))
v42 = CVertex.Load(CVector3D(2.0, 0.0, 0.0))
v43 = CVertex.Load(CVector3D(0.0, 2.0, 0.0))
e44 = CEdge.Load(False, v41, v42, False, False)
e45 = CEdge.Load(False, v42, v43, False, False)
e46 = CEdge.Load(False, v43, v41, False, False)
eu47 = CEdgeUse.Load(e44, False)
eu48 = CEdgeUse.Load(e45, False)
eu49 = CEdgeUse.Load(e46, False)
lp50 = CLoop.Load(True, True, [eu47, eu48, eu49])
fc51 = CFace.Load(False, CPlane(), [lp50], None, None)
c6.AddEntity(e44)
c6.AddEntity(e46)
f120 = CEntityFactory(m1)
f120.NewVertex(CVector3D(1.0, 2.0, 0.0))
f120.NewEdgeUse(e44, True)
u4.StartOperation("move")
fc51.RemoveLoop(lp50)
m1.Release()
# New entities take the freed slots.
v175 = CVertex.Load(CVector3D(0.0, 0.0, 0.0))
v176 = CVertex.Load(CVector3D(2.0, 0.0, 0.0))
v177 = CVertex.Load(CVector3D(0.0, 2.0, 0.0))
CEdge.Load(False, v177, v175, False, False)
u226 = CUndoManager(m1)
u226.CommitOperation()
