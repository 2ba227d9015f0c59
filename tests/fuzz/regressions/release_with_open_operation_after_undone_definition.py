# Releasing the model while an operation is open, after undoing the operation
# that added a component definition.
from brepcore import *
m = CModel()
m.Activate()
m.EnableUndo()
u = m.UndoManager()
u.StartOperation("d")
d = CEntityFactory(m).NewComponentDefinition()
m.addDefinition(d)
u.CommitOperation()
u.Undo()
u.StartOperation("n")
m.Release()
