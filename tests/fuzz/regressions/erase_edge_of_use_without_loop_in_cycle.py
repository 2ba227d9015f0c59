# A use whose loop was taken away (SetParentLoop(None)) while it stayed in the
# loop's cycle: erasing its edge found no face through it and freed the edge
# under the use, which the commit check then read.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f83 = CEntityFactory(m1)
lp84 = f83.NewLoop()
v85 = f83.NewVertex(CVector3D(10, 0, 0))
v86 = f83.NewVertex(CVector3D(14, 0, 0))
v89 = f83.NewVertex(CVector3D(14, 4, 0))
e90 = f83.NewEdge(v86, v89, False)
eu91 = f83.NewEdgeUse(e90, False)
lp84.AddEdgeUseToTail(eu91)
v92 = f83.NewVertex(CVector3D(10, 4, 0))
e93 = f83.NewEdge(v89, v92, False)
eu94 = f83.NewEdgeUse(e93, False)
lp84.AddEdgeUseToTail(eu94)
e95 = f83.NewEdge(v92, v85, False)
eu96 = f83.NewEdgeUse(e95, False)
lp84.AddEdgeUseToTail(eu96)
fc97 = f83.NewFace()
fc97.AddLoop(lp84)
c3.BatchAdd(f83)
eu99 = lp84.GetEdgeUseHead()
eu100 = eu99.Prev()
eu100.SetParentLoop(None)
try:
    e95.Erase(c3)
except ValueError:
    pass
m1.TestModelValidity()
