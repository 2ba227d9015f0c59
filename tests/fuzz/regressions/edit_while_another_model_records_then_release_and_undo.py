# A face edited while another model records, an edge of it unlisted and its
# deletion refused, then the face's model released and the other model undone
# and editing on: the other history recorded none of the first model's changes
# (they were made directly), so nothing it holds is freed under it.
from brepcore import *

m1 = CModel()
m1.Activate()
m1.EnableUndo()
u4 = m1.UndoManager()
c6 = m1.GetTopComponent()
f7 = CEntityFactory(m1)
u4.StartOperation("poly")
v = [f7.NewVertex(CVector3D(x, y, 0.0)) for x, y in ((1, 0), (0, 1), (-1, 0), (0, -1))]
edges = [f7.NewEdge(v[i], v[(i + 1) % 4], False) for i in range(4)]
lp17 = f7.NewLoop()
for e in edges:
    lp17.AddEdgeUseToTail(f7.NewEdgeUse(e, False))
fc26 = f7.NewFace()
fc26.AddLoop(lp17)
fc26.UpdatePlane()
c6.BatchAdd(f7)
u4.CommitOperation()
m1.Deactivate()
m73 = CModel()
m73.Activate()
m73.EnableUndo()
u76 = m73.UndoManager()
u4.CommitOperation()
u76.StartOperation("move")
fc26.SetHide(True)
u4.StartOperation("delete")
c6.RemoveEntity(edges[3])
try:
    edges[3].DeleteByUndoManager()
    raise SystemExit("deleting another model's edge was not refused")
except ValueError:
    pass
u4.StartOperation("delete")
m1.Release()
u76.Undo()
f173 = CEntityFactory(m73)
u76.StartOperation("poly")
f173.NewVertex(CVector3D(-0.809, -0.588, 2.0))
f173.NewVertex(CVector3D(0.309, -0.951, 2.0))
