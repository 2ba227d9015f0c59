# A render-cache method called through its class with None as self ran on a
# null object; it now fails to match like any other wrong argument.
from brepcore import *

for call in (lambda: CBaseMaterial.IsOpacity(None), lambda: CFaceGroup.test_matrix_mirror(None)):
    try:
        call()
    except TypeError:
        pass
    else:
        raise SystemExit("None was accepted as self")
