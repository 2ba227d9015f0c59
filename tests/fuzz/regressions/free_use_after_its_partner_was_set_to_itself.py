# A use set as its own partner (a ring damaged by the raw setter) while
# another use still names it; a hole made from its loop entered the ring
# after the head. Releasing the face freed the hole's use without unlinking
# the use that named it, and releasing the edge then walked freed memory.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f61 = CEntityFactory(m1)
v64 = f61.NewVertex(CVector3D(14, 0, 0))
v67 = f61.NewVertex(CVector3D(14, 4, 0))
e68 = f61.NewEdge(v64, v67, False)
eu69 = f61.NewEdgeUse(e68, False)
fc75 = f61.NewFace()
lp76 = f61.NewLoop()
eu85 = f61.NewEdgeUse(e68, True)
lp76.AddEdgeUseToTail(eu85)
c3.BatchAdd(f61)
eu85.SetPartners(eu85)
lp100 = fc75.MakeNewHole(lp76)
