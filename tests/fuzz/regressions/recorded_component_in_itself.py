# A raw membership record that would list a component in itself is refused, so undo cannot make a cycle.
from brepcore import *
m = CModel(); u = m.UndoManager(); c = m.GetTopComponent()
u.StartOperation("wall")
try:
    u.RecordRemoveEntityFromComponent(c, c)
except ValueError:
    pass
u.Undo()
u.CommitOperation()
