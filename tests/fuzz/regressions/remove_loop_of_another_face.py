# RemoveLoop on a face that does not hold the loop leaves the other face's loop alone.
from brepcore import *
m = CModel(); CUndoManager(m); c = m.GetTopComponent(); f = CEntityFactory(m)
loop = f.NewLoop(); f.NewFace().AddLoop(loop); other = f.NewFace()
c.BatchAdd(f)
other.RemoveLoop(loop)
m.UndoManager().CommitOperation()
