# A script's copy of an edge use outlives the edge, which the discarded
# redo history frees: the copy forgets the edge instead of pointing at it.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
f4 = CEntityFactory(m1)
u2.StartOperation("op6")
v113 = f4.NewVertex(CVector3D(1, 1, 1))
v114 = f4.NewVertex(CVector3D(1, 2, 1))
e121 = f4.NewEdge(v114, v113, False)
eu122 = f4.NewEdgeUse(e121, False)
u2.Undo()
x124 = eu122.MakeCopy()
u2.StartOperation("op126")
x124.CheckValidity(0, ValidityMessage())
