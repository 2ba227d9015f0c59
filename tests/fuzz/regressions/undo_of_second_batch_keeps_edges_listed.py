# A factory batched twice lists its edges twice; undoing the second batch
# unlisted them once but cleared their parent, so another model's history took
# the edge as its own and restored it after this model's release freed it.
from brepcore import *
m36 = CModel()
m36.EnableUndo()
u37 = m36.UndoManager()
c38 = m36.GetTopComponent()
f39 = CEntityFactory(m36)
v43 = f39.NewVertex(CVector3D(14, 0, 0))
v46 = f39.NewVertex(CVector3D(14, 4, 0))
e47 = f39.NewEdge(v43, v46, False)
v49 = f39.NewVertex(CVector3D(10, 4, 0))
e50 = f39.NewEdge(v46, v49, False)
c38.BatchAdd(f39)
u37.StartOperation("op71")
c38.BatchAdd(f39)
m77 = CModel()
u78 = m77.UndoManager()
u37.Undo()
m77.Activate()
u78.StartOperation("docs")
assert e47.GetParentComponent() is c38
try:
    e47.DeleteByUndoManager()
except ValueError:
    pass
else:
    raise AssertionError("another model's history recorded the edge")
m36.Release()
u78.Undo()
f104 = CEntityFactory(m77)
v120 = f104.NewVertex(CVector3D(11, 1, 0))
v127 = f104.NewVertex(CVector3D(11, 3, 0))
e130 = f104.NewEdge(v127, v120, False)
u78.CommitOperation()
