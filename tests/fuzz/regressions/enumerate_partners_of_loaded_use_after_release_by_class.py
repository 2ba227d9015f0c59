# The partner enumerator of a loaded use made after its face was released.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v33 = f4.NewVertex(CVector3D(2, 1, 1))
v34 = f4.NewVertex(CVector3D(1, 1, 1))
lp35 = f4.NewLoop()
e40 = f4.NewEdge(v33, v34, False)
eu41 = f4.NewEdgeUse(e40, False)
lp35.AddEdgeUseToTail(eu41)
fc44 = f4.NewFace()
fc44.AddLoop(lp35)
c3.BatchAdd(f4)
eu74 = CEdgeUse.Load(e40, False)
m1.Release()
it161 = CEnumPartnersEdgeUse(eu74)
try:
    next(it161)
    raise AssertionError("not refused")
except StopIteration:
    pass
