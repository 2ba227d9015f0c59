# Hostile mode. A use linked to itself as its own previous use, then its edge
# deleted: the loop still reaches the freed use and walking it reads it.
# ASan: heap-use-after-free in the loop walk (entities/loop.cpp:62, WalkChain in
# entities/bounded_walk.h:19); freed in CEdge::DeleteByUndoManager
# (entities/edge.cpp:76).
from brepcore import *
m47 = CModel()
f50 = CEntityFactory(m47)
v59 = f50.NewVertex(CVector3D(0, 2, 0))
v61 = f50.NewVertex(CVector3D(1, 3, 0))
v62 = f50.NewVertex(CVector3D(0, 3, 0))
lp63 = f50.NewLoop()
e68 = f50.NewEdge(v61, v62, False)
eu69 = f50.NewEdgeUse(e68, False)
lp63.AddEdgeUseToTail(eu69)
e70 = f50.NewEdge(v62, v59, False)
eu71 = f50.NewEdgeUse(e70, False)
lp63.AddEdgeUseToTail(eu71)
eu71.SetPrev(eu71)
e70.DeleteByUndoManager()
v81 = f50.NewVertex(CVector3D(2, 2, 2))
v82 = f50.NewVertex(CVector3D(1, 1, 1))
lp63.ComputeIsConvex(CVector3D(1, -1, 1))
