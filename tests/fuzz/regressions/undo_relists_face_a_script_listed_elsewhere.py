# The commit check removes an empty face from its component; a script then lists it
# in a definition outside any operation, and undoing the commit lists it in the
# top component again: it was listed twice and freed twice on release.
from brepcore import *
m47 = CModel()
m47.Activate()
m47.EnableUndo()
u48 = m47.UndoManager()
c49 = m47.GetTopComponent()
f50 = CEntityFactory(m47)
fc128 = f50.NewFace()
c49.BatchAdd(f50)
u48.StartOperation("op130")
u48.CommitOperation()
d133 = f50.NewComponentDefinition()
m47.addDefinition(d133)
d133.AddEntity(fc128)
u48.Undo()
assert fc128.GetParentComponent() is c49 and d133.getNumEntities() == 0
