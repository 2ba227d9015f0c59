# A definition added to another definition's entities: releasing the model
# frees one of them while the other still lists it.
from brepcore import *
m1 = CModel()
f4 = CEntityFactory(m1)
d84 = f4.NewComponentDefinition()
m1.addDefinition(d84)
d87 = f4.NewComponentDefinition()
m1.addDefinition(d87)
d87.AddEntity(d84)
