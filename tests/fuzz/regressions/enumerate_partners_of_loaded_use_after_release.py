# A use loaded onto an edge of a face shares the edge's ring; releasing the
# model frees the face's use, which leaves the ring first.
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
