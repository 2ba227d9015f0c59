"""The kernel's classes under their own names, as the companion modules
(model_archive, face_extruder) expect to find them in a module named "core".

A host application ships its own "core"; this one serves the tests and the
examples. Its classes are brepcore's own (core.CModel is brepcore.CModel), so
a model made through either module can be saved, loaded and pushed. Besides
them it offers the host's hook for reading a file to be loaded as a
component, LoadFromFile.
"""
import brepcore
from brepcore import *  # noqa: F401,F403  (the kernel's classes, under their own names)

globals().update({name: getattr(brepcore, name) for name in dir(brepcore) if not name.startswith("_")})


def LoadFromFile(file):
    """Reads a model file from an open binary file, admitting no global but
    the archive's readers. Returns a dict holding the root under "data"."""
    import model_archive  # imported here: model_archive imports this module
    return {"data": model_archive.read_model_file(file)}
