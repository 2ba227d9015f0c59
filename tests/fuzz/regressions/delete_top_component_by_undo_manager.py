# The top component belongs to the model: deleting it is refused.
from brepcore import *
m = CModel()
try:
    m.GetTopComponent().DeleteByUndoManager()
except RuntimeError:
    pass
