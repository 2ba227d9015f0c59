# Release frees a face but not its edge, which the component does not list:
# the edge forgets the face's use.
from brepcore import *
m1 = CModel()
c3 = m1.GetTopComponent()
f4 = CEntityFactory(m1)
v52 = f4.NewVertex(CVector3D(3, 3, 0))
v53 = f4.NewVertex(CVector3D(2, 3, 0))
lp54 = f4.NewLoop()
e59 = f4.NewEdge(v52, v53, False)
eu60 = f4.NewEdgeUse(e59, False)
lp54.AddEdgeUseToTail(eu60)
fc63 = f4.NewFace()
fc63.AddLoop(lp54)
c3.AddEntity(fc63)
m1.Release()
CDib.DeleteByUndoManager(e59)
