# An edge of one model unlisted and deleted through another model's undo
# manager, then its model released and the other model undone: the deletion
# is refused (it would leave that history holding an edge whose vertices the
# release frees), and the undo has nothing of the released model to restore.
from brepcore import *

m1 = CModel()
c6 = m1.GetActiveComponent()
f7 = CEntityFactory(m1)
v9 = f7.NewVertex(CVector3D(1.0, 0.0, 2.0))
v12 = f7.NewVertex(CVector3D(-0.809, -0.588, 2.0))
v13 = f7.NewVertex(CVector3D(0.309, -0.951, 2.0))
f7.NewEdge(v12, v13, False)
e18 = f7.NewEdge(v13, v9, False)
c6.BatchAdd(f7)
m80 = CModel()
m80.Activate()
m80.EnableUndo()
u83 = m80.UndoManager()
u83.StartOperation("delete")
c6.SetHide(True)
c6.RemoveEntity(e18)
try:
    e18.DeleteByUndoManager()
    raise SystemExit("deleting another model's edge was not refused")
except ValueError:
    pass
u83.CommitOperation()
m1.Release()
u83.Undo()
