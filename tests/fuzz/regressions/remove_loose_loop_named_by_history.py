# Removing a loose loop that the open operation made, with nothing recorded, leaves it to the history.
from brepcore import *
m = CModel(); u = m.UndoManager(); f = CEntityFactory(m)
u.StartOperation("op")
loop = f.NewLoop()
f.NewFace().RemoveLoop(loop)
u.CommitOperation()
u.Undo()
u.StartOperation("next")
m.Release()
