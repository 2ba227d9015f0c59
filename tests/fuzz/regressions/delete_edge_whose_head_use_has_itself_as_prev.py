# A use whose prev a script set to itself cannot be taken out of its loop
# cleanly (its next would be left pointing at it): deleting its edge at once
# is refused instead of leaving that link to freed memory.
from brepcore import *
m = CModel()
u = m.UndoManager()
c = m.GetTopComponent()
f = CEntityFactory(m)
a = f.NewVertex(CVector3D(0, 2, 0))
b = f.NewVertex(CVector3D(1, 2, 0))
d = f.NewVertex(CVector3D(1, 3, 0))
e = f.NewVertex(CVector3D(0, 3, 0))
loop = f.NewLoop()
edges = [f.NewEdge(b, d, False), f.NewEdge(d, e, False), f.NewEdge(e, a, False)]
uses = [f.NewEdgeUse(x, False) for x in edges]
for x in uses:
    loop.AddEdgeUseToTail(x)
f.NewFace().AddLoop(loop)
uses[2].SetPrev(uses[2])
try:
    b.DeleteByUndoManager()
except RuntimeError:
    pass
try:
    edges[2].DeleteByUndoManager()
except RuntimeError:
    pass
c.BatchAdd(f)
u.CommitOperation()
