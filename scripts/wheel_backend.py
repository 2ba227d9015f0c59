"""The build backend behind `pip install <checkout>` (pyproject.toml names it).

It configures and builds the extension modules with CMake, installs the
Python component with `cmake --install` into a staging folder, and packs that
folder into a wheel: what pip installs is exactly what `cmake --install`
installs. Standard library only, so that it runs without build isolation on a
machine that cannot download anything.

Where CMake builds:

- `--config-settings build-dir=PATH` or the environment variable
  BREPCORE_BUILD_DIR: that build folder, configured there if it is not yet and
  otherwise reused as it is (only the three module targets are brought up to
  date), so that a CI job that has built everything does not build again;
- otherwise a temporary folder, removed afterwards.

`--config-settings cmake-args="-DA=1 -DB=2"` (or BREPCORE_CMAKE_ARGS) adds
arguments to a fresh configuration.
"""
import base64
import csv
import hashlib
import io
import os
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "brepcore"
VERSION = "0.1.0"
SUMMARY = "Boundary-representation modelling kernel for Python 3.8, with model files and push/pull"
REQUIRES_PYTHON = ">=3.8,<3.9"
TARGETS = ("brepcore", "model_archive", "face_extruder")
COMPONENT = "python"

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIST_INFO = "%s-%s.dist-info" % (NAME, VERSION)

# Zip entries get one fixed time so that the same build gives the same wheel.
_ZIP_TIME = (1980, 1, 1, 0, 0, 0)


# The hooks pip calls -------------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    # CMake, Ninja, a compiler and pybind11 come from the system, not from an index.
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = os.path.join(metadata_directory, DIST_INFO)
    os.makedirs(folder, exist_ok=True)
    for name, text in _metadata_files().items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            out.write(text)
    return DIST_INFO


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    settings = _Settings(config_settings)
    with tempfile.TemporaryDirectory(prefix="brepcore-wheel-") as scratch:
        if settings.build_dir:
            build_dir = os.path.abspath(settings.build_dir)
        else:
            build_dir = os.path.join(scratch, "build")
        _build(build_dir, settings)
        staging = os.path.join(scratch, "staging")
        site_dir = _install(build_dir, staging)
        _check_modules(site_dir)
        wheel_name = "%s-%s-%s.whl" % (NAME, VERSION, _wheel_tag())
        _write_wheel(os.path.join(wheel_directory, wheel_name), site_dir)
    return wheel_name


# Settings --------------------------------------------------------------------

class _Settings:
    """What the caller asked for, from pip's config settings or the environment."""

    def __init__(self, config_settings):
        config = dict(config_settings or {})
        self.build_dir = config.pop("build-dir", None) or os.environ.get("BREPCORE_BUILD_DIR") or None
        args = config.pop("cmake-args", None)
        if args is None:
            args = os.environ.get("BREPCORE_CMAKE_ARGS", "")
        self.cmake_args = shlex.split(args)
        if config:
            raise ValueError("unknown config settings %s; known: build-dir, cmake-args" % sorted(config))


# CMake -------------------------------------------------------------------------

def _run(command, env=None):
    print("+ " + " ".join(shlex.quote(part) for part in command), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, env=env, stdout=sys.stderr)


def _cache_value(build_dir, name):
    """A variable of the build folder's CMakeCache.txt, or None."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep and key.split(":", 1)[0] == name:
                    return value
    except FileNotFoundError:
        pass
    return None


def _build(build_dir, settings):
    if _cache_value(build_dir, "CMAKE_HOME_DIRECTORY") is None:
        command = ["cmake", "-S", SOURCE_DIR, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                   "-DPython_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja"):
            command += ["-G", "Ninja"]
        _run(command + settings.cmake_args)
    elif os.path.realpath(_cache_value(build_dir, "CMAKE_HOME_DIRECTORY")) != os.path.realpath(SOURCE_DIR):
        raise RuntimeError("%s is the build folder of another source tree" % build_dir)
    _run(["cmake", "--build", build_dir, "--target"] + list(TARGETS))


def _install(build_dir, staging):
    """Installs the Python component under staging and returns the folder
    that holds the modules (the wheel's root)."""
    install_dir = _cache_value(build_dir, "BREPCORE_PYTHON_INSTALL_DIR")
    if install_dir is None:
        raise RuntimeError("%s has no BREPCORE_PYTHON_INSTALL_DIR: configure it again" % build_dir)
    # DESTDIR puts an absolute destination under staging as well as a relative one.
    prefix = "/prefix"
    env = dict(os.environ, DESTDIR=staging)
    _run(["cmake", "--install", build_dir, "--prefix", prefix, "--component", COMPONENT], env=env)
    root = install_dir if os.path.isabs(install_dir) else os.path.join(prefix, install_dir)
    return os.path.join(staging, root.lstrip("/"))


def _check_modules(site_dir):
    """The build folder's modules must load in this interpreter."""
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    names = set(os.listdir(site_dir))
    missing = [target for target in TARGETS if target + suffix not in names]
    if missing:
        raise RuntimeError("the build installed no %s for this interpreter (%s); found: %s"
                           % (", ".join(t + suffix for t in missing), sys.executable, ", ".join(sorted(names))))


# The wheel ---------------------------------------------------------------------

def _wheel_tag():
    interpreter = "cp%d%d" % sys.version_info[:2]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return "%s-%s-%s" % (interpreter, interpreter, platform)


def _metadata_files():
    metadata = "".join((
        "Metadata-Version: 2.1\n",
        "Name: %s\n" % NAME,
        "Version: %s\n" % VERSION,
        "Summary: %s\n" % SUMMARY,
        "Requires-Python: %s\n" % REQUIRES_PYTHON,
    ))
    wheel = "".join((
        "Wheel-Version: 1.0\n",
        "Generator: brepcore-wheel-backend\n",
        "Root-Is-Purelib: false\n",
        "Tag: %s\n" % _wheel_tag(),
    ))
    return {"METADATA": metadata, "WHEEL": wheel}


def _record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return "sha256=" + digest


def _write_wheel(path, root):
    entries = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(files):
            full = os.path.join(folder, name)
            entries.append((os.path.relpath(full, root).replace(os.sep, "/"), full))
    records = []
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as wheel:
        def add(arcname, data, mode):
            info = zipfile.ZipInfo(arcname, date_time=_ZIP_TIME)
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
            records.append((arcname, _record_hash(data), str(len(data))))

        for arcname, full in entries:
            with open(full, "rb") as source:
                data = source.read()
            add(arcname, data, 0o755 if os.access(full, os.X_OK) else 0o644)
        for name, text in sorted(_metadata_files().items()):
            add("%s/%s" % (DIST_INFO, name), text.encode("utf-8"), 0o644)
        record = io.StringIO()
        writer = csv.writer(record, lineterminator="\n")
        writer.writerows(records)
        writer.writerow(("%s/RECORD" % DIST_INFO, "", ""))
        info = zipfile.ZipInfo("%s/RECORD" % DIST_INFO, date_time=_ZIP_TIME)
        info.external_attr = (0o100000 | 0o644) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        wheel.writestr(info, record.getvalue().encode("utf-8"))
