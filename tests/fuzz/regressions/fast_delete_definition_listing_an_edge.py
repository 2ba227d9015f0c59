# A definition that still lists an entity naming it as parent cannot be
# destroyed alone.
from brepcore import *
m1 = CModel()
f4 = CEntityFactory(m1)
v59 = f4.NewVertex(CVector3D(1, 0, 0))
v60 = f4.NewVertex(CVector3D(2, 0, 0))
v61 = f4.NewVertex(CVector3D(2, 1, 0))
v62 = f4.NewVertex(CVector3D(1, 1, 0))
lp63 = f4.NewLoop()
e66 = f4.NewEdge(v60, v61, False)
eu67 = f4.NewEdgeUse(e66, False)
lp63.AddEdgeUseToTail(eu67)
e68 = f4.NewEdge(v61, v62, False)
eu69 = f4.NewEdgeUse(e68, False)
lp63.AddEdgeUseToTail(eu69)
e70 = f4.NewEdge(v62, v59, False)
eu71 = f4.NewEdgeUse(e70, False)
lp63.AddEdgeUseToTail(eu71)
fc72 = f4.NewFace()
fc72.AddLoop(lp63)
d94 = CComponentDefinition.Load("wall", "s", "wall", [e66], {"s": []}, False)
try:
    d94.FastDelete()
    raise AssertionError("not refused")
except RuntimeError:
    pass
e70.CheckValidity(0, ValidityMessage())
