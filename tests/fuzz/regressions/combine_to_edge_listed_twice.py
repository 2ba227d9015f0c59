# CombineTo joins an edge split at a fresh vertex back into the split-off piece;
# the edge it deletes is listed twice by the component (one factory batched
# twice) and is unlisted once, so the commit check reads it freed.
from brepcore import *
m26 = CModel()
u27 = CUndoManager(m26)
c28 = m26.GetTopComponent()
f29 = CEntityFactory(m26)
v39 = f29.NewVertex(CVector3D(14, 4, 0))
v52 = f29.NewVertex(CVector3D(18, 4, 0))
e55 = f29.NewEdge(v52, v39, False)
fc58 = f29.NewFace()
c28.BatchAdd(f29)
c28.BatchAdd(f29)
v91 = f29.NewVertex(CVector3D(16, 4, 0))
e92 = e55.SplitByVertex(v91)
e92.CombineTo(e55, v91, c28)
u27.CommitOperation()
