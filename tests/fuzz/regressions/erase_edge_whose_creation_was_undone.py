# Erasing an edge whose creation was undone only takes it out of its lists.
from brepcore import *
m1 = CModel()
m1.Activate()
m1.EnableUndo()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
u2.StartOperation("op58")
f59 = CEntityFactory(m1)
v61 = f59.NewVertex(CVector3D(10, 0, 0))
v62 = f59.NewVertex(CVector3D(14, 0, 0))
e63 = f59.NewEdge(v61, v62, False)
u2.Undo()
e63.Erase(c3)
