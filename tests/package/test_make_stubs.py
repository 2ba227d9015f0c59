"""The stub generator on modules made here, with docstrings as pybind11 writes
them: what the real modules will show once their bindings name parameters,
take defaults and carry docstrings."""
import os
import sys
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))

import make_stubs  # noqa: E402


def function(doc, name):
    def f(*args, **kwargs):
        pass
    f.__doc__ = doc
    f.__name__ = name
    return f


def make_module():
    """A module "fake" shaped like a pybind11 module: a base class, a derived
    class with a nested enumeration, overloads, properties, a static method,
    constants and a free function."""
    fake = types.ModuleType("fake", "A module for the generator.")

    class Base:
        pass

    class Thing(Base):
        """A thing."""

    class Kind:
        pass

    for cls, qualname in ((Base, "Base"), (Thing, "Thing"), (Kind, "Thing.Kind")):
        cls.__module__ = "fake"
        cls.__qualname__ = qualname
        cls.__name__ = qualname.rsplit(".", 1)[-1]
    Kind.__init__ = function("__init__(self: fake.Thing.Kind, value: int) -> None\n", "__init__")
    Kind.First = Kind.__new__(Kind)
    Thing.Kind = Kind
    Base.Move = function("Move(self: fake.Base, arg0: float) -> None\n", "Move")
    Base.Size = function("Size(self: fake.Base) -> int\n", "Size")
    Thing.__init__ = function(
        "__init__(*args, **kwargs)\nOverloaded function.\n\n"
        "1. __init__(self: fake.Thing) -> None\n\nAn empty thing.\n\n"
        "2. __init__(self: fake.Thing, at: Tuple[float, float], kind: fake.Thing.Kind = <Kind.First: 0>, "
        "*, label: str = 'a, \"b\"') -> None\n\nA thing at a place.\n", "__init__")
    Thing.Move = function("Move(self: fake.Thing, arg0: float, arg1: float) -> None\n", "Move")
    Thing.Size = function("Size(self: fake.Thing) -> int\n", "Size")
    Thing.Parts = function(
        "Parts(self: fake.Thing, within: List[fake.Base], limit: Optional[int] = None, "
        "near: fake.Base = None) -> List[fake.Base]\n\nThe parts, \"\"\"quoted\"\"\" and C:\\path.\n", "Parts")
    Thing.Raw = function("Raw(self: fake.Thing, arg0: std::vector<CEdge *, std::allocator<CEdge *> >) -> Later\n",
                         "Raw")
    Thing.Pair = function("Pair(self: fake.Thing, arg0: Tuple[object, List[fake.Base]]) -> None\n", "Pair")
    Thing.Make = staticmethod(function("Make(arg0: Dict[str, int]) -> fake.Thing\n", "Make"))
    Thing.name = property(function("(self: fake.Thing) -> str\n", "name"))
    Thing.weight = property(function("(self: fake.Thing) -> float\n", ""), function("", ""), None, "In grams.")
    Thing.LIMIT = 3
    fake.Base, fake.Thing = Base, Thing
    fake.EPS = 1e-3
    fake.run = function("run(callback: Callable[[int], None], *args) -> handle\n", "run")
    fake.legacy = function("legacy(model, filename) -> model or None", "legacy")
    fake.opaque = function("Reads one record.", "opaque")
    return fake


class GeneratorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fake = make_module()
        cls.stub = make_stubs.generate(fake, {"fake": fake})
        cls.lines = cls.stub.splitlines()

    def line_of(self, start):
        found = [line.strip() for line in self.lines if line.strip().startswith(start)]
        self.assertEqual(len(found), 1, "%r in:\n%s" % (start, self.stub))
        return found[0]

    def test_signatures(self):
        cases = {
            # own module's names lose the module; a parameter's List is a Sequence;
            # a None default makes an Optional; defaults are elided
            "def Parts(": "def Parts(self, within: Sequence[Base], limit: Optional[int] = ..., "
                          "near: Optional[Base] = ...) -> List[Base]:",
            "def Pair(": "def Pair(self, arg0: Tuple[Any, Sequence[Base]]) -> None: ...",
            # what only C++ knows is Any
            "def Raw(": "def Raw(self, arg0: Any) -> Any: ...",
            "def Make(": "def Make(arg0: Dict[str, int]) -> Thing: ...",
            "def run(": "def run(callback: Callable[[int], None], *args: Any) -> Any: ...",
            # a C API docstring gives names only
            "def legacy(": "def legacy(model: Any, filename: Any) -> Any: ...",
            "def opaque(": "def opaque(*args: Any, **kwargs: Any) -> Any:",
            "EPS:": "EPS: float",
            "LIMIT:": "LIMIT: ClassVar[int]",
            "First:": "First: ClassVar[Thing.Kind]",
            "class Thing(": "class Thing(Base):",
        }
        for start, expected in cases.items():
            with self.subTest(start=start):
                self.assertEqual(self.line_of(start), expected)

    def test_overloads_keep_their_docstrings_and_keyword_only_parameters(self):
        at = self.stub.index("def __init__(self) -> None:")
        self.assertEqual(self.stub[at - len("@overload\n    "):at], "@overload\n    ")
        self.assertIn('"""An empty thing."""', self.stub)
        self.assertIn("def __init__(self, at: Tuple[float, float], kind: Thing.Kind = ..., *, label: str = ...) "
                      "-> None:", self.stub)

    def test_properties(self):
        self.assertIn("@property\n    def name(self) -> str: ...\n", self.stub)
        self.assertNotIn("name.setter", self.stub)
        self.assertIn('@property\n    def weight(self) -> float:\n        """In grams."""\n'
                      "    @weight.setter\n    def weight(self, value: float) -> None: ...", self.stub)

    def test_only_incompatible_overrides_are_marked(self):
        self.assertTrue(self.line_of("def Move(self, arg0: float, arg1").endswith("# type: ignore[override]"))
        sizes = [line for line in self.lines if "def Size(self) -> int" in line]
        self.assertEqual(len(sizes), 2)
        self.assertFalse([line for line in sizes if "ignore" in line])

    def test_output_is_valid_python_and_deterministic(self):
        compile(self.stub, "fake.pyi", "exec")
        self.assertIn('\\"\\"\\"quoted\\"\\"\\" and C:\\\\path.', self.stub)
        fake = make_module()
        self.assertEqual(make_stubs.generate(fake, {"fake": fake}), self.stub)
        self.assertNotIn("0x", self.stub)


if __name__ == "__main__":
    unittest.main()
