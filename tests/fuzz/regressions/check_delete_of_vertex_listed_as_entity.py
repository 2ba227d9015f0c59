# A free vertex listed as an entity of its component: CheckDelete deleted it
# but left it in the entity list, which freed it again on release. Once
# without undo, once undone and redone.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v174 = f4.NewVertex(CVector3D(13, 4, 0))
c3.AddEntity(v174)
v174.CheckDelete(c3, True)
assert list(c3.EnumEntities()) == []
m1.Release()

m2 = CModel()
m2.Activate()
m2.EnableUndo()
u = m2.UndoManager()
top = m2.GetTopComponent()
u.StartOperation("vertex")
v = CEntityFactory(m2).NewVertex(CVector3D(1, 2, 0))
top.AddEntity(v)
u.CommitOperation()
u.StartOperation("check")
v.CheckDelete(top, True)
u.CommitOperation()
u.Undo()
assert [e for e in top.EnumEntities()] == [v]
u.Redo()
assert [e for e in top.EnumEntities()] == []
u.Undo()
m2.Release()
m2.Deactivate()
