# Raw links into another edge's ring or another loop's cycle are refused.
from brepcore import *
m = CModel(); c = m.GetTopComponent(); f = CEntityFactory(m)
def face(points):
    loop = f.NewLoop()
    vs = [f.NewVertex(CVector3D(*p)) for p in points]
    uses = []
    for a, b in zip(vs, vs[1:] + vs[:1]):
        uses.append(f.NewEdgeUse(f.NewEdge(a, b, False), False))
        loop.AddEdgeUseToTail(uses[-1])
    fc = f.NewFace(); fc.AddLoop(loop)
    return uses
first = face([(2, 2, 0), (3, 2, 0), (2, 3, 0)])
second = face([(2, 1, 1), (3, 1, 1), (3, 0, 1)])
for call in (lambda: first[0].GetEdge().SetEdgeUseHead(second[0]), lambda: first[0].SetNext(second[0]),
             lambda: first[0].SetPartners(second[0]), lambda: c.AddEntity(first[0]),
             lambda: c.AddEntity(first[0].GetParentLoop())):
    try:
        call()
    except ValueError:
        pass
    else:
        raise SystemExit("not refused")
c.BatchAdd(f)
m.UndoManager().CommitOperation()
m.Release()
