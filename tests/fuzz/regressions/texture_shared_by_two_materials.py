# Two materials share a texture; releasing the model frees it once and the
# other material forgets it.
from brepcore import *
m1 = CModel()
f4 = CEntityFactory(m1)
tx7 = CTexture.Load("t", 1, 1, CDib.Load(bytearray(12)))
mt8 = CMaterial.Load("m", CVector3D(0, 2, 3), False, 1, tx7)
m1.addMaterial(mt8)
v59 = f4.NewVertex(CVector3D(1, 3, 1))
p73 = v59.p
mt74 = CMaterial.Load("a", p73, False, 2, tx7)
m1.Release()
mt74.DeleteByUndoManager()
