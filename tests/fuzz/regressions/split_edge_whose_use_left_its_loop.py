# A loop's head cleared by the raw setter leaves its use outside any cycle; a
# new vertex on that use's edge split it into the lost loop, and the new use
# kept naming the loop after erasing the face destroyed it.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
lp11 = f4.NewLoop()
v12 = f4.NewVertex(CVector3D(0, 0, 0))
v13 = f4.NewVertex(CVector3D(4, 0, 0))
e14 = f4.NewEdge(v12, v13, False)
eu15 = f4.NewEdgeUse(e14, False)
lp11.AddEdgeUseToTail(eu15)
v16 = f4.NewVertex(CVector3D(4, 4, 0))
e17 = f4.NewEdge(v13, v16, False)
eu18 = f4.NewEdgeUse(e17, False)
lp11.AddEdgeUseToTail(eu18)
fc24 = f4.NewFace()
fc24.AddLoop(lp11)
lp25 = f4.NewLoop()
eu34 = f4.NewEdgeUse(e17, True)
lp25.AddEdgeUseToTail(eu34)
fc35 = f4.NewFace()
fc35.AddLoop(lp25)
c3.BatchAdd(f4)
lp39 = fc35.GetOuterLoop()
lp39.SetEdgeUseHead(None)
try:
    v48 = c3.PopulateVertex(CVector3D(4, 1, 0))
except ValueError:  # the edge is refused as damaged
    pass
fc35.Erase(c3)
u2.CommitOperation()
