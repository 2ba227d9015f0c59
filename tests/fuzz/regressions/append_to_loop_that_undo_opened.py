# A loop loaded from uses that an undo then takes out of it keeps a head
# without a previous use; appending to it followed the missing link.
from brepcore import *
m, f, v, e, eu, lp = [], [], [], [], [], []
m.append(CModel()); f.append(CEntityFactory(m[-1])); m[-1].Activate()
m.append(CModel()); f.append(CEntityFactory(m[-1])); m[-1].Activate()
m[-1].EnableUndo()
m.append(CModel()); f.append(CEntityFactory(m[-1])); m[-1].Activate()
m[2].UndoManager().StartOperation('o')
v.append(CVertex.Load(CVector3D(2, 0, 0)))
e.append(CEdge.Load(False, v[0], v[0], False, False))
v.append(f[2].NewVertex(CVector3D(0, 2, 0)))
eu.append(f[1].NewEdgeUse(e[0], False))
v.append(f[0].NewVertex(CVector3D(0, 0, 0)))
eu.append(f[2].NewEdgeUse(e[0], False))
v.append(f[0].NewVertex(CVector3D(0, 2, 0)))
eu.append(CEdgeUse.Load(e[0], True))
v.append(f[2].NewVertex(CVector3D(2, 3, 0)))
eu.append(CEdgeUse.Load(e[0], False))
v.append(f[1].NewVertex(CVector3D(1, 1, 0)))
e.append(f[0].NewEdge(v[1], v[5], False))
e.append(CEdge.Load(False, v[5], v[2], False, False))
eu.append(CEdgeUse.Load(e[0], True))
eu.append(f[2].NewEdgeUse(e[0], False))
eu.append(CEdgeUse.Load(e[2], True))
eu.append(CEdgeUse.Load(e[1], False))
eu.append(CEdgeUse.Load(e[0], False))
m[2].UndoManager().StartOperation('o')
m[2].UndoManager().Undo()
lp.append(CLoop.Load(True, True, [eu[2], eu[5], eu[8]]))
eu.append(CEdgeUse.Load(e[2], False))
m[2].UndoManager().Undo()
eu.append(CEdgeUse.Load(e[1], True))
eu.append(CEdgeUse.Load(e[0], True))
eu.append(CEdgeUse.Load(e[2], True))
try:
    lp[0].AddEdgeUseToTail(eu[12])
except ValueError:  # the loop is refused as damaged
    pass
