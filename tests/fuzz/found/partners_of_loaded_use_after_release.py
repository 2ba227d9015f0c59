# Hostile mode. An edge use loaded onto an edge of a face joins the edge's
# partner ring; Release frees the face's loop and its use, but the loaded use
# still links to it.
# ASan: heap-use-after-free in CEnumPartnersEdgeUse::Next
# (entities/enumerators.cpp:105); freed in CLoop::FastDelete
# (entities/loop.cpp:227).
from brepcore import *
m27 = CModel()
c29 = m27.GetTopComponent()
f30 = CEntityFactory(m27)
v53 = f30.NewVertex(CVector3D(1, 0, 1))
v76 = f30.NewVertex(CVector3D(0, 0, 1))
lp77 = f30.NewLoop()
e78 = f30.NewEdge(v76, v53, False)
eu79 = f30.NewEdgeUse(e78, False)
lp77.AddEdgeUseToTail(eu79)
fc84 = f30.NewFace()
fc84.AddLoop(lp77)
c29.BatchAdd(f30)
eu100 = CEdgeUse.Load(e78, False)
m27.Release()
for _ in eu100.EnumPartners(): pass
