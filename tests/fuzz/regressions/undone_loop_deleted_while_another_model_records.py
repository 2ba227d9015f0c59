# A loop whose making an undo took back (deleted, of no model, held by its
# model's redo history) was taken over by another model's recording history
# when a script deleted it there; releasing its model freed it, and undoing
# the other model then read it. The other history now refuses it.
from brepcore import *
m1 = CModel()
m1.Activate()
m1.EnableUndo()
u2 = m1.UndoManager()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v49 = f4.NewVertex(CVector3D(0, 0, 0))
v51 = f4.NewVertex(CVector3D(0, 1, 0))
e57 = f4.NewEdge(v51, v49, False)
u2.StartOperation("op60")
c3.BatchAdd(f4)
v68 = f4.NewVertex(CVector3D(1, 0, 0))
lp69 = f4.NewLoop()
e73 = f4.NewEdge(v51, v68, False)
eu74 = f4.NewEdgeUse(e73, False)
lp69.AddEdgeUseToTail(eu74)
u2.CommitOperation()
c3.BatchAdd(f4)
u2.Undo()
m79 = CModel()
m79.Activate()
u80 = m79.UndoManager()
u80.StartOperation("docs")
try:
    lp69.DeleteByUndoManager()
except ValueError:
    pass
m1.Release()
u80.Undo()
