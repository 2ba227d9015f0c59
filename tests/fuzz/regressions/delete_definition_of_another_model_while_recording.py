# A definition of one model deleted through the undo manager while another
# model is active and recording: that history would hold an entity the first
# model still lists and frees. The deletion is refused; committing stays clean.
from brepcore import *

m1 = CModel()
m1.EnableUndo()
f85 = CEntityFactory(m1)
d86 = f85.NewComponentDefinition()
m1.addDefinition(d86)
m126 = CModel()
m126.Activate()
u128 = m126.UndoManager()
u128.StartOperation("move")
try:
    d86.DeleteByUndoManager()
    raise SystemExit("deleting another model's definition was not refused")
except ValueError:
    pass
u128.CommitOperation()
