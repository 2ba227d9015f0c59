# Two vertices of the model cannot swap their edge lists.
from brepcore import *
m = CModel(); u = m.UndoManager(); c = m.GetTopComponent(); f = CEntityFactory(m)
a = f.NewVertex(CVector3D(2, 0, 0)); f.NewEdge(a, f.NewVertex(CVector3D(3, 0, 0)), False)
b = f.NewVertex(CVector3D(1, 2, 0))
u.StartOperation("op")
e = f.NewEdge(f.NewVertex(CVector3D(1, 0, 1)), f.NewVertex(CVector3D(1, 3, 0)), False)
e.ConnectStartToVertex(b, False)
try:
    a.ExchangeData(b)
except ValueError:
    pass
u.Undo()
c.BatchAdd(f)
u.StartOperation("next")
u.CommitOperation()
