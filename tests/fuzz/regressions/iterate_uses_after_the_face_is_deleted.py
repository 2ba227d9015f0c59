# An edge-use iterator started before the face was deleted raises instead of
# following a use the deletion freed.
from brepcore import *
m1 = CModel()
f4 = CEntityFactory(m1)
v8 = f4.NewVertex(CVector3D(1, 0, 0))
v11 = f4.NewVertex(CVector3D(1, 1, 0))
lp12 = f4.NewLoop()
e19 = f4.NewEdge(v11, v8, False)
eu20 = f4.NewEdgeUse(e19, False)
lp12.AddEdgeUseToTail(eu20)
fc21 = f4.NewFace()
fc21.AddLoop(lp12)
it24 = e19.EnumEdgeUse()
fc21.DeleteByUndoManager()
try:
    next(it24)
    raise AssertionError("not refused")
except RuntimeError:
    pass
