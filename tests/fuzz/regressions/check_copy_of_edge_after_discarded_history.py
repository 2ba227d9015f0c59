# A script's copy of an edge is checked after the history freed its vertex.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
f4 = CEntityFactory(m1)
u2.StartOperation("op5")
v6 = f4.NewVertex(CVector3D(0, 3, 2))
v7 = f4.NewVertex(CVector3D(0, 0, 0))
e8 = f4.NewEdge(v6, v7, False)
x95 = e8.MakeCopy()
u2.Undo()
u2.StartOperation("x")
x95.CheckValidity(0, ValidityMessage())
