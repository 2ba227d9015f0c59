"""Import-time behaviour of the extension modules: version check, docstring,
registration order and the errors that a failed start-up raises."""
import glob
import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import unittest

import brepcore

PYENV_ROOT = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))


def load_extension(name, path, loader_state=None):
    loader = importlib.machinery.ExtensionFileLoader(name, path)
    module_spec = importlib.util.spec_from_file_location(name, path, loader=loader)
    module_spec.loader_state = loader_state
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


def other_interpreters():
    """Interpreters of this machine that are not 3.8 (pyenv's, if present)."""
    found = []
    for minor in ("3.9", "3.11", "3.10"):
        found += sorted(glob.glob(os.path.join(PYENV_ROOT, "versions", minor + ".*", "bin", "python" + minor)))
    return found


class StartupTest(unittest.TestCase):
    def test_docstring(self):
        self.assertEqual(brepcore.__doc__, "Brovane Python Binding")

    def test_registration_order(self):
        names = [n for n in vars(brepcore) if not n.startswith("__")]
        expected_prefix = ["CVector2D", "CVector3D", "CPlane", "CBoundingBox", "CMatrix33", "CMatrix",
                           "CStraightLine"]
        self.assertEqual(names[:len(expected_prefix)], expected_prefix)
        self.assertLess(names.index("CStraightLine"), names.index("CCircle3d"))
        self.assertLess(names.index("CCircle3d"), names.index("CArc3d"))
        self.assertTrue(issubclass(brepcore.CArc3d, brepcore.CCircle3d))

    def test_second_instance_shares_the_classes(self):
        again = load_extension("brepcore", brepcore.__file__)
        self.assertIsNot(again, brepcore)
        self.assertEqual(again.__doc__, "Brovane Python Binding")
        self.assertIs(again.CVector3D, brepcore.CVector3D)

    def test_other_interpreter_is_refused(self):
        interpreters = other_interpreters()
        if not interpreters:
            self.skipTest("no interpreter other than 3.8 on this machine")
        script = (
            "import importlib.machinery, importlib.util, os, sys\n"
            "sys.setdlopenflags(os.RTLD_LAZY)\n"
            "path = sys.argv[1]\n"
            "loader = importlib.machinery.ExtensionFileLoader('brepcore', path)\n"
            "module_spec = importlib.util.spec_from_file_location('brepcore', path, loader=loader)\n"
            "try:\n"
            "    importlib.util.module_from_spec(module_spec)\n"
            "except ImportError as e:\n"
            "    print(e)\n"
            "else:\n"
            "    print('imported')\n")
        python = interpreters[0]
        out = subprocess.run([python, "-c", script, brepcore.__file__], capture_output=True, text=True,
                             check=True)
        version = subprocess.run([python, "-c", "import sys; print(sys.version)"], capture_output=True,
                                 text=True, check=True).stdout.strip()
        self.assertEqual(out.stdout.strip(),
                         "Python version mismatch: module was compiled for Python 3.8, but the "
                         "interpreter version is incompatible: %s." % version)


class NoneAsSelfTest(unittest.TestCase):
    def test_every_method_and_property_refuses_a_none_self(self):
        def classes(scope, seen):
            for value in vars(scope).values():
                if isinstance(value, type) and value.__module__ == "brepcore" and value not in seen:
                    seen.add(value)
                    yield value
                    yield from classes(value, seen)

        checked = 0
        for cls in classes(brepcore, set()):
            for name, member in vars(cls).items():
                if name in ("__init__", "__new__") or isinstance(member, staticmethod):
                    continue
                if isinstance(member, property):
                    calls = [(member.fget, (None,)), (member.fset, (None, None))]
                elif callable(member) and not isinstance(member, type):
                    calls = [(getattr(cls, name), (None,) * n) for n in range(1, 5)]
                else:
                    continue
                for fn, args in calls:
                    if fn is None:
                        continue
                    with self.subTest(cls=cls.__name__, member=name, args=len(args)):
                        try:
                            result = fn(*args)
                        except TypeError:
                            result = NotImplemented
                        # Operators answer NotImplemented, as Python's own do.
                        self.assertIs(result, NotImplemented)
                        checked += 1
        self.assertGreater(checked, 1000)


@unittest.skipUnless(os.environ.get("BREPCORE_PROBE_DIR"), "start-up probe not built")
class RegistrationFailureTest(unittest.TestCase):
    """A probe module runs failing steps through the same start-up path."""

    @classmethod
    def setUpClass(cls):
        cls.path = glob.glob(os.path.join(os.environ["BREPCORE_PROBE_DIR"], "startup_probe*.so"))[0]

    def test_python_error_is_chained(self):
        with self.assertRaises(ImportError) as caught:
            load_extension("startup_probe", self.path, "python")
        self.assertEqual(str(caught.exception), "initialization failed")
        self.assertIsInstance(caught.exception.__cause__, TypeError)
        self.assertEqual(str(caught.exception.__cause__), "step raised")

    def test_kernel_exception_carries_its_message(self):
        with self.assertRaises(ImportError) as caught:
            load_extension("startup_probe", self.path, "cpp")
        self.assertEqual(str(caught.exception), "kernel step failed")

    def test_steps_run_in_order(self):
        self.assertTrue(load_extension("startup_probe", self.path).registered)


if __name__ == "__main__":
    unittest.main()
