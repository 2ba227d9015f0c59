"""The kernel's classes under their own names, as the companion modules
(model_archive, face_extruder) expect to find them in a module named "core".

A host application may ship its own "core"; this one serves the tests, the
examples and any host that has none. Besides every public name of brepcore it
offers what loading a model file as a component needs: LoadFromFile, and a
CModel whose Load takes the archive's four-argument form and which can
load_as_component.
"""
import os

import brepcore
from brepcore import *  # noqa: F401,F403  (the kernel's classes, under their own names)

globals().update({name: getattr(brepcore, name) for name in dir(brepcore) if not name.startswith("_")})


class CModel(brepcore.CModel):
    """The kernel's model, with the loading entry points a model file uses."""

    @staticmethod
    def Load(material_ls, compdef_ls, entity_ls, named_sets, description=""):
        # A current file gives four values; its model gets an empty description.
        return brepcore.CModel.Load(material_ls, compdef_ls, entity_ls, named_sets, description)

    def load_as_component(self, data):
        """Makes a definition of the file's contents (read by LoadFromFile),
        named after the file, lists it in this model and returns it. The file's
        materials and definitions join this model."""
        root = data["data"]
        path = data["file_path"] if "file_path" in data else ""
        name = os.path.splitext(os.path.basename(os.fspath(path)))[0]
        if type(root) is not brepcore.CModelData:
            # A mapping root: materials, definitions and entities under their keys.
            root = brepcore.CModel.Load(list(root["materials_ls"]), list(root["compdef_ls"]),
                                        list(root["entity_ls"]), {}, "")
        definition = self.LoadDataAsComponent(root, name)
        definition.file_path = os.fspath(path)
        self.addDefinition(definition)
        return definition


def LoadFromFile(file):
    """Reads a model file from an open binary file, admitting no global but
    the archive's readers. Returns a dict holding the root under "data"."""
    import model_archive  # imported here: model_archive imports this module
    return {"data": model_archive.read_model_file(file)}
