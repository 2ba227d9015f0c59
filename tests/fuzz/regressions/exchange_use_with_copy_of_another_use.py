# ExchangeData of a use with a copy of another use is refused: the two uses' neighbours would point the wrong way.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v45 = f4.NewVertex(CVector3D(1, 1, 0))
v60 = f4.NewVertex(CVector3D(1, 0, 0))
v95 = f4.NewVertex(CVector3D(2, 0, 0))
v96 = f4.NewVertex(CVector3D(2, 1, 0))
lp97 = f4.NewLoop()
e100 = f4.NewEdge(v95, v96, False)
eu101 = f4.NewEdgeUse(e100, False)
e104 = f4.NewEdge(v45, v60, False)
eu105 = f4.NewEdgeUse(e104, False)
lp97.AddEdgeUseToTail(eu105)
fc106 = f4.NewFace()
fc106.AddLoop(lp97)
c3.BatchAdd(f4)
x107 = eu101.MakeCopy()
try:
    eu105.ExchangeData(x107)
    raise AssertionError("not refused")
except ValueError:
    pass
