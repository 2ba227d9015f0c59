# A definition made by LoadDataAsComponent and listed in its model is still
# referred to by its wrapper when the interpreter shuts down; the model goes
# first and frees it, and its wrapper must not free it again.
from brepcore import *
m = CModel()
d = m.LoadDataAsComponent(CModel.Load([], [], [], {}, ""), "x")
m.addDefinition(d)
