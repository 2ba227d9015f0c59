# A script's copy of an edge is destroyed alone (not unlinked from what its
# original touches), after the history freed the original's neighbours.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
f4 = CEntityFactory(m1)
u2.StartOperation("op6")
v7 = f4.NewVertex(CVector3D(2, 0, 0))
v8 = f4.NewVertex(CVector3D(3, 0, 0))
v9 = f4.NewVertex(CVector3D(3, 1, 0))
v10 = f4.NewVertex(CVector3D(2, 1, 0))
e12 = f4.NewEdge(v7, v8, False)
e16 = f4.NewEdge(v9, v10, False)
e18 = f4.NewEdge(v10, v7, False)
eu19 = f4.NewEdgeUse(e18, False)
x45 = e18.MakeCopy()
u2.Undo()
u2.StartOperation("op58")
x45.FastDelete()
