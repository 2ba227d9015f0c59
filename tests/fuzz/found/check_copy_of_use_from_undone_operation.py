# Valid mode. A copy (snapshot) of an edge use made after its operation was
# undone still points at the edge; starting an operation discards the redo
# history and frees the edge, and checking the copy reads it.
# ASan: heap-use-after-free in IsOfClass (entities/validity.cpp:215) from
# CheckEdgeUse (entities/validity.cpp:422); freed in DestroyUnreferenced
# (model/undo_manager.cpp:44). Hostile relatives: DeleteThis or FastDelete of
# such a copy (UseReferrers, model/references.cpp:57; FreedBy,
# model/references.cpp:131).
from brepcore import *
m1 = CModel()
u2 = m1.UndoManager()
f4 = CEntityFactory(m1)
u2.StartOperation("op6")
v113 = f4.NewVertex(CVector3D(1, 1, 1))
v114 = f4.NewVertex(CVector3D(1, 2, 1))
e121 = f4.NewEdge(v114, v113, False)
eu122 = f4.NewEdgeUse(e121, False)
u2.Undo()
x124 = eu122.MakeCopy()
u2.StartOperation("op126")
x124.CheckValidity(0, ValidityMessage())
