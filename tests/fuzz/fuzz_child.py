"""Child side of the API fuzzer (see api_fuzz.py).

    python fuzz_child.py run SCRIPT [--trace] [--hang-after SECONDS]
    python fuzz_child.py describe

`run` executes a generated script one line at a time; an exception raised by a
line is the API answering and is ignored (with --trace it is reported on
stderr). Whatever kills the process is the finding: faulthandler prints the
Python stack, whose `<line N>` frames name the statement being executed, and
after --hang-after seconds it dumps the stack and exits with status 1.
`done` goes to stderr once every line has run, so an early exit is seen too.

`describe` prints the module's classes, methods and properties as JSON, read
from the signatures in pybind11's docstrings.
"""
import faulthandler
import json
import os
import re
import sys

DONE = "fuzz_child: done"


def report(text):
    # Unbuffered: the process may die right after.
    os.write(2, (text + "\n").encode())


def run(path, trace, hang_after):
    faulthandler.enable()
    if hang_after:
        faulthandler.dump_traceback_later(hang_after, exit=True)
    with open(path) as f:
        lines = f.read().splitlines()
    namespace = {"__name__": "__main__"}
    # The first line imports the module: were it to fail, every other line
    # would fail harmlessly and the run would pass without testing anything.
    exec(compile(lines[0], "<line 1>", "exec"), namespace)
    for number, line in enumerate(lines[1:], 2):
        if not line.strip() or line.startswith("#"):
            continue
        code = compile(line, "<line %d>" % number, "exec")
        try:
            exec(code, namespace)
        except Exception as e:
            if trace:
                report("fuzz_child: line %d raised %s" % (number, type(e).__name__))
    report(DONE)
    # Dropping the script's objects here, not in interpreter teardown, keeps a
    # crash in their destruction inside a Python frame that names it.
    namespace.clear()


_SIGNATURE = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> (.+)$")


def split_args(text):
    """'self: X, arg0: List[A, B]' -> ['self: X', 'arg0: List[A, B]']."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += ch == "["
        depth -= ch == "]"
        if ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def arg_type(arg):
    name, _, kind = arg.partition(": ")
    return name, kind.split(" = ")[0].replace("brepcore.", "")


def overloads(name, doc):
    result = []
    for line in (doc or "").splitlines():
        m = _SIGNATURE.match(line.strip())
        if not m or m.group(1) != name:
            continue
        args = [arg_type(a) for a in split_args(m.group(2))]
        has_self = bool(args) and args[0][0] == "self"
        result.append({"self": has_self, "args": [t for _, t in args[has_self:]],
                       "ret": m.group(3).replace("brepcore.", "")})
    return result


def describe():
    import inspect

    import brepcore

    api = {}
    for name in sorted(dir(brepcore)):
        cls = getattr(brepcore, name)
        if not isinstance(cls, type):
            continue
        info = {"bases": [b.__name__ for b in cls.__mro__[1:] if b.__module__ == "brepcore"],
                "methods": {}, "properties": {}}
        for attr in sorted(dir(cls)):
            if attr.startswith("__") and attr != "__init__":
                continue
            raw = inspect.getattr_static(cls, attr)
            if isinstance(raw, property):
                m = re.match(r"^\((.*)\) -> (.+)$", (raw.fget.__doc__ or "").strip().splitlines()[0])
                if m:
                    info["properties"][attr] = {"type": m.group(2).replace("brepcore.", ""),
                                                "writable": raw.fset is not None}
                continue
            found = overloads(attr, getattr(getattr(cls, attr), "__doc__", ""))
            if found:
                info["methods"][attr] = found
        api[name] = info
    json.dump(api, sys.stdout, sort_keys=True)


def main(argv):
    if argv[:1] == ["describe"]:
        describe()
    elif argv[:1] == ["run"] and len(argv) >= 2:
        hang_after = float(argv[argv.index("--hang-after") + 1]) if "--hang-after" in argv else 0
        run(argv[1], "--trace" in argv, hang_after)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
