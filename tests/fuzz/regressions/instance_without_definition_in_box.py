# An instance without a definition adds nothing to its component's box.
from brepcore import *
m = CModel()
f = CEntityFactory(m)
f.NewComponentInstance()
m.GetTopComponent().BatchAdd(f)
m.GetTopComponent().ComputeBoundingBox()
