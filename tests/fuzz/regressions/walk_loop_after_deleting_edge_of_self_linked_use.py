# A use linked to itself as its own previous use, then its edge deleted (or
# the deletion refused): the loop does not reach a freed use.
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
try:
    # Refused: the use cannot leave its loop's cycle cleanly.
    e70.DeleteByUndoManager()
except RuntimeError:
    pass
v81 = f50.NewVertex(CVector3D(2, 2, 2))
v82 = f50.NewVertex(CVector3D(1, 1, 1))
lp63.ComputeIsConvex(CVector3D(1, -1, 1))
