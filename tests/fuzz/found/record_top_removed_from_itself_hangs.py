# Hostile mode. Recording the top component's removal from itself, then Undo
# inside the operation, then a commit: the commit never returns.
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
u2.StartOperation("wall")
u2.RecordRemoveEntityFromComponent(c3, c3)
u2.Undo()
u2.CommitOperation()
