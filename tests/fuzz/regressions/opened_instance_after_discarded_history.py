# An instance listed twice, its creation undone and discarded, cannot be opened afterwards.
from brepcore import *
m = CModel(); u = m.UndoManager(); c = m.GetTopComponent(); f = CEntityFactory(m)
u.StartOperation("op")
d = f.NewComponentDefinition(); i = f.NewComponentInstance(); i.SetDefinition(d)
c.BatchAdd(f)
u.CommitOperation()
c.BatchAdd(f)
u.Undo()
u.StartOperation("next")
try:
    m.OpenComponent(i)
except ReferenceError:
    pass
m.GetActiveComponent()
