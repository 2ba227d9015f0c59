# Dropping every other reference to a model while a face of it is still held
# from Python: checking the face reads nothing freed (the face answers, or
# raises ReferenceError once the model and its contents are gone).
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v16 = f4.NewVertex(CVector3D(0, 2, 0))
v17 = f4.NewVertex(CVector3D(1, 2, 0))
v18 = f4.NewVertex(CVector3D(1, 3, 0))
v19 = f4.NewVertex(CVector3D(0, 3, 0))
lp20 = f4.NewLoop()
e23 = f4.NewEdge(v17, v18, False)
eu24 = f4.NewEdgeUse(e23, False)
lp20.AddEdgeUseToTail(eu24)
e25 = f4.NewEdge(v18, v19, False)
eu26 = f4.NewEdgeUse(e25, False)
lp20.AddEdgeUseToTail(eu26)
e27 = f4.NewEdge(v19, v16, False)
eu28 = f4.NewEdgeUse(e27, False)
lp20.AddEdgeUseToTail(eu28)
fc29 = f4.NewFace()
fc29.AddLoop(lp20)
c3.AddEntity(fc29)
u2.CommitOperation()
u59 = CUndoManager(m1)
del m1, u2, u59, c3, f4
try:
    fc29.CheckValidity(1, ValidityMessage())
except ReferenceError:
    pass
