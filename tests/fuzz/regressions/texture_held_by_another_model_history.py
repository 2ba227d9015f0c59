# A texture of one model's material deleted inside another model's operation
# is left to that history when the first model goes.
from brepcore import *
m91 = CModel()
tx135 = CTexture.Load("t", 1, 1, CDib.Load(bytearray(12)))
mt136 = CMaterial.Load("m", CVector3D(1, 2, 0.5), False, 1, tx135)
m91.addMaterial(mt136)
m139 = CModel()
m139.Activate()
m139.EnableUndo()
u140 = m139.UndoManager()
u140.StartOperation("x")
tx135.DeleteByUndoManager()
u140.StartOperation("op145")
