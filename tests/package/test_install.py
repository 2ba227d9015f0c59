"""The package as a user gets it: built by pip through the project's backend
(reusing the CMake build folder named by BREPCORE_BUILD_DIR), installed into a
throw-away virtual environment, and used from a folder outside the checkout
with nothing on PYTHONPATH.

Environment: BREPCORE_BUILD_DIR (a configured build folder whose modules are
built), BREPCORE_MYPY_PYTHON (an interpreter that has mypy).
"""
import base64
import csv
import glob
import hashlib
import io
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ["BREPCORE_BUILD_DIR"]
MODULES = ("brepcore", "model_archive", "face_extruder")
SITE = "lib/python3.8/site-packages"
# Arguments and a line of output an example must print. Every example is run:
# one not listed here without arguments, and it must end without error.
EXAMPLE_RUNS = {
    "draw_box.py": (["box.png"], "wrote box.png"),
    "draw_cached.py": (["cached.png"], "wrote cached.png"),
    "save_and_load.py": ([], "the two agree: True"),
    "push_pull.py": ([], "valid: True"),
    "demo.py": ([], "after redo: the top component holds 18 entities"),
    "pick.py": ([], "click at (3, 2.5): CFace at depth 100"),
}


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON") and k != "MYPYPATH"}
    env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1", PYTHONDONTWRITEBYTECODE="1")
    env.update(extra)
    return env


def run(command, cwd=None, timeout=300):
    done = subprocess.run(command, cwd=cwd, env=clean_env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(command), done.returncode, done.stdout))
    return done.stdout


def python_sources_beside_modules():
    """The pure-Python modules the build put beside the extension modules, core.py excepted."""
    names = {os.path.basename(p) for p in glob.glob(os.path.join(BUILD, "python", "*.py"))}
    return names - {"core.py"}


def expected_files():
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    sources = python_sources_beside_modules()
    files = {m + suffix for m in MODULES} | sources
    stubbed = {os.path.basename(p)[:-4] for p in glob.glob(os.path.join(SOURCE, "stubs", "*.pyi"))}
    for module in stubbed | {name[:-3] for name in sources}:
        files |= {module + "-stubs/__init__.pyi", module + "-stubs/py.typed"}
    return files


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        found |= {os.path.relpath(os.path.join(folder, n), root).replace(os.sep, "/") for n in names}
    return found


class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="brepcore-install-")
        venv = os.path.join(cls.scratch, "venv")
        run([sys.executable, "-m", "venv", venv])
        cls.python = os.path.join(venv, "bin", "python")
        run([cls.python, "-m", "pip", "install", "--no-build-isolation", "--config-settings",
             "build-dir=" + BUILD, SOURCE], timeout=900)
        cls.site = run([cls.python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"]).strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_installs_the_modules_the_stubs_and_no_core(self):
        installed = files_under(self.site)
        for name in expected_files():
            self.assertIn(name, installed)
        self.assertFalse([n for n in installed if n.split("/")[0] in ("core.py", "core")], "core was installed")
        out = run([self.python, "-c", "import importlib.util, brepcore, model_archive, face_extruder, offscreen_gl;"
                   "print(importlib.util.find_spec('core'), brepcore.__file__)"], cwd=self.scratch)
        self.assertEqual(out.split()[0], "None")
        self.assertTrue(out.split()[1].startswith(self.site), out)

    def test_examples_run_outside_the_checkout(self):
        # The companion modules find no "core" there and use brepcore's classes.
        work = os.path.join(self.scratch, "examples")
        shutil.copytree(os.path.join(SOURCE, "examples"), work,
                        ignore=shutil.ignore_patterns("CMakeLists.txt", "__pycache__"))
        scripts = sorted(os.path.basename(p) for p in glob.glob(os.path.join(work, "*.py")))
        self.assertLessEqual(set(EXAMPLE_RUNS), set(scripts))
        for script in scripts:
            args, expected = EXAMPLE_RUNS.get(script, ([], ""))
            with self.subTest(script=script):
                out = run([self.python, script] + args, cwd=work, timeout=120)
                self.assertIn(expected, out)
                for picture in args:
                    with open(os.path.join(work, picture), "rb") as f:
                        self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_type_checker_finds_the_installed_stubs(self):
        # The examples type-check against what is installed; a wrong use is caught.
        work = os.path.join(self.scratch, "typed")
        shutil.copytree(os.path.join(SOURCE, "examples"), work,
                        ignore=shutil.ignore_patterns("CMakeLists.txt", "__pycache__"))
        snippet = os.path.join(work, "uses_stubs.py")
        with open(snippet, "w") as f:
            f.write("import brepcore\nimport face_extruder\nimport model_archive\n\n"
                    "v = brepcore.CVector3D(1, 2, 3)\n"
                    "x: float = v.x\n"
                    "drag = face_extruder.FaceExtruder()\n"
                    "wrong: str = v.x\n")
        mypy = os.environ.get("BREPCORE_MYPY_PYTHON", "/usr/bin/python3")
        done = subprocess.run([mypy, "-m", "mypy", "--python-executable", self.python, "--python-version", "3.8",
                               "--no-incremental", "--show-error-codes", "--check-untyped-defs", "."],
                              cwd=work, env=clean_env(),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=300)
        errors = [line for line in done.stdout.splitlines() if ": error:" in line]
        self.assertEqual(len(errors), 1, done.stdout)
        self.assertIn("uses_stubs.py:8: error: Incompatible types in assignment", errors[0])


class WheelTest(unittest.TestCase):
    def test_wheel_record_and_cmake_install_agree(self):
        with tempfile.TemporaryDirectory(prefix="brepcore-wheel-") as scratch:
            run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", scratch,
                 "--config-settings", "build-dir=" + BUILD, SOURCE], timeout=900)
            wheels = glob.glob(os.path.join(scratch, "brepcore-*-cp38-cp38-*.whl"))
            self.assertEqual(len(wheels), 1, os.listdir(scratch))
            with zipfile.ZipFile(wheels[0]) as wheel:
                names = set(wheel.namelist())
                record_name = next(n for n in names if n.endswith(".dist-info/RECORD"))
                rows = list(csv.reader(io.StringIO(wheel.read(record_name).decode())))
                self.assertEqual({r[0] for r in rows}, names)
                for path, digest, size in rows:
                    if path == record_name:
                        self.assertEqual((digest, size), ("", ""))
                        continue
                    data = wheel.read(path)
                    self.assertEqual(size, str(len(data)), path)
                    self.assertEqual(digest, "sha256=" + base64.urlsafe_b64encode(
                        hashlib.sha256(data).digest()).rstrip(b"=").decode(), path)
                payload = {n for n in names if ".dist-info/" not in n}
                self.assertEqual(payload, expected_files())
                self.assertIn("Root-Is-Purelib: false", wheel.read(record_name.replace("RECORD", "WHEEL")).decode())

            # `cmake --install` honours its prefix and installs the same files.
            prefix = os.path.join(scratch, "prefix")
            run(["cmake", "--install", BUILD, "--prefix", prefix])
            self.assertEqual(files_under(prefix), {SITE + "/" + n for n in payload})


if __name__ == "__main__":
    unittest.main()
