# A vertex of one model's edge listed as an entity of another model's component is refused: either release would free it under the other.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v57 = f4.NewVertex(CVector3D(10, 0, 0))
v58 = f4.NewVertex(CVector3D(14, 0, 0))
e59 = f4.NewEdge(v57, v58, False)
c3.BatchAdd(f4)
m82 = CModel()
c84 = m82.GetTopComponent()
try:
    c84.AddEntity(v57)
except ValueError:
    pass

