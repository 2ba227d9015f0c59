# A snapshot of an edge use names a ring it is not in: deleting it ends.
from brepcore import *
m = CModel(); f = CEntityFactory(m)
e = f.NewEdge(f.NewVertex(CVector3D(3, 3, 1)), f.NewVertex(CVector3D(2, 3, 1)), False)
use = f.NewEdgeUse(e, False)
use.MakeCopy().DeleteByUndoManager()
