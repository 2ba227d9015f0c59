# A texture that a model's material uses cannot be destroyed or listed in a component.
from brepcore import *
m = CModel()
t = CTexture.Load("t", 1, 1, CDib.Load(bytearray(12)))
m.addMaterial(CMaterial.Load("m", CVector3D(0, 2, 1), False, 1, t))
for call in (t.DeleteThis, lambda: m.GetTopComponent().AddEntity(t)):
    try:
        call()
    except (RuntimeError, ValueError):
        pass
    else:
        raise SystemExit("not refused")
m.Release()
