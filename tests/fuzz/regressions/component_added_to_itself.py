# A component cannot contain itself; the commit that follows must not loop.
from brepcore import *
m = CModel()
c = m.GetTopComponent()
try:
    c.AddEntity(c)
except Exception:
    pass
m.UndoManager().CommitOperation()
