"""The companion modules with the hosts they meet: the project's reference
"core", a "core" that is only `from brepcore import *`, and no "core" at all.
A model made by brepcore.CModel() is saved, loaded into another model, pushed
and its drag undone, in an interpreter of its own for each host (a companion
module finds its "core" once, when it is imported)."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCENARIO = textwrap.dedent("""
    import os, sys
    import brepcore, model_archive, face_extruder
    from brepcore import CVector3D as V

    def square(model):
        undo = model.UndoManager()
        undo.StartOperation("square")
        factory = brepcore.CEntityFactory(model)
        vs = [factory.NewVertex(V(x, y, 0)) for x, y in ((0, 0), (2, 0), (2, 2), (0, 2))]
        loop = factory.NewLoop()
        for k in range(4):
            loop.AddEdgeUseToTail(factory.NewEdgeUse(factory.NewEdge(vs[k], vs[(k + 1) % 4], False), False))
        face = factory.NewFace()
        face.AddLoop(loop)
        face.UpdatePlane()
        model.GetTopComponent().BatchAdd(factory)
        undo.CommitOperation()

    def counts(model):
        kinds = [type(e).__name__ for e in model.GetTopComponent().EnumEntities()]
        return kinds.count("CFace"), kinds.count("CEdge")

    path = os.path.join(sys.argv[1], "square.kmod")
    made = brepcore.CModel()
    made.Activate()
    made.EnableUndo()
    square(made)
    assert model_archive.save_kelvo_model(made, path) is True
    made.Deactivate()

    model = brepcore.CModel()
    model.Activate()
    model.EnableUndo()
    assert model_archive.load_kelvo_model(model, path) is model
    assert model.description == "", repr(model.description)
    assert counts(model) == (1, 4), counts(model)

    undo = model.UndoManager()
    face = [e for e in model.GetTopComponent().EnumEntities() if type(e) is brepcore.CFace][0]
    undo.StartOperation("push/pull")
    drag = face_extruder.FaceExtruder()
    drag.begin(face, model)
    drag.push(V(0, 0, 1))
    drag.finish()
    undo.CommitOperation()
    assert counts(model) == (6, 12) and not model.HasError(), counts(model)
    undo.Undo()
    assert counts(model) == (1, 4), counts(model)

    part = model_archive.load_kelvo_model_as_component(model, path)
    print("component", part.name if part is not None else None, part.getNumEntities() if part else 0)
""")

HOSTS = {
    # The reference "core" beside the built modules.
    "reference": None,
    # What the host may ship: the kernel's classes and nothing else.
    "plain": "from brepcore import *\n",
}


class CompanionHosts(unittest.TestCase):
    def run_host(self, core_source=None, block_core=False):
        with tempfile.TemporaryDirectory() as folder:
            path = [os.environ.get("PYTHONPATH", "")]
            if core_source is not None:
                with open(os.path.join(folder, "core.py"), "w") as f:
                    f.write(core_source)
                path.insert(0, folder)
            prologue = "import sys\nsys.modules['core'] = None\n" if block_core else ""
            env = dict(os.environ, PYTHONPATH=os.pathsep.join(path))
            run = subprocess.run([sys.executable, "-c", prologue + SCENARIO, folder], env=env,
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def test_reference_core_is_the_kernel(self):
        import brepcore
        import core
        self.assertIs(core.CModel, brepcore.CModel)
        self.assertIs(core.CFace, brepcore.CFace)

    def test_reference_core_saves_loads_pushes_and_loads_as_component(self):
        self.assertIn("component square 5", self.run_host())

    def test_plain_core_saves_loads_and_pushes(self):
        out = self.run_host(HOSTS["plain"])
        self.assertIn("component square 5", out)

    def test_no_core_uses_the_kernel_itself(self):
        self.assertIn("component square 5", self.run_host(block_core=True))

    def test_a_subclassing_core_still_saves_plain_kernel_models(self):
        source = "from brepcore import *\nimport brepcore\nclass CModel(brepcore.CModel):\n    pass\n"
        self.assertIn("component square 5", self.run_host(source))

    def test_a_broken_core_is_reported_not_skipped(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "core.py"), "w") as f:
                f.write("import no_such_module_here\n")
            env = dict(os.environ, PYTHONPATH=os.pathsep.join([folder, os.environ.get("PYTHONPATH", "")]))
            run = subprocess.run([sys.executable, "-c", "import model_archive"], env=env,
                                 capture_output=True, text=True, timeout=60)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("no_such_module_here", run.stderr)


class ArgumentChecks(unittest.TestCase):
    def test_saving_what_is_not_a_model_is_refused_before_the_file_is_touched(self):
        import model_archive
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "keep.kmod")
            with open(path, "wb") as f:
                f.write(b"precious")
            for thing in (None, "model", 3, object()):
                with self.subTest(thing=thing), self.assertRaisesRegex(TypeError, "CModel"):
                    model_archive.save_kelvo_model(thing, path)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"precious")
            self.assertEqual(os.listdir(folder), ["keep.kmod"])

    def test_begin_names_what_it_expected_and_got(self):
        import brepcore
        import face_extruder
        model = brepcore.CModel()
        drag = face_extruder.FaceExtruder()
        with self.assertRaisesRegex(TypeError, r"CFace.*got NoneType"):
            drag.begin(None, model)
        face = brepcore.CEntityFactory(model).NewFace()
        with self.assertRaisesRegex(TypeError, r"CModel.*got str"):
            drag.begin(face, "model")


if __name__ == "__main__":
    unittest.main()
