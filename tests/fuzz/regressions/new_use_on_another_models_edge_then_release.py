# An operation of one model makes a use on an edge of another model's
# definition: the use belongs to the edge's model, so the operation does not
# record it, and dropping both models frees it once.
from brepcore import *

m1 = CModel()
f48 = CEntityFactory(m1)
d49 = f48.NewComponentDefinition()
v51 = CVertex.Load(CVector3D(-4.0, 4.0, 0.0))
v52 = CVertex.Load(CVector3D(4.0, -3.0, 0.0))
e53 = CEdge.Load(False, v51, v52, False, False)
d49.AddEntity(e53)
m1.addDefinition(d49)
m115 = CModel()
m115.Activate()
m115.EnableUndo()
u118 = m115.UndoManager()
f206 = CEntityFactory(m115)
u118.StartOperation("poly")
eu = f206.NewEdgeUse(e53, True)
u118.CommitOperation()
u118.Undo()
if eu.HasDeleted():
    raise SystemExit("undo in one model deleted a use on another model's edge")
