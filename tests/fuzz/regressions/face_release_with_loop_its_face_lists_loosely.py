# Releasing a model frees a face whose first loop's destruction makes the face
# drop that loop from its list: the second loop must still go with the face,
# not stay alive pointing at it.
from brepcore import *
m = CModel()
c = m.GetTopComponent()
f = CEntityFactory(m)
first = f.NewLoop()
face = f.NewFace()
face.AddLoop(first)
second = f.NewLoop()
face.AddLoop(second)
texture = CTexture.Load("t", 1, 1, CDib.Load(bytearray(12)))
face.SetMaterial(CMaterial.Load("m", CVector3D(-1, 0.5, 3), False, 1, texture))
f.NewFace()
c.BatchAdd(f)
m.Release()
for loop in (first, second):
    try:
        loop.GetParentFace()
    except ReferenceError:
        pass
other = CModel()
other.UndoManager().CommitOperation()
