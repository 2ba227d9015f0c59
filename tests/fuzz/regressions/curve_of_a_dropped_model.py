# A curve set on an edge of a model's top component names that component as
# its parent without being listed there; once the model is dropped, the next
# model's commit must not read the freed component through the curve. The
# curve goes with the model (its wrapper then refuses use).
from brepcore import CEntityFactory, CModel, CVector3D
model = CModel()
factory = CEntityFactory(model)
edge = factory.NewEdge(factory.NewVertex(CVector3D(0, 0, 0)), factory.NewVertex(CVector3D(1, 0, 0)), False)
model.GetTopComponent().AddEntity(edge)
curve = factory.NewCurve()
edge.SetCurve(curve)
del model, factory, edge
other = CModel(); other.Activate(); other.EnableUndo()
other.UndoManager().StartOperation("x")
CEntityFactory(other).NewVertex(CVector3D())
other.UndoManager().CommitOperation()
try:
    curve.GetParentComponent()
except ReferenceError:
    pass
else:
    raise SystemExit("the curve outlived the model it was drawn in")
