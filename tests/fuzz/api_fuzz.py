"""Random call sequences against the brepcore Python API.

Every sequence is generated from a seed as a plain script, one statement per
line after `from brepcore import *`, and run in a child interpreter
(fuzz_child.py) that ignores the Python exceptions each line may raise. A
child that dies on a signal, is stopped by a sanitizer, exits non-zero, stops
before its last line or runs past the timeout has found a fault; the script is
then shrunk to the fewest lines that still fail the same way.

The generator learns the classes, methods and argument kinds from the module's
docstrings, keeps every returned object in a pool grouped by kind, and draws
arguments from that pool. It walks the road a host walks most (a model with
undo, vertices, edges and faces made by the factory inside operations, added
to the top component, committed, undone, redone) and mixes in the rest of the
API around it. Small planar faces of their own (squares, two squares sharing an
edge, a square with a hole) are cut and joined by the topology operators and
erasing, with the arguments a host passes. The default mode also passes
hostile values: None, objects of the wrong kind, extreme numbers, objects of
released models and deleted entities, and calls the raw destruction, link and
recording methods. --valid keeps to calls a careful host could make.

    python api_fuzz.py --seeds 0:200 --calls 300 [--valid] [--timeout 20] [--jobs 2] [--out DIR]
                       [--build DIR] [--sanitize] [--shrink new|all|none] [--print SEED]

--build DIR runs the module of that build directory (PYTHONPATH=DIR/python)
and, when DIR was configured with BREPCORE_SANITIZE=ON, with the sanitizer
environment; --sanitize sets that environment explicitly. Children inherit
the environment otherwise. The exit status is 1 when any sequence failed.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import weakref

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, "fuzz_child.py")
HEADER = "from brepcore import *"
DONE = "fuzz_child: done"

# Methods that write one link or flag of the topology without keeping the
# rest consistent, destroy an entity behind the undo manager's back, or feed
# the undo manager directly. Only the hostile mode calls them.
RAW_METHODS = {
    "DeleteThis", "FastDelete", "Adopted", "NegativeID", "ExchangeData",
    "SetNext", "SetPrev", "SetParentLoop", "SetPartners", "LinkEdge", "DelinkEdge", "SetEdgeUseHead",
    "SetParentFace", "DisconnectVertex", "ConnectStartToVertex", "ConnectEndToVertex", "SetCurve",
    "AddEdge", "RemoveEdge", "SetFirstEdge", "SetLastEdge", "SetParentComponent", "UpdateEdgeLink",
    "AddEdgeNumber", "UpdateEdgeUseParent", "RemoveLoopNotDelete",
    "Record", "AddToUndoManager", "RecordNewEntity", "RecordDeleteEntity", "RecordAddEntityToComponent",
    "RecordRemoveEntityFromComponent", "RecordChangeEntity", "GetChangeEntityRecord", "SetEntityResult",
    "TraceEntity", "PopEntity",
}
# Live views written in place: the kernel does not record such a write.
RAW_PROPERTIES = {"p", "orig", "dir"}
# Loading builds entities from a file's contents, which name only fresh entities;
# the valid mode leaves it to the hostile one, except for the resources a host
# can make no other way.
LOADING = {"Load", "LoadData", "LoadDataAsComponent"}
RESOURCES = ("CMaterial", "CTexture", "CDib", "CFaceTextureCoords")
# What a host lists in a component: drawn things, never a component's own parts or a definition.
LISTABLE = ("CEdge", "CFace", "CGuideLine", "CComponentInstance", "CVertex")

PREFIX = {
    "CModel": "m", "CUndoManager": "u", "CEntityFactory": "f", "CComponent": "c",
    "CComponentDefinition": "d", "CComponentInstance": "ci", "CVertex": "v", "CEdge": "e",
    "CEdgeUse": "eu", "CLoop": "lp", "CFace": "fc", "CCurve": "cv", "CArcCurve": "cv",
    "CGuideLine": "g", "CMaterial": "mt", "CTexture": "tx", "CDib": "db", "CFaceTextureCoords": "tc",
    "ValidityMessage": "vm", "CInstancePath": "ip", "IChangeListener": "ls", "CVector3D": "p",
    "CVector2D": "q", "CPlane": "pl", "CMatrix": "mx", "CMatrix33": "mx", "CBoundingBox": "bb",
    "CStraightLine": "sl", "CEntity": "x", "CDrawingElement": "x", "EntityClass": "k",
}
# Arguments that are kernel handles are taken from the pool, not made afresh.
HANDLES = {"CModel", "CUndoManager", "CEntityFactory", "IChangeListener"}

FLOATS = ["0", "1", "-1", "0.5", "2", "3", "1e-9", "-2.5"]
HOSTILE = ["None", "object()", "-1", "2**31", "-2**31 - 1", "2**64", "float('nan')", "float('inf')",
           "-1e308", "5e-324", "''", "'\\x00'", "'\\udcff'", "'w' * 5000", "[]", "[None]", "[1, 'a']", "{}",
           "{'s': None}", "CEdge", "IChangeListener()", "CVector3D(float('nan'), 0, 0)", "CModel()", "b'x'",
           "bytearray()", "()"]
SKIP = object()


class Api:
    """The module's classes as fuzz_child.py describes them."""

    def __init__(self, description):
        self.classes = description
        self.entities = sorted(n for n, c in description.items() if n == "CEntity" or "CEntity" in c["bases"])
        self._instance, self._static = {}, {}
        for cls, info in description.items():
            methods = sorted((n, o) for n, o in info["methods"].items() if n != "__init__")
            self._instance[cls] = [n for n, o in methods if any(x["self"] for x in o)]
            self._static[cls] = [n for n, o in methods if not any(x["self"] for x in o)]

    def is_kind(self, kind, wanted):
        if kind == wanted or wanted == "object":
            return True
        cls = self.classes.get(kind)
        return bool(cls) and wanted in cls["bases"]

    def methods(self, cls):
        return self.classes.get(cls, {}).get("methods", {})

    def instance_methods(self, cls):
        return self._instance.get(cls, [])

    def static_methods(self, cls):
        return self._static.get(cls, [])

    def constructors(self, cls):
        return self.methods(cls).get("__init__", [])

    def properties(self, cls):
        return self.classes.get(cls, {}).get("properties", {})


def describe_api(config):
    out = subprocess.run([config.python, CHILD, "describe"], env=config.env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=120)
    if out.returncode != 0:
        raise SystemExit("cannot import brepcore in a child interpreter:\n" + out.stderr.decode(errors="replace"))
    return Api(json.loads(out.stdout))


class Var:
    def __init__(self, name, kind, model):
        self.name, self.kind, self.model = name, kind, model
        self.dead = False  # known destroyed: the valid mode no longer passes it


class Context:
    """A model with the handles the common road uses."""

    def __init__(self, model, undo, top, factory):
        self.model, self.undo, self.top, self.factory = model, undo, top, factory
        self.vertices = {}  # coordinates -> vertex variable
        self.edges = {}  # (start, end) variable names -> edge variable
        self.regions = []  # what the topology operators work on


class Region:
    """Planar faces drawn for the topology operators, away from what the other steps draw.
    The coordinates it keeps are where things were made; later cuts and undo may have moved
    on, which only makes an operator's arguments less apt."""

    def __init__(self, factory):
        self.factory = factory
        self.faces = []  # [face variable, outer loop variable or None, corner coordinates in loop order]
        self.holes = []  # [face variable, hole loop variable, corner coordinates]
        self.vertices = {}  # coordinates -> vertex variable
        self.sides = {}  # (from, to) coordinates -> edge variable the factory made
        self.edges = []  # [edge variable, from coordinates, to coordinates]
        self.hole_edges = []  # edge variables of hole loops
        self.shared = None  # the edge two faces run along
        self.coplanar = False  # whether those two faces lie in one plane
        self.inner = None  # the loop of a face lying inside another, whose hole it bounds
        self.bridges = []  # (face variable, edge variable) joining a face's outer loop and a hole
        self.middles = []  # (vertex variable, edge split at it or None, edge split off or None)


class Generator:
    """Builds one sequence as a list of (statement, label) lines."""

    def __init__(self, api, seed, calls, valid):
        self.api, self.calls, self.valid = api, calls, valid
        self.rng = random.Random("%s-%d" % ("valid" if valid else "hostile", seed))
        self.lines = []
        self.pool = []
        self.by_name = {}
        self.count = 0
        self.ctx = None
        self.contexts = []
        self.has_gl = False

    # -- output and pool --------------------------------------------------------

    def emit(self, text, label):
        self.lines.append((text, label))

    def new_name(self, kind):
        self.count += 1
        prefix = PREFIX.get(kind) or ("it" if kind.startswith("CEnum") or kind == "EntityIterator" else "o")
        return "%s%d" % (prefix, self.count)

    def assign(self, kind, expr, label, model):
        var = Var(self.new_name(kind), kind, model)
        self.emit("%s = %s" % (var.name, expr), label)
        self.pool.append(var)
        self.by_name[var.name] = var
        return var.name

    def kill_model(self, model):
        for var in self.pool:
            if var.model == model:
                var.dead = True
        self.contexts = [c for c in self.contexts if c.model != model]
        if self.ctx and self.ctx.model == model:
            self.ctx = self.contexts[-1] if self.contexts else None

    def candidates(self, kind, model=None):
        """Live objects of a kind that belong to the model (or to none). Both modes draw
        from these; the hostile mode brings in the others through hostile()."""
        return [v for v in self.pool if self.api.is_kind(v.kind, kind) and not v.dead
                and (model is None or v.model in (None, model))]

    def pick(self, items):
        """Recent items more often: they are the ones the sequence is working on."""
        if len(items) > 6 and self.rng.random() < 0.6:
            return self.rng.choice(items[-6:])
        return self.rng.choice(items)

    def chance(self, p):
        return self.rng.random() < p

    # -- arguments --------------------------------------------------------------

    def hostile(self):
        r = self.rng.random()
        stale = [v for v in self.pool if v.dead]
        if stale and r < 0.25:
            return self.rng.choice(stale).name
        if self.pool and r < 0.6:
            return self.rng.choice(self.pool).name
        return self.rng.choice(HOSTILE)

    def coordinate(self):
        return self.rng.choice(["0", "0", "1", "1", "2", "-1", "0.5", "3"])

    def vector(self):
        return "CVector3D(%s, %s, %s)" % (self.coordinate(), self.coordinate(), self.coordinate())

    def arg(self, kind, model, depth=0, receiver=None):
        """A source expression for an argument of the given kind, or SKIP. The valid mode
        lists only what a host lists in a component."""
        if not self.valid and self.chance(0.07):
            return self.hostile()
        if kind.startswith("Optional["):
            return "None" if self.chance(0.2) else self.arg(kind[9:-1], model, depth, receiver)
        if kind.startswith("List[") or kind == "list":
            inner = kind[5:-1] if kind.startswith("List[") else "CEntity"
            lists = [v for v in self.candidates(kind, model)]
            if lists and self.chance(0.2):
                return self.pick(lists).name
            items = [self.arg(inner, model, depth + 1, receiver) for _ in range(self.rng.choice([0, 1, 1, 2, 3]))]
            items = [i for i in items if i is not SKIP]
            return "[%s]" % ", ".join(items)
        if kind == "float":
            return self.rng.choice(FLOATS)
        if kind == "int":
            return str(self.rng.choice([0, 0, 1, 1, 2, 3, 4, 7]))
        if kind == "bool":
            return self.rng.choice(["True", "False"])
        if kind == "str":
            return self.rng.choice(['"a"', '"wall"', '"s"'])
        if kind == "dict":
            items = self.arg("List[CEntity]", model, depth + 1)
            return "{}" if self.chance(0.3) else '{"s": %s}' % items
        if kind == "bytearray":
            return self.rng.choice(['bytearray(b"\\x01\\x02\\x03")', "bytearray(16)"])
        if kind == "object":
            found = self.candidates("IChangeListener")
            return self.pick(found).name if found else SKIP
        if kind == "CVector3D" and not self.candidates(kind, model):
            return self.vector()
        found = self.candidates(kind, model)
        if self.valid and receiver and self.api.is_kind(receiver.kind, "CComponent") and kind == "CEntity":
            found = [v for v in found if v.kind in LISTABLE]
        constructors = self.api.constructors(kind)
        if found and (kind in HANDLES or not constructors or self.chance(0.5)):
            return self.pick(found).name
        if constructors and depth < 3:
            return self.construct(kind, model, depth + 1)
        if kind == "EntityClass":
            entities = self.candidates("CEntity", model)
            return "%s.GetClass()" % self.pick(entities).name if entities else SKIP
        return SKIP

    def construct(self, kind, model, depth=0):
        """`Kind(args)` from one of its constructors, or SKIP."""
        overload = self.rng.choice(self.api.constructors(kind))
        args = [self.arg(t, model, depth) for t in overload["args"]]
        if SKIP in args:
            return SKIP
        return "%s(%s)" % (kind, ", ".join(args))

    # -- calls from the description -------------------------------------------------

    def call(self, target, owner_cls, name, model):
        """Emits a call of method `name`; the result joins the pool when it is an object."""
        overload = self.rng.choice(self.api.methods(owner_cls)[name])
        args = [self.arg(t, model, receiver=self.by_name.get(target)) for t in overload["args"]]
        if SKIP in args:
            return None
        expr = "%s.%s(%s)" % (target, name, ", ".join(args))
        label = "%s.%s" % (owner_cls, name)
        ret = overload["ret"]
        self.forget_destroyed(target, name)
        if ret == "EntityIterator" and self.chance(0.6):
            self.emit("for _ in %s: pass" % expr, label)
            return None
        if ret in ("None", "bool", "int", "float", "str", "tuple") or (ret.startswith("List[") and self.chance(0.5)):
            self.emit(expr, label)
            return None
        if ret == "object":
            ret = "CEntity"
        return self.assign(ret, expr, label, model)

    def forget_destroyed(self, target, name):
        """What a call just destroyed: the valid mode does not pass it on purpose afterwards."""
        var = self.by_name.get(target)
        if var and name == "Release" and var.kind == "CModel":
            self.kill_model(var.name)
        elif var and name in ("DeleteThis", "FastDelete", "DeleteByUndoManager"):
            var.dead = True

    def generic(self):
        """A method of a pooled object, chosen by the object's kind."""
        everyone = self.pool if not self.valid and self.chance(0.1) else self.candidates("object")
        receivers = [v for v in everyone if self.api.instance_methods(v.kind)]
        if not receivers:
            return
        var = self.pick(receivers)
        names = self.api.instance_methods(var.kind)
        if self.valid:
            names = [n for n in names if n not in RAW_METHODS and n not in LOADING]
        if names:
            self.call(var.name, var.kind, self.rng.choice(names), var.model)

    def static(self):
        """A static method or a constructor of any class."""
        cls = self.rng.choice(sorted(self.api.classes))
        statics = self.api.static_methods(cls)
        if self.valid and (cls == "CModel" or cls in self.api.entities) and cls not in RESOURCES:
            statics = [n for n in statics if n not in LOADING]
        model = self.ctx.model if self.ctx else None
        if statics and self.chance(0.7):
            self.call(cls, cls, self.rng.choice(statics), None)
        elif self.api.constructors(cls) and cls != "CModel" and not (self.valid and cls == "IChangeListener"):
            expr = self.construct(cls, model)
            if expr is not SKIP:
                kind = "EntityIterator" if cls.startswith("CEnum") else cls
                self.assign(kind, expr, "%s()" % cls, model)

    def prop(self):
        """Reads or writes a property; a read value type may be a live view."""
        owners = [v for v in self.candidates("object") if self.api.properties(v.kind)]
        if not owners:
            return
        var = self.pick(owners)
        props = self.api.properties(var.kind)
        name = self.rng.choice(sorted(props))
        label = "%s.%s" % (var.kind, name)
        kind = props[name]["type"]
        writable = props[name]["writable"] and not (self.valid and name in RAW_PROPERTIES)
        if writable and self.chance(0.5):
            value = self.arg(kind, var.model)
            if value is not SKIP:
                self.emit("%s.%s = %s" % (var.name, name, value), label + "=")
        elif kind in self.api.classes:
            self.assign(kind, "%s.%s" % (var.name, name), label, var.model)
        else:
            self.emit("%s.%s" % (var.name, name), label)

    def wrong_self(self):
        """An unbound method of any class called on None or an object of another kind."""
        cls = self.rng.choice(sorted(c for c in self.api.classes if self.api.instance_methods(c)))
        names = self.api.instance_methods(cls)
        if names and self.pool:
            name = self.rng.choice(names)
            args = [self.hostile() for _ in self.api.methods(cls)[name][0]["args"]]
            receiver = "None" if self.chance(0.3) else self.hostile()
            self.emit("%s.%s(%s)" % (cls, name, ", ".join([receiver] + args)), "%s.%s" % (cls, name))

    # -- the common road ---------------------------------------------------------------

    def new_context(self):
        model = self.assign("CModel", "CModel()", "CModel()", None)
        self.by_name[model].model = model
        if self.chance(0.9):
            self.emit("%s.Activate()" % model, "CModel.Activate")
        if self.chance(0.85):
            self.emit("%s.EnableUndo()" % model, "CModel.EnableUndo")
        if self.chance(0.9):
            undo = self.assign("CUndoManager", "%s.UndoManager()" % model, "CModel.UndoManager", model)
        else:
            undo = self.assign("CUndoManager", "CUndoManager(%s)" % model, "CUndoManager()", model)
        top = self.assign("CComponent", "%s.GetTopComponent()" % model, "CModel.GetTopComponent", model)
        factory = self.assign("CEntityFactory", "CEntityFactory(%s)" % model, "CEntityFactory()", model)
        self.ctx = Context(model, undo, top, factory)
        self.contexts.append(self.ctx)

    def alive(self, name):
        var = self.by_name.get(name)
        return var is not None and not var.dead

    def vertex(self, xyz):
        ctx = self.ctx
        name = ctx.vertices.get(xyz)
        if name and self.alive(name) and self.chance(0.8):
            return name
        name = self.assign("CVertex", "%s.NewVertex(CVector3D(%s, %s, %s))" % ((ctx.factory,) + xyz),
                           "CEntityFactory.NewVertex", ctx.model)
        ctx.vertices[xyz] = name
        return name

    def edge(self, a, b):
        """The edge from vertex a to b (reused, maybe reversed) and whether it runs b to a."""
        ctx = self.ctx
        for key, reversed_ in (((a, b), False), ((b, a), True)):
            name = ctx.edges.get(key)
            if name and self.alive(name) and self.chance(0.8):
                return name, reversed_
        name = self.assign("CEdge", "%s.NewEdge(%s, %s, False)" % (ctx.factory, a, b), "CEntityFactory.NewEdge",
                           ctx.model)
        ctx.edges[(a, b)] = name
        return name, False

    def polygon(self):
        i, j, z = self.rng.randrange(3), self.rng.randrange(3), self.rng.choice([0, 0, 1])
        shape = self.rng.random()
        if shape < 0.55:
            return [(i, j, z), (i + 1, j, z), (i + 1, j + 1, z), (i, j + 1, z)]
        if shape < 0.85:
            corners = [(i, j, z), (i + 1, j, z), (i + 1, j + 1, z), (i, j + 1, z)]
            del corners[self.rng.randrange(4)]
            return corners
        return [(i, 0, 0), (i + 1, 0, 0), (i + 1, 0, 1), (i, 0, 1)]

    def loop(self, corners):
        ctx = self.ctx
        vertices = [self.vertex(c) for c in corners]
        loop = self.assign("CLoop", "%s.NewLoop()" % ctx.factory, "CEntityFactory.NewLoop", ctx.model)
        for k, a in enumerate(vertices):
            b = vertices[(k + 1) % len(vertices)]
            edge, reversed_ = self.edge(a, b)
            use = self.assign("CEdgeUse", "%s.NewEdgeUse(%s, %s)" % (ctx.factory, edge, reversed_),
                              "CEntityFactory.NewEdgeUse", ctx.model)
            self.emit("%s.AddEdgeUseToTail(%s)" % (loop, use), "CLoop.AddEdgeUseToTail")
        return loop

    def face(self):
        ctx = self.ctx
        corners = self.polygon()
        outer = self.loop(corners)
        face = self.assign("CFace", "%s.NewFace()" % ctx.factory, "CEntityFactory.NewFace", ctx.model)
        self.emit("%s.AddLoop(%s)" % (face, outer), "CFace.AddLoop")
        if len(corners) == 4 and corners[0][2] == corners[2][2] and self.chance(0.15):
            (x, y, z) = corners[0]
            hole = self.loop([(x + 0.25, y + 0.25, z), (x + 0.25, y + 0.75, z), (x + 0.75, y + 0.75, z),
                              (x + 0.75, y + 0.25, z)])
            self.emit("%s.SetIsOuterLoop(False)" % hole, "CLoop.SetIsOuterLoop")
            self.emit("%s.AddLoop(%s)" % (face, hole), "CFace.AddLoop")
        self.emit("%s.UpdatePlane()" % face, "CFace.UpdatePlane")

    def lone_edge(self):
        """An edge between two points of a small grid: often sharing vertices, and in the
        hostile mode sometimes from a vertex to itself."""
        a = self.vertex((self.rng.randrange(4), self.rng.randrange(4), self.rng.choice([0, 1, 2])))
        b = self.vertex((self.rng.randrange(4), self.rng.randrange(4), self.rng.choice([0, 1, 2])))
        if a != b or not self.valid:
            self.edge(a, b)

    def definition(self):
        ctx = self.ctx
        d = self.assign("CComponentDefinition", "%s.NewComponentDefinition()" % ctx.factory,
                        "CEntityFactory.NewComponentDefinition", ctx.model)
        self.emit("%s.addDefinition(%s)" % (ctx.model, d), "CModel.addDefinition")
        instance = self.assign("CComponentInstance", "%s.NewComponentInstance()" % ctx.factory,
                               "CEntityFactory.NewComponentInstance", ctx.model)
        self.emit("%s.SetDefinition(%s)" % (instance, d), "CComponentInstance.SetDefinition")
        if self.chance(0.5):
            self.emit("%s.SetTransform(CMatrix.NewFromData([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, %s, 0, 0, 1]))"
                      % (instance, self.coordinate()), "CComponentInstance.SetTransform")

    def material(self):
        ctx = self.ctx
        texture = "None"
        if self.chance(0.3):
            texture = self.assign("CTexture", 'CTexture.Load("t", 1, 1, CDib.Load(bytearray(12)))', "CTexture.Load",
                                  ctx.model)
        material = self.assign("CMaterial", 'CMaterial.Load("m", %s, False, 1, %s)' % (self.vector(), texture),
                               "CMaterial.Load", ctx.model)
        self.emit("%s.addMaterial(%s)" % (ctx.model, material), "CModel.addMaterial")
        faces = self.candidates("CFace", ctx.model)
        if faces:
            self.emit("%s.SetMaterial(%s)" % (self.pick(faces).name, material), "CFace.SetMaterial")

    def build(self):
        """What one drawing operation makes, then adds to a component."""
        ctx = self.ctx
        for _ in range(self.rng.choice([1, 1, 2, 3])):
            r = self.rng.random()
            if r < 0.55:
                self.face()
            elif r < 0.8:
                self.lone_edge()
            elif r < 0.85:
                self.definition()
            elif r < 0.9:
                self.material()
            elif r < 0.95:
                self.assign("CGuideLine", "%s.NewGuideLine()" % ctx.factory, "CEntityFactory.NewGuideLine", ctx.model)
            else:
                self.assign("CCurve", "%s.NewCurve()" % ctx.factory, "CEntityFactory.NewCurve", ctx.model)
        target = ctx.top
        components = self.candidates("CComponent", ctx.model)
        if components and self.chance(0.15):
            target = self.pick(components).name
        if self.chance(0.85):
            self.emit("%s.BatchAdd(%s)" % (target, ctx.factory), "CComponent.BatchAdd")
        else:
            for var in self.pool[-4:]:
                if self.api.is_kind(var.kind, "CDrawingElement"):
                    self.emit("%s.AddEntity(%s)" % (target, var.name), "CComponent.AddEntity")

    def operation(self, body):
        ctx = self.ctx
        self.count += 1
        self.emit('%s.StartOperation("op%d")' % (ctx.undo, self.count), "CUndoManager.StartOperation")
        body()
        r = self.rng.random()
        if r < 0.85:
            self.emit("%s.CommitOperation()" % ctx.undo, "CUndoManager.CommitOperation")
        elif r < 0.95:
            self.emit("%s.AbortOperation()" % ctx.undo, "CUndoManager.AbortOperation")

    def erase(self):
        """Deletes one or two drawn entities through the undo manager."""
        found = self.candidates("CDrawingElement", self.ctx.model) + self.candidates("CVertex", self.ctx.model)
        found = [v for v in found if v.name != self.ctx.top]
        for var in [self.pick(found) for _ in range(self.rng.choice([1, 2]))] if found else []:
            self.emit("%s.DeleteByUndoManager()" % var.name, "%s.DeleteByUndoManager" % var.kind)
            if self.valid:
                var.dead = True

    def move(self):
        found = self.candidates("CVertex", self.ctx.model)
        if found:
            self.emit("%s.SetPosition(%s)" % (self.pick(found).name, self.vector()), "CVertex.SetPosition")

    def edit(self):
        self.operation(self.rng.choice([self.build, self.build, self.build, self.erase, self.move]))

    def history(self):
        ctx = self.ctx
        step = self.rng.choice(["Undo", "Undo", "Undo", "Redo", "Redo"])
        for _ in range(self.rng.choice([1, 1, 2, 3])):
            self.emit("%s.%s()" % (ctx.undo, step), "CUndoManager." + step)

    def out_of_order(self):
        """A single step of the road, wherever the sequence happens to be."""
        ctx = self.ctx
        choice = self.rng.choice(["start", "commit", "abort", "batch", "add", "remove", "edge", "face", "erase"])
        if choice == "start":
            self.emit('%s.StartOperation("x")' % ctx.undo, "CUndoManager.StartOperation")
        elif choice == "commit":
            self.emit("%s.CommitOperation()" % ctx.undo, "CUndoManager.CommitOperation")
        elif choice == "abort":
            self.emit("%s.AbortOperation()" % ctx.undo, "CUndoManager.AbortOperation")
        elif choice == "batch":
            self.emit("%s.BatchAdd(%s)" % (ctx.top, ctx.factory), "CComponent.BatchAdd")
        elif choice in ("add", "remove"):
            found = [v for v in self.candidates("CEntity", ctx.model) if not self.valid or v.kind in LISTABLE]
            if found:
                method = "AddEntity" if choice == "add" else "RemoveEntity"
                self.emit("%s.%s(%s)" % (ctx.top, method, self.pick(found).name), "CComponent." + method)
        elif choice == "edge":
            self.lone_edge()
        elif choice == "face":
            self.face()
        else:
            self.erase()

    def model_state(self):
        ctx = self.ctx
        r = self.rng.random()
        if r < 0.5:
            method = self.rng.choice(["Activate", "Deactivate", "EnableUndo", "DisableUndo", "CloseComponent",
                                      "TestModelValidity", "ClearSelection"])
            self.emit("%s.%s()" % (ctx.model, method), "CModel." + method)
        elif r < 0.65:
            instances = self.candidates("CComponentInstance", ctx.model)
            if instances:
                self.emit("%s.OpenComponent(%s)" % (ctx.model, self.pick(instances).name), "CModel.OpenComponent")
                self.assign("CComponent", "%s.GetActiveComponent()" % ctx.model, "CModel.GetActiveComponent",
                            ctx.model)
        elif r < 0.8:
            entities = self.candidates("CEntity", ctx.model)
            chosen = sorted({self.pick(entities).name for _ in range(3)}) if entities else []
            self.emit("%s.SetSelection([%s])" % (ctx.model, ", ".join(chosen)), "CModel.SetSelection")
        elif r < 0.9:
            self.factory_or_undo()
        else:
            self.assign("ValidityMessage", "%s.GetLastError()" % ctx.model, "CModel.GetLastError", ctx.model)

    def factory_or_undo(self):
        ctx = self.ctx
        if self.chance(0.5):
            ctx.factory = self.assign("CEntityFactory", "CEntityFactory(%s)" % ctx.model, "CEntityFactory()",
                                      ctx.model)
        else:
            ctx.undo = self.assign("CUndoManager", "CUndoManager(%s)" % ctx.model, "CUndoManager()", ctx.model)

    def end_model(self):
        """Releases or drops the current model; its objects are stale from here on."""
        ctx = self.ctx
        if self.chance(0.6):
            self.emit("%s.Release()" % ctx.model, "CModel.Release")
        else:
            self.emit("del %s, %s, %s, %s" % (ctx.model, ctx.undo, ctx.top, ctx.factory), "del model")
            self.emit('__import__("gc").collect()', "gc.collect")
        self.kill_model(ctx.model)
        if not self.ctx or self.chance(0.7):
            self.new_context()

    def two_documents(self):
        """Two documents open: the active model's operation deletes, edits or adds uses to the other
        model's entities; then either model is committed, undone, redone or released, and the
        hostile mode commits through a new undo manager of a released model."""
        if len(self.contexts) < 2:
            self.new_context()
        ctx = self.ctx
        others = [c for c in self.contexts if c.model != ctx.model]
        if not others:
            return
        other = self.pick(others)
        kinds = ("CEdge", "CFace", "CVertex", "CLoop", "CComponent", "CComponentDefinition", "CGuideLine",
                 "CComponentInstance")
        theirs = [v for v in self.pool if not v.dead and v.model == other.model and v.kind in kinds]
        if not theirs:
            return
        self.emit("%s.Activate()" % ctx.model, "CModel.Activate")
        self.emit('%s.StartOperation("docs")' % ctx.undo, "CUndoManager.StartOperation")
        for _ in range(self.rng.choice([1, 2, 3])):
            var = self.pick(theirs)
            if var.dead:
                continue
            actions = ["delete"]
            if var.kind != "CVertex" and var.kind not in ("CLoop",):
                actions += ["hide"]
            if var.kind in LISTABLE and var.kind != "CVertex":
                actions += ["remove"]
            if var.kind == "CEdge":
                actions += ["use", "use"]
            if var.kind == "CVertex":
                actions += ["move"]
            if var.kind == "CFace":
                actions += ["loop"]
            action = self.rng.choice(actions)
            label = "%s.%s" % (var.kind, action)
            if action == "delete":
                if var.name in (other.top, other.model):
                    continue
                self.emit("%s.DeleteByUndoManager()" % var.name, label)
                if self.valid:
                    var.dead = True
            elif action == "hide":
                self.emit("%s.SetHide(%s)" % (var.name, self.rng.choice(["True", "False"])), label)
            elif action == "remove":
                self.emit("%s.RemoveEntity(%s)" % (other.top, var.name), label)
            elif action == "use":
                self.assign("CEdgeUse", "%s.NewEdgeUse(%s, %s)" % (ctx.factory, var.name, self.rng.choice(
                    ["True", "False"])), "CEntityFactory.NewEdgeUse", ctx.model)
            elif action == "move":
                self.emit("%s.SetPosition(%s)" % (var.name, self.vector()), label)
            elif action == "loop" and not self.valid:
                self.emit("%s.RemoveLoop(%s.GetOuterLoop())" % (var.name, var.name), label)
        r = self.rng.random()
        if r < 0.7:
            self.emit("%s.CommitOperation()" % ctx.undo, "CUndoManager.CommitOperation")
        elif r < 0.8:
            self.emit("%s.AbortOperation()" % ctx.undo, "CUndoManager.AbortOperation")
        for _ in range(self.rng.choice([1, 2, 3])):
            after = self.rng.choice(["release other", "release this", "undo", "undo", "redo", "commit",
                                     "manager of released"])
            if after == "release other" or (after == "manager of released" and self.valid):
                if other.model in [c.model for c in self.contexts]:
                    self.emit("%s.Release()" % other.model, "CModel.Release")
                    self.kill_model(other.model)
            elif after == "release this":
                if ctx.model in [c.model for c in self.contexts]:
                    self.emit("%s.Release()" % ctx.model, "CModel.Release")
                    self.kill_model(ctx.model)
            elif after == "manager of released":
                self.emit("%s.Release()" % other.model, "CModel.Release")
                self.kill_model(other.model)
                manager = self.assign("CUndoManager", "CUndoManager(%s)" % other.model, "CUndoManager()", None)
                self.emit('%s.StartOperation("x")' % manager, "CUndoManager.StartOperation")
                self.emit("%s.CommitOperation()" % manager, "CUndoManager.CommitOperation")
            else:
                live = [c for c in (ctx, other) if c.model in [k.model for k in self.contexts]]
                if live:
                    undo = self.pick(live).undo
                    step = {"undo": "Undo", "redo": "Redo", "commit": "CommitOperation"}[after]
                    self.emit("%s.%s()" % (undo, step), "CUndoManager." + step)
        if self.ctx is None:
            self.new_context()

    def iterate(self):
        found = [v for v in self.candidates("CEntity") if any(n.startswith("Enum") for n in
                                                               self.api.instance_methods(v.kind))]
        iterators = self.candidates("EntityIterator")
        if iterators and self.chance(0.3):
            self.emit("next(%s)" % self.pick(iterators).name, "EntityIterator.__next__")
        elif found:
            var = self.pick(found)
            name = self.rng.choice([n for n in self.api.instance_methods(var.kind) if n.startswith("Enum")])
            label = "%s.%s" % (var.kind, name)
            if self.chance(0.7):
                self.emit("for _ in %s.%s(): pass" % (var.name, name), label)
            else:
                self.assign("EntityIterator", "%s.%s()" % (var.name, name), label, var.model)

    def forget(self):
        """Drops a Python reference and collects: wrappers die while entities live on."""
        names = [v for v in self.pool if v.model and v.name not in (self.ctx.model, self.ctx.undo, self.ctx.top,
                                                                     self.ctx.factory)]
        if names and self.chance(0.7):
            var = self.pick(names)
            self.emit("del %s" % var.name, "del")
            var.dead = True
        self.emit('__import__("gc").collect()', "gc.collect")

    def listener(self):
        """A change listener: quiet in the valid mode; raising, incomplete or re-entrant otherwise."""
        methods = ["NewEntity", "DeleteEntity", "AddEntityToComponent", "RemoveEntityFromComponent",
                   "EntityChange", "ContainerUpdate"]
        body = "lambda self, *a: None"
        if not self.valid:
            body = self.rng.choice([body, "lambda self, *a: 1 / 0", "lambda self, *a: %s.Undo()" % self.ctx.undo,
                                    "lambda self, *a: a[0].DeleteThis()"])
            if self.chance(0.3):
                methods = self.rng.sample(methods, 3)
        self.count += 1
        cls = "Listener%d" % self.count
        self.emit("class %s(IChangeListener): %s = %s" % (cls, " = ".join(methods), body), "class listener")
        name = self.assign("IChangeListener", "%s()" % cls, "listener()", None)
        self.emit("%s.AddListener(%s)" % (self.ctx.undo, name), "CUndoManager.AddListener")

    def view(self):
        """A camera over the current top component and a pick helper or an input point finder that
        picks through it: a complete view in the valid mode; raising, incomplete, re-entrant or
        answering wrong kinds otherwise, with filters of the same kinds."""
        top, undo = self.ctx.top, self.ctx.undo
        methods = {
            "ComputeCameraRay": "lambda self, x, y: CStraightLine(CVector3D(x * 0.01 - 2, 2 - y * 0.01, 50), "
                                "CVector3D(0, 0, -1))",
            "ComputeHightAtRayDepth": "lambda self, d: 4.0",
            "GetViewWidth": "lambda self: 400",
            "GetViewHeight": "lambda self: 400",
            "GetCameraForward": "lambda self: CVector3D(0, 0, -1)",
            "GetCameraUp": "lambda self: CVector3D(0, 1, 0)",
            "GetActivateComponent": "lambda self: %s" % top,
        }
        test = "lambda self, e: True"
        if not self.valid:
            hostile = ["lambda self, *a: 1 / 0", "lambda self, *a: None", "lambda self, *a: float('nan')",
                       "lambda self, *a: 0", "lambda self, *a: %s.Undo()" % undo,
                       "lambda self, *a: [x.Erase(%s) for x in %s.EnumEntities()] and None" % (top, top)]
            for name in self.rng.sample(sorted(methods), self.rng.randint(0, 2)):
                methods[name] = self.rng.choice(hostile)
            if self.chance(0.2):
                del methods[self.rng.choice(sorted(methods))]
            test = self.rng.choice([test, "lambda self, e: e.Erase(%s)" % top, "lambda self, e: 1 / 0",
                                    "lambda self, e: 'yes'", "lambda self, e: %s.Undo()" % undo])
        self.count += 1
        cls, filter_cls = "View%d" % self.count, "Filter%d" % self.count
        self.emit("class %s(IView): %s" % (cls, "; ".join("%s = %s" % m for m in methods.items())), "class view")
        self.emit("class %s(IEntityFilter): Test = %s" % (filter_cls, test), "class filter")
        kind = self.rng.choice(["CPickHelper", "CInputPointFinder"])
        name = self.assign(kind, "%s(%s())" % (kind, cls), "%s(view)" % kind, self.ctx.model)
        entity_filter = self.rng.choice(["None", "%s()" % filter_cls])
        for _ in range(self.rng.randint(1, 3)):
            x, y = self.rng.randint(0, 400), self.rng.randint(0, 400)
            if kind == "CInputPointFinder":
                ref = self.rng.choice(["None", "CVector3D(1, 1, 0)"])
                self.emit("%s.Inference(%d, %d, %s, %s)" % (name, x, y, entity_filter, ref), "Inference")
                self.emit("(%s.snap_type, %s.snap_to, %s.Position())" % (name, name, name), "snap")
            elif self.chance(0.5):
                self.emit("%s.SinglePick(%d, %d, %d, %s)" % (name, x, y, self.rng.choice([1, 9, 40]), entity_filter),
                          "SinglePick")
                self.emit("[(i.e, i.inst_path, i.matrix()) for i in %s.GetPicked()]" % name, "GetPicked")
            else:
                self.emit("%s.MultiSelect(%d, %d, %d, %d, %d)" % (name, x, y, self.rng.randint(0, 300),
                                                                  self.rng.randint(0, 300), self.rng.choice([1, 2])),
                          "MultiSelect")
                self.emit("%s.GetSelected()" % name, "GetSelected")

    def render(self):
        """Render caches in a real offscreen context: faces and edges of the pool cached under
        random placements and materials, passes drawn (valid and not), instances filtered and
        drawn, objects dropped early. Later steps erase, undo and release what the caches and
        records name."""
        if not self.has_gl:
            self.emit("import offscreen_gl; _gl = offscreen_gl.OffscreenContext(16, 16); init_opengl()", "GL context")
            self.has_gl = True
        model = self.ctx.model
        faces = [v.name for v in self.candidates("CFace", model)]
        edges = [v.name for v in self.candidates("CEdge", model)]
        materials = [v.name for v in self.candidates("CMaterial", model)]
        material = self.assign("CBaseMaterial", "CBaseMaterial()", "CBaseMaterial()", model)
        self.emit("%s.type = %d" % (material, self.rng.choice([0, 1, 1, 2, 7])), "CBaseMaterial.type=")
        self.emit("%s.m = %s" % (material, self.rng.choice(materials + ["None"])), "CBaseMaterial.m=")
        matrix = self.rng.choice(["CMatrix()", "mirror", "scaled"])
        if matrix == "mirror":
            matrix = "CMatrix.Load([-1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 0], 1.0, False, True)"
        elif matrix == "scaled":
            matrix = "CMatrix.Load([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1], %s, False, True)" % self.rng.choice(
                ["2.0", "0.0", "-1.0", "1e300"])
        picked = self.rng.sample(faces, min(len(faces), self.rng.randint(0, 4)))
        lines = self.rng.sample(edges, min(len(edges), self.rng.randint(0, 4)))
        groups = "[CMaterialGroup([CFaceGroup([%s], %s)], %s)]" % (", ".join(picked), matrix,
                                                                  self.rng.choice([material, "None"]))
        cache = self.assign("CVBOCache", "CVBOCache()", "CVBOCache()", model)
        self.emit("%s.Build(%s, [CEdgeGroup([%s], %s)])" % (cache, groups, ", ".join(lines), matrix),
                  "CVBOCache.Build")
        passes = [0, 1, 2, 3] if self.valid else [-1, 0, 1, 2, 3, 4]
        for _ in range(self.rng.randint(1, 3)):
            self.emit("%s.Draw(%d)" % (cache, self.rng.choice(passes)), "CVBOCache.Draw")
        filtered = self.assign("CFilteredInstance", "CFilteredInstance()", "CFilteredInstance()", model)
        volume = "CGeomFilterVolume(%s)" % ", ".join(
            "CPlane(%s)" % p for p in self.rng.choice([["1, 0, 0, 50", "-1, 0, 0, 50", "0, 1, 0, 50",
                                                        "0, -1, 0, 50", "0, 0, -1, 50"], ["0, 0, 1, 0"] * 5]))
        self.emit("%s.DoFilter(%s, %s)" % (filtered, self.ctx.top, volume), "CFilteredInstance.DoFilter")
        fill = "[(setattr(r, 'model_cache', %s), setattr(r, 'material', %s)) for r in %s.EnumInstances()%s]" % (
            cache, material, filtered, "" if self.valid or self.chance(0.7) else "[1:]")
        self.emit(fill, "InstanceInfo fields")
        record = self.assign("InstanceInfo", "(%s.EnumInstances() or [InstanceInfo()])[0]" % filtered,
                             "CFilteredInstance.EnumInstances", model)
        for _ in range(self.rng.randint(1, 3)):
            self.emit("%s.DrawPass(%d)" % (filtered, self.rng.choice(passes)), "CFilteredInstance.DrawPass")
        self.emit("%s.DrawInst(%s, %d)" % (filtered, record, self.rng.choice(passes)), "CFilteredInstance.DrawInst")
        if self.chance(0.3):
            self.emit("del %s, %s" % (material, cache), "drop cache")
            self.mark_dead(material, cache)

    def destroy(self):
        found = [v for v in self.candidates("CEntity")]
        if found:
            var = self.pick(found)
            method = self.rng.choice(["DeleteThis", "FastDelete", "DeleteByUndoManager"])
            self.emit("%s.%s()" % (var.name, method), "%s.%s" % (var.kind, method))
            var.dead = True

    # -- the topology operators -----------------------------------------------------------

    def surgery(self):
        """Small planar faces drawn apart from the rest, then cut and joined by the operators
        with the arguments a host passes: mostly inside an operation, at times with recording
        off or outside any operation, undone and redone now and then. The hostile mode also
        damages their loops and rings, deletes their parts behind the operators' backs and
        passes stale, swapped or wrong arguments."""
        current = self.ctx
        others = [c for c in self.contexts if c is not current and c.regions]
        if others and self.chance(0.15):
            # A model that is not the active one: what it records must not land in another.
            self.ctx = self.rng.choice(others)
        ctx = self.ctx
        if not ctx.regions or self.chance(0.12):
            body = self.region
        else:
            region = self.pick(ctx.regions)

            def body():
                for _ in range(self.rng.choice([1, 2, 3, 3, 4, 5])):
                    self.cut(region)
        r = self.rng.random()
        if r < 0.7:
            self.operation(body)
        elif r < 0.85:
            self.unrecorded(body)
        else:
            body()
        if self.chance(0.2):
            self.history()
        if self.chance(0.15):
            self.emit("%s.TestModelValidity()" % ctx.model, "CModel.TestModelValidity")
        if self.ctx is ctx and current in self.contexts:
            self.ctx = current

    def unrecorded(self, body):
        """The body with recording switched off, and mostly on again afterwards."""
        ctx = self.ctx
        target, cls, off, on = self.rng.choice([(ctx.model, "CModel", "DisableUndo", "EnableUndo"),
                                                (ctx.model, "CModel", "Deactivate", "Activate"),
                                                (ctx.undo, "CUndoManager", "Disable", "Enable")])
        self.emit("%s.%s()" % (target, off), "%s.%s" % (cls, off))
        if self.chance(0.3):
            self.operation(body)
        else:
            body()
        if self.chance(0.85):
            self.emit("%s.%s()" % (target, on), "%s.%s" % (cls, on))

    @staticmethod
    def at(xyz):
        return "CVector3D(%s)" % ", ".join("%g" % c for c in xyz)

    @staticmethod
    def lerp(a, b, t):
        return tuple(p + (q - p) * t for p, q in zip(a, b))

    @staticmethod
    def centre(corners):
        return tuple(sum(c[k] for c in corners) / len(corners) for k in range(3))

    @staticmethod
    def arc(corners, i, j):
        """The corners from i to j (both included), going round."""
        out, k = [], i
        while True:
            out.append(corners[k])
            if k == j:
                return out
            k = (k + 1) % len(corners)

    def region(self):
        ctx = self.ctx
        # Apart from one another and from the grid the other steps draw on; now and then on it.
        x = 0 if self.chance(0.1) else 10 * (len(ctx.regions) + 1)
        # Mostly a factory of its own, whose batch is what the region made; otherwise the
        # shared one, whose batch lists again what earlier batches added.
        factory = ctx.factory
        if self.chance(0.7):
            factory = self.assign("CEntityFactory", "CEntityFactory(%s)" % ctx.model, "CEntityFactory()", ctx.model)
        region = Region(factory)
        ctx.regions.append(region)
        square = [(x, 0, 0), (x + 4, 0, 0), (x + 4, 4, 0), (x, 4, 0)]
        face = self.region_face(region, square)
        shape = self.rng.choice(["square", "coplanar", "folded", "hole", "hole", "inner"])
        if shape in ("coplanar", "folded"):
            far = ((x + 8, 0, 0), (x + 8, 4, 0))
            if shape == "folded":
                far = self.rng.choice([((x + 8, 0, 3), (x + 8, 4, 3)), ((x + 4, 0, 4), (x + 4, 4, 4))])
            region.shared = region.sides[(square[1], square[2])]
            region.coplanar = shape == "coplanar"
            self.region_face(region, [square[1], far[0], far[1], square[2]])
        elif shape == "hole":
            corners = [(x + 1, 1, 0), (x + 1, 3, 0), (x + 3, 3, 0), (x + 3, 1, 0)]  # clockwise from above
            if self.chance(0.5):
                hole = self.region_loop(region, corners, hole=True)
                self.emit("%s.SetIsOuterLoop(False)" % hole, "CLoop.SetIsOuterLoop")
                self.emit("%s.AddLoop(%s)" % (face, hole), "CFace.AddLoop")
            else:
                # AddHole turns the loop round when it runs the other way.
                if self.chance(0.5):
                    corners.reverse()
                hole = self.region_loop(region, corners, hole=True)
                self.emit("%s.AddHole(%s)" % (face, hole), "CFace.AddHole")
            region.holes.append([face, hole, corners])
        elif shape == "inner":
            # A face inside the square, and a hole of the square along the same edges.
            corners = [(x + 1, 1, 0), (x + 3, 1, 0), (x + 3, 3, 0), (x + 1, 3, 0)]
            self.region_face(region, corners)
            region.hole_edges.extend(region.sides[(a, b)] for a, b in zip(corners, corners[1:] + corners[:1]))
            region.inner = region.faces[-1][1]
            hole = self.assign("CLoop", "%s.MakeNewHole(%s)" % (face, region.inner), "CFace.MakeNewHole", ctx.model)
            region.holes.append([face, hole, corners[::-1]])
        self.add_region(region)

    def add_region(self, region):
        ctx = self.ctx
        if self.chance(0.85):
            self.emit("%s.BatchAdd(%s)" % (ctx.top, region.factory), "CComponent.BatchAdd")
        else:
            for name in [f[0] for f in region.faces] + [e[0] for e in region.edges]:
                self.emit("%s.AddEntity(%s)" % (ctx.top, name), "CComponent.AddEntity")

    def region_loop(self, region, corners, hole=False):
        ctx = self.ctx
        loop = self.assign("CLoop", "%s.NewLoop()" % region.factory, "CEntityFactory.NewLoop", ctx.model)
        for k, a in enumerate(corners):
            b = corners[(k + 1) % len(corners)]
            for xyz in (a, b):
                if xyz not in region.vertices:
                    region.vertices[xyz] = self.assign("CVertex", "%s.NewVertex(%s)" % (region.factory, self.at(xyz)),
                                                       "CEntityFactory.NewVertex", ctx.model)
            edge, reversed_ = region.sides.get((a, b)), False
            if edge is None and (b, a) in region.sides:
                edge, reversed_ = region.sides[(b, a)], True
            if edge is None:
                edge = self.assign("CEdge", "%s.NewEdge(%s, %s, False)" % (region.factory, region.vertices[a],
                                                                           region.vertices[b]),
                                   "CEntityFactory.NewEdge", ctx.model)
                region.sides[(a, b)] = edge
                region.edges.append([edge, a, b])
                if hole:
                    region.hole_edges.append(edge)
            use = self.assign("CEdgeUse", "%s.NewEdgeUse(%s, %s)" % (region.factory, edge, reversed_),
                              "CEntityFactory.NewEdgeUse", ctx.model)
            self.emit("%s.AddEdgeUseToTail(%s)" % (loop, use), "CLoop.AddEdgeUseToTail")
        return loop

    def region_face(self, region, corners):
        ctx = self.ctx
        loop = self.region_loop(region, corners)
        face = self.assign("CFace", "%s.NewFace()" % region.factory, "CEntityFactory.NewFace", ctx.model)
        self.emit("%s.AddLoop(%s)" % (face, loop), "CFace.AddLoop")
        self.emit("%s.UpdatePlane()" % face, "CFace.UpdatePlane")
        region.faces.append([face, loop, corners])
        return face

    def usable(self, names):
        """The names the step may pass: the live ones, and in the hostile mode now and then any."""
        live = [n for n in names if self.alive(n)]
        return live if self.valid or self.chance(0.85) else list(names)

    def face_entry(self, region, corners=3):
        entries = [f for f in region.faces if len(f[2]) >= corners]
        live = [f for f in entries if f[0] in self.usable([f[0]])]
        return self.rng.choice(live) if live else None

    def outer_of(self, entry):
        face, loop, _ = entry
        if loop and self.alive(loop) and self.chance(0.6):
            return loop
        return self.assign("CLoop", "%s.GetOuterLoop()" % face, "CFace.GetOuterLoop", self.ctx.model)

    def drawing(self):
        """The component lines and vertices are made in: the top one, or in the hostile mode now
        and then another (of another model, a definition, a deleted one)."""
        if not self.valid and self.chance(0.05):
            found = [v for v in self.pool if self.api.is_kind(v.kind, "CComponent")]
            if found:
                return self.rng.choice(found).name
        return self.ctx.top

    def vertex_at(self, region, xyz):
        """The vertex at a point: the one made there, or the one the component finds or makes."""
        name = region.vertices.get(xyz)
        if name and self.alive(name) and self.chance(0.7):
            return name
        name = self.assign("CVertex", "%s.PopulateVertex(%s)" % (self.drawing(), self.at(xyz)),
                           "CComponent.PopulateVertex", self.ctx.model)
        region.vertices[xyz] = name
        return name

    def hole_of(self, entry):
        face, hole, _ = entry
        if self.chance(0.6):
            return hole
        return self.assign("CLoop", "%s.GetLoop(1)" % face, "CFace.GetLoop", self.ctx.model)

    def line(self, region, p, q):
        edge = self.assign("CEdge", "%s.AddLine(%s, %s)" % (self.drawing(), self.at(p), self.at(q)),
                           "CComponent.AddLine", self.ctx.model)
        region.edges.append([edge, p, q])
        return edge

    def twist(self, args):
        """The hostile mode now and then swaps two arguments (the receiver among them) or passes
        a wrong value for one."""
        if self.valid or not self.chance(0.12):
            return args
        args = list(args)
        k = self.rng.randrange(len(args))
        if self.chance(0.5):
            m = self.rng.randrange(len(args))
            args[k], args[m] = args[m], args[k]
        else:
            args[k] = self.hostile()
        return args

    def operator(self, target, cls, method, args, ret=None):
        """Emits target.method(args), or Cls.method(...) when the receiver was twisted; an
        object result is assigned."""
        twisted = self.twist([target] + list(args))
        if twisted[0] == target:
            expr = "%s.%s(%s)" % (target, method, ", ".join(twisted[1:]))
        else:
            expr = "%s.%s(%s)" % (cls, method, ", ".join(twisted))
        label = "%s.%s" % (cls, method)
        if ret:
            return self.assign(ret, expr, label, self.ctx.model)
        self.emit(expr, label)
        return None

    def mark_dead(self, *names):
        """What a valid sequence just had deleted; it passes it no more."""
        for name in names:
            if self.valid and name in self.by_name:
                self.by_name[name].dead = True

    def cut(self, region):
        moves = [(4, self.cut_across), (3, self.split_edge), (2, self.join_at_vertex), (3, self.bridge_hole),
                 (2, self.unbridge), (3, self.erase_part), (2, self.join_faces), (3, self.loop_surgery),
                 (2, self.hole_surgery), (0.7, self.drop)]
        if not self.valid:
            moves += [(3, self.damage)]
            if self.chance(0.06):
                # The history moved in the middle of what should be one operation.
                ctx = self.ctx
                step = self.rng.choice(["Undo", "Redo", "AbortOperation", "CommitOperation"])
                self.emit("%s.%s()" % (ctx.undo, step), "CUndoManager." + step)
        self.rng.choices([m for _, m in moves], [w for w, _ in moves])[0](region)

    def cut_across(self, region):
        """A line across a face, corner to corner or side to side (straight or through the
        middle), and the face split along it; the new face joins the component."""
        entry = self.face_entry(region, 4)
        if not entry:
            return
        ctx = self.ctx
        face, _, corners = entry
        n = len(corners)
        i = self.rng.randrange(n)
        # Now and then to a neighbouring corner: the line is a side the loop runs along already.
        j = (i + (1 if self.chance(0.08) else self.rng.randint(2, n - 2))) % n
        sides = self.chance(0.4)
        holes = [h for h in region.holes if h[0] == face]
        if holes and not self.valid and self.chance(0.2):
            # Across the hole, splitting the face along a line that does not lie on it.
            hole_entry = self.rng.choice(holes)
            h = hole_entry[2]
            vp, vq = self.vertex_at(region, h[0]), self.vertex_at(region, h[2])
            edge = self.line(region, h[0], h[2])
            self.operator(face, "CFace", "Split", [vp, edge, edge, vq, self.hole_of(hole_entry)], "CFace")
            return
        if sides:
            # The ends are new vertices that split the two sides.
            p = self.lerp(corners[i], corners[(i + 1) % n], self.rng.choice([0.5, 0.5, 0.25]))
            q = self.lerp(corners[j], corners[(j + 1) % n], self.rng.choice([0.5, 0.5, 0.75]))
            one = [p] + self.arc(corners, (i + 1) % n, j) + [q]
            other = [q] + self.arc(corners, (j + 1) % n, i) + [p]
        else:
            p, q = corners[i], corners[j]
            one, other = self.arc(corners, i, j), self.arc(corners, j, i)
        vp, vq = self.vertex_at(region, p), self.vertex_at(region, q)
        if self.chance(0.3):
            middle = self.centre(corners)
            first, last = self.line(region, p, middle), self.line(region, middle, q)
        else:
            first = last = self.line(region, p, q)
        loop = self.outer_of(entry)
        new = self.operator(face, "CFace", "Split", [vp, first, last, vq, loop], "CFace")
        if self.chance(0.9):
            self.emit("%s.AddEntity(%s)" % (ctx.top, new), "CComponent.AddEntity")
        entry[2] = one
        region.faces.append([new, None, other])

    def split_edge(self, region):
        """A vertex on an edge: made by the factory and the edge split at it (the part split
        off joins the component), or put there by the component."""
        if not region.edges:
            return
        ctx = self.ctx
        k = self.rng.randrange(len(region.edges))
        edge, a, b = region.edges[k]
        if edge not in self.usable([edge]):
            return
        p = self.lerp(a, b, self.rng.choice([0.5, 0.5, 0.25]))
        if self.chance(0.35):
            region.vertices[p] = v = self.assign("CVertex", "%s.PopulateVertex(%s)" % (ctx.top, self.at(p)),
                                                 "CComponent.PopulateVertex", ctx.model)
            region.middles.append((v, None, None))
            return
        if self.valid or self.chance(0.8):
            v = self.assign("CVertex", "%s.NewVertex(%s)" % (ctx.factory, self.at(p)), "CEntityFactory.NewVertex",
                            ctx.model)
        else:
            # One off the edge, or one of its own ends.
            v = self.rng.choice(list(region.vertices.values()))
        new = self.operator(edge, "CEdge", "SplitByVertex", [v], "CEdge")
        if self.chance(0.85):
            self.emit("%s.AddEntity(%s)" % (ctx.top, new), "CComponent.AddEntity")
        region.vertices.setdefault(p, v)
        region.edges[k] = [edge, a, p]
        region.edges.append([new, p, b])
        region.middles.append((v, edge, new))

    def join_at_vertex(self, region):
        """The two edges at a vertex put on an edge joined again, or a vertex asked whether it
        can go."""
        ctx = self.ctx
        if region.middles and self.chance(0.8):
            v, edge, new = self.rng.choice(region.middles)
        elif region.vertices:
            v, edge, new = self.rng.choice(list(region.vertices.values())), None, None
        else:
            return
        if v not in self.usable([v]):
            return
        if edge and new and self.chance(0.5):
            keep, other = (edge, new) if self.chance(0.5) else (new, edge)
            self.operator(keep, "CEdge", "CombineTo", [other, v, ctx.top])
            self.mark_dead(other, v)
        else:
            self.operator(v, "CVertex", "CheckDelete", [ctx.top, self.rng.choice(["True", "False"])])
            self.mark_dead(v)

    def bridge_hole(self, region):
        """A line from a corner of a face to the nearest corner of its hole (straight, or
        through a vertex half-way), then the outer loop and the hole joined along it."""
        holes = [h for h in region.holes if h[1] in self.usable([h[1]])]
        if not holes:
            return
        hole_entry = self.rng.choice(holes)
        face, hole, inner = hole_entry
        entries = [f for f in region.faces if f[0] == face]
        if not entries:
            return
        entry = entries[0]
        c = self.rng.choice(entry[2])
        h = min(inner, key=lambda xyz: sum((s - t) ** 2 for s, t in zip(xyz, c)))
        vc, vh = self.vertex_at(region, c), self.vertex_at(region, h)
        if self.chance(0.25):
            middle = self.lerp(c, h, 0.5)
            first, last = self.line(region, c, middle), self.line(region, middle, h)
        else:
            first = last = self.line(region, c, h)
        outer, loop = self.outer_of(entry), self.hole_of(hole_entry)
        if self.chance(0.5):
            self.operator(face, "CFace", "CombineTwoLoops", [outer, vc, first, last, vh, loop])
        else:
            self.operator(face, "CFace", "CombineTwoLoops", [loop, vh, last, first, vc, outer])
        region.holes.remove(hole_entry)
        self.mark_dead(hole)
        region.bridges.extend([(face, first)] + ([(face, last)] if last != first else []))
        if self.chance(0.35):
            self.unbridge(region, (face, self.rng.choice([first, last])))

    def unbridge(self, region, bridge=None):
        """A bridge edge taken out again: the face's loop split at it, or the edge erased."""
        ctx = self.ctx
        if bridge:
            face, edge = bridge
        elif region.bridges and self.chance(0.8):
            face, edge = self.rng.choice(region.bridges)
        else:
            entry = self.face_entry(region)
            if not entry or not region.edges:
                return
            face, edge = entry[0], self.rng.choice(region.edges)[0]
        if edge not in self.usable([edge]) or face not in self.usable([face]):
            return
        if self.chance(0.6):
            self.operator(face, "CFace", "CombineWithSelf", [edge], "CLoop")
            if self.chance(0.3):
                self.operator(edge, "CEdge", "Erase", [ctx.top])
                self.mark_dead(edge)
        else:
            self.operator(edge, "CEdge", "Erase", [ctx.top])
            self.mark_dead(edge)

    def erase_part(self, region):
        """An edge erased (the faces around it repaired or gone with it), or a face erased."""
        ctx = self.ctx
        r = self.rng.random()
        if r < 0.65:
            edges = self.usable([e[0] for e in region.edges])
            if region.shared and region.shared in edges and self.chance(0.4):
                edge = region.shared
            elif edges:
                edge = self.rng.choice(edges)
            else:
                return
            self.operator(edge, "CEdge", "Erase", [ctx.top if self.chance(0.9) else "None"])
            self.mark_dead(edge)
        elif r < 0.9 or self.valid:
            entry = self.face_entry(region)
            if entry:
                self.operator(entry[0], "CFace", "Erase", [ctx.top])
                self.mark_dead(entry[0])
        else:
            # The plain erase of a drawing element: no repair of the topology around it.
            names = [f[0] for f in region.faces] + [e[0] for e in region.edges]
            if names:
                self.emit("CDrawingElement.Erase(%s, %s)" % (self.rng.choice(names), ctx.top),
                          "CDrawingElement.Erase")

    def join_faces(self, region):
        """The two faces on either side of the shared edge joined as erasing the edge joins
        them, loop by loop, or their holes and cycles moved between them."""
        if not region.shared or len(region.faces) < 2 or (self.valid and not region.coplanar):
            return
        ctx = self.ctx
        first, second = region.faces[0], region.faces[1]
        if self.chance(0.3):
            first, second = second, first
        r = self.rng.random()
        if r < 0.5:
            self.operator(first[0], "CFace", "CombineOtherFace", [second[0], region.shared])
            if self.chance(0.7):
                self.operator(second[0], "CFace", "Erase", [ctx.top])
                self.mark_dead(second[0])
        elif r < 0.75:
            self.operator(self.outer_of(first), "CLoop", "CombineOtherWhenEraseEdge",
                          [self.outer_of(second), region.shared])
        elif r < 0.9:
            self.operator(first[0], "CFace", "CheckAndMoveInnerLoop", [second[0]])
        else:
            self.operator(self.outer_of(first), "CLoop", "exchange_edgeuse_with_loop", [self.outer_of(second)])

    def loop_surgery(self, region):
        """Cuts of one loop: a spike out along a line and back that remove_tail, CombineWithSelf
        or erasing the line takes off again; the loop split along a line, the part split off
        taken by a new face; a hole joined into the outer loop."""
        entry = self.face_entry(region)
        if not entry:
            return
        ctx = self.ctx
        face, _, corners = entry
        n = len(corners)
        loop = self.outer_of(entry)
        r = self.rng.random()
        if r < 0.45:
            p = self.rng.choice(corners)
            vp = self.vertex_at(region, p)
            edge = self.line(region, p, self.centre(corners))
            before = self.assign("CEdgeUse", "%s.FindEdgeUseBeforVertex(%s)" % (loop, vp), "CLoop.FindEdgeUseBeforVertex",
                                 ctx.model)
            out = self.operator(loop, "CLoop", "InsertEdgeTo", [before, edge], "CEdgeUse")
            back = self.operator(loop, "CLoop", "InsertEdgeTo", [out, edge], "CEdgeUse")
            s = self.rng.random()
            if s < 0.4:
                self.operator(loop, "CLoop", "remove_tail", [self.rng.choice([back, back, out])])
            elif s < 0.7:
                self.operator(face, "CFace", "CombineWithSelf", [edge], "CLoop")
            elif s < 0.9:
                self.operator(edge, "CEdge", "Erase", [ctx.top])
                self.mark_dead(edge)
        elif r < 0.8 and n >= 4:
            i = self.rng.randrange(n)
            j = (i + self.rng.randint(2, n - 2)) % n
            vi, vj = self.vertex_at(region, corners[i]), self.vertex_at(region, corners[j])
            edge = self.line(region, corners[i], corners[j])
            edges = "[%s]" % edge
            if not self.valid and self.chance(0.15):
                edges = "[%s]" % ", ".join(self.rng.choice(region.edges)[0] for _ in range(2))
            part = self.operator(loop, "CLoop", "Split", [vi, edges, vj], "CLoop")
            new = self.assign("CFace", "%s.NewFace()" % region.factory, "CEntityFactory.NewFace", ctx.model)
            self.emit("%s.AddLoop(%s)" % (new, part), "CFace.AddLoop")
            self.emit("%s.UpdatePlane()" % new, "CFace.UpdatePlane")
            self.emit("%s.AddEntity(%s)" % (ctx.top, new), "CComponent.AddEntity")
            entry[2] = self.arc(corners, i, j)
            region.faces.append([new, part, self.arc(corners, j, i)])
        else:
            holes = [h for h in region.holes if h[0] == face and h[1] in self.usable([h[1]])]
            if not holes:
                return
            hole_entry = self.rng.choice(holes)
            c = self.rng.choice(corners)
            h = min(hole_entry[2], key=lambda xyz: sum((s - t) ** 2 for s, t in zip(xyz, c)))
            vc, vh = self.vertex_at(region, c), self.vertex_at(region, h)
            edge = self.line(region, c, h)
            self.operator(loop, "CLoop", "CombineOtherLoop", [vc, "[%s]" % edge, vh, hole_entry[1]])
            # The hole is empty now; the face lets it go.
            if self.chance(0.7):
                self.emit("%s.RemoveLoop(%s)" % (face, hole_entry[1]), "CFace.RemoveLoop")
                self.mark_dead(hole_entry[1])
            region.holes.remove(hole_entry)
            region.bridges.append((face, edge))

    def hole_surgery(self, region):
        """Holes: the loop inside a face shrunk from its outline added as a hole, the holes along
        an edge found or removed, holes outside a face moved to another, a hole along the
        loop of a face inside."""
        ctx = self.ctx
        r = self.rng.random()
        if r < 0.35:
            edges = self.usable(region.hole_edges)
            if not edges:
                return
            edge = self.rng.choice(edges)
            if self.chance(0.5):
                self.assign("CLoop", "%s.FindInnerLoop()" % edge, "CEdge.FindInnerLoop", ctx.model)
            else:
                self.operator(edge, "CEdge", "RemoveAllConnectedInnerLoop", [])
        elif r < 0.7:
            entry = self.face_entry(region)
            if not entry or any(h[0] == entry[0] for h in region.holes):
                return
            middle = self.centre(entry[2])
            corners = [self.lerp(c, middle, 0.5) for c in entry[2]]
            if self.chance(0.7):
                corners.reverse()
            made = len(region.edges)
            hole = self.region_loop(region, corners, hole=True)
            if self.chance(0.8):
                for edge, _, _ in region.edges[made:]:
                    self.emit("%s.AddEntity(%s)" % (ctx.top, edge), "CComponent.AddEntity")
            else:
                # The batch lists the region's earlier edges again.
                self.emit("%s.BatchAdd(%s)" % (ctx.top, region.factory), "CComponent.BatchAdd")
            self.operator(entry[0], "CFace", "AddHole", [hole])
            region.holes.append([entry[0], hole, corners])
        elif r < 0.85:
            if len(region.faces) < 2:
                return
            first, second = self.rng.sample(region.faces, 2)
            self.operator(first[0], "CFace", "CheckAndMoveInnerLoop", [second[0]])
        else:
            entry = self.face_entry(region)
            if not entry:
                return
            loop = region.inner
            if not self.valid and (not loop or self.chance(0.5)):
                loop = self.outer_of(self.rng.choice(region.faces))
            if loop:
                self.operator(entry[0], "CFace", "MakeNewHole", [loop], "CLoop")

    def drop(self, region):
        """A part deleted outside the operators: through the undo manager, or in the hostile
        mode at once."""
        names = [f[0] for f in region.faces] + [e[0] for e in region.edges] + list(region.vertices.values())
        if not self.valid:
            names += [f[1] for f in region.faces if f[1]] + [h[1] for h in region.holes]
        names = self.usable(names)
        if not names:
            return
        name = self.rng.choice(names)
        method = "DeleteByUndoManager" if self.valid else self.rng.choice(["DeleteByUndoManager", "FastDelete",
                                                                            "DeleteThis"])
        self.emit("%s.%s()" % (name, method), "%s.%s" % (self.by_name[name].kind, method))
        self.mark_dead(name)

    def damage(self, region):
        """A raw write that leaves a loop cycle or an edge's ring inconsistent, for the next
        operator to meet."""
        entry = self.face_entry(region)
        if not entry:
            return
        ctx = self.ctx
        loop = self.outer_of(entry)
        use = self.assign("CEdgeUse", "%s.GetEdgeUseHead()" % loop, "CLoop.GetEdgeUseHead", ctx.model)
        if self.chance(0.5):
            step = self.rng.choice(["Next", "Prev"])
            use = self.assign("CEdgeUse", "%s.%s()" % (use, step), "CEdgeUse." + step, ctx.model)
        uses = self.candidates("CEdgeUse")
        other = self.pick(uses).name if uses and self.chance(0.8) else use
        edge = self.rng.choice(region.edges)[0] if region.edges else None
        what = self.rng.choice(["SetNext", "SetPrev", "SetPartners", "loop head", "edge head", "DisconnectVertex",
                                "SetParentLoop", "DelinkEdge"])
        if what in ("SetNext", "SetPrev", "SetPartners"):
            self.emit("%s.%s(%s)" % (use, what, other), "CEdgeUse." + what)
        elif what == "loop head":
            self.emit("%s.SetEdgeUseHead(%s)" % (loop, self.rng.choice([other, "None"])), "CLoop.SetEdgeUseHead")
        elif what == "edge head" and edge:
            self.emit("%s.SetEdgeUseHead(%s)" % (edge, self.rng.choice([use, other, "None"])), "CEdge.SetEdgeUseHead")
        elif what == "DisconnectVertex" and edge:
            end = self.rng.choice(["GetStartVertex", "GetEndVertex"])
            self.emit("%s.DisconnectVertex(%s.%s())" % (edge, edge, end), "CEdge.DisconnectVertex")
        elif what == "SetParentLoop":
            loops = [f[1] for f in region.faces if f[1]] + [h[1] for h in region.holes]
            self.emit("%s.SetParentLoop(%s)" % (use, self.rng.choice(loops + ["None"])), "CEdgeUse.SetParentLoop")
        else:
            self.emit("%s.DelinkEdge()" % use, "CEdgeUse.DelinkEdge")

    def generate(self):
        steps = [  # (valid weight, hostile weight, step)
            (14, 10, self.edit), (6, 5, self.history), (4, 5, self.out_of_order), (3, 3, self.model_state),
            (0.4, 0.6, self.end_model), (0.3, 0.3, self.new_context), (3, 3, self.iterate), (1, 1, self.forget),
            (0.3, 0.5, self.listener), (18, 22, self.generic), (3, 4, self.static), (3, 3, self.prop),
            (0, 1.5, self.destroy), (0, 1, self.wrong_self), (5, 5, self.surgery), (1, 1.5, self.view),
            (0.8, 1, self.render), (0.6, 0.8, self.two_documents),
        ]
        weights = [s[0] if self.valid else s[1] for s in steps]
        self.new_context()
        while len(self.lines) < self.calls:
            step = self.rng.choices(steps, weights)[0][2]
            if self.ctx is None:
                self.new_context()
            step()
        return self.lines[:self.calls]


def script_text(lines):
    return "\n".join([HEADER] + [text for text, _ in lines]) + "\n"


# -- running -------------------------------------------------------------------------------

class Config:
    def __init__(self, python, env, timeout=20, calls=300, valid=False, jobs=2):
        self.python, self.env, self.timeout, self.calls, self.valid, self.jobs = \
            python, env, timeout, calls, valid, jobs
        self.tmp = tempfile.mkdtemp(prefix="api_fuzz-")
        weakref.finalize(self, shutil.rmtree, self.tmp, True)
        self.counter = 0
        self.lock = threading.Lock()

    def temp_path(self):
        with self.lock:
            self.counter += 1
            return os.path.join(self.tmp, "s%d.py" % self.counter)


class Outcome:
    """How a child ended: `kind` is None for a clean run."""

    def __init__(self, kind, site, line, rc, stderr, raised=None):
        self.kind, self.site, self.line, self.rc, self.stderr = kind, site, line, rc, stderr
        self.raised = raised or {}

    def same(self, other):
        return self.kind == other.kind and self.site == other.site


_FRAME = re.compile(r"#\d+ 0x[0-9a-f]+ in (.+?) /\S*?/((?:%s)/[^/\s]+):(\d+)"
                    % "|".join(["geometry", "entities", "model", "operations", "render", "interaction", "binding"]))


def sanitizer_site(stderr):
    """The two innermost frames of the report in the project's sources, as 'function file:line'
    (one frame alone is often an accessor that many faults pass through), and for a use
    after free the innermost such frame of the free."""
    def frames(block, count):
        return ["%s %s:%s" % (re.sub(r"\(.*", "", f), path, line) for f, path, line in _FRAME.findall(block)[:count]]

    start = max(stderr.find("ERROR: AddressSanitizer"), stderr.find("runtime error:"))
    site = " < ".join(frames(stderr[max(start, 0):].split("\n\n")[0], 2))
    freed = stderr.find("freed by thread")
    if site and freed >= 0:
        block = stderr[freed:].split("\n\n")[0]
        # Frees from Python's side (a wrapper's dealloc) have no project frame.
        other = [f for f in re.findall(r"#\d+ 0x[0-9a-f]+ in (.+?) /", block)
                 if not f.startswith(("operator delete", "free", "std::"))]
        site += " (freed in %s)" % (frames(block, 1) or [re.sub(r"\(.*", "", f) for f in other[:1]] or ["?"])[0]
    return site or None


def classify(rc, stderr, timed_out, lines):
    frames = re.findall(r'File "<line (\d+)>"', stderr)
    line = int(frames[-1]) if frames else None
    asan = re.search(r"ERROR: AddressSanitizer: (.+?)(?: on | in |:|$)", stderr, re.M)
    if timed_out or ("Timeout (" in stderr and rc == 1):
        kind = "hang"
    elif asan:
        kind = "asan " + asan.group(1)
    elif "runtime error:" in stderr:
        kind = "ubsan " + re.sub(r"0x[0-9a-f]+|\d+", "N", stderr.split("runtime error:")[1].splitlines()[0]).strip()
    elif rc < 0:
        try:
            kind = "signal " + signal.Signals(-rc).name
        except ValueError:
            kind = "signal %d" % -rc
    elif rc != 0:
        kind = "exit %d" % rc
    elif DONE not in stderr:
        kind = "early exit"
    else:
        return Outcome(None, None, None, rc, stderr)
    site = sanitizer_site(stderr) if kind.startswith(("asan", "ubsan")) else None
    if site is None and line is not None and 1 < line <= len(lines) + 1:
        site = lines[line - 2][1]
    elif site is None and DONE in stderr:
        site = "teardown"
    return Outcome(kind, site, line, rc, stderr[-20000:])


def run_lines(lines, config, trace=False, timeout=None):
    """Runs a generated sequence in a child and classifies how it ended."""
    timeout = timeout or config.timeout
    path = config.temp_path()
    with open(path, "w") as f:
        f.write(script_text(lines))
    cmd = [config.python, CHILD, "run", path, "--hang-after", str(timeout)] + (["--trace"] if trace else [])
    try:
        done = subprocess.run(cmd, env=config.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=timeout + 15)
        rc, stderr, timed_out = done.returncode, done.stderr.decode(errors="replace"), False
    except subprocess.TimeoutExpired as e:
        rc, stderr, timed_out = -9, (e.stderr or b"").decode(errors="replace"), True
    finally:
        os.unlink(path)
    outcome = classify(rc, stderr, timed_out, lines)
    if trace:
        outcome.raised = {int(n): exc for n, exc in re.findall(r"fuzz_child: line (\d+) raised (\w+)", stderr)}
    return outcome


def shrink(lines, failure, config):
    """Fewest lines that still fail as `failure` did: cut after the failing line, then
    drop chunks of halving size (delta debugging) until single lines cannot go."""
    timeout = min(config.timeout, 5) if failure.kind == "hang" else config.timeout

    def still_fails(candidate):
        return bool(candidate) and run_lines(candidate, config, timeout=timeout).same(failure)

    if failure.line and failure.line - 1 < len(lines) and still_fails(lines[:failure.line - 1]):
        lines = lines[:failure.line - 1]
    chunks = 2
    while len(lines) >= 2:
        size = -(-len(lines) // chunks)
        for start in range(0, len(lines), size):
            candidate = lines[:start] + lines[start + size:]
            if still_fails(candidate):
                lines = candidate
                chunks = max(chunks - 1, 2)
                break
        else:
            if size == 1:
                break
            chunks = min(len(lines), chunks * 2)
    return lines


def run_plain(text, config):
    """Runs a script as a host would: `python -X faulthandler SCRIPT`."""
    path = config.temp_path()
    with open(path, "w") as f:
        f.write(text)
    try:
        done = subprocess.run([config.python, "-X", "faulthandler", path], env=config.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=config.timeout)
        rc, stderr, timed_out = done.returncode, done.stderr.decode(errors="replace"), False
    except subprocess.TimeoutExpired:
        rc, stderr, timed_out = -9, "", True
    finally:
        os.unlink(path)
    return classify(rc, stderr + DONE, timed_out, [])


def standalone(lines, failure, config):
    """The sequence as a script that runs without fuzz_child.py: lines that raised are
    wrapped in try/except of the exception they raised, the rest run bare. Should that
    script not fail as the sequence did, the generated form is kept, with a note."""
    raised = run_lines(lines, config, trace=True).raised
    out = [HEADER]
    for number, (text, _) in enumerate(lines, 2):
        exc = raised.get(number)
        if exc is None:
            out.append(text)
        elif text.startswith(("for ", "class ")):
            out.extend(["try:", "    " + text, "except %s:" % exc, "    pass"])
        else:
            out.extend(["try: " + text, "except %s: pass" % exc])
    text = "\n".join(out) + "\n"
    if run_plain(text, config).kind == failure.kind:
        return text
    return "# Fails only line by line: python fuzz_child.py run THIS_FILE\n" + script_text(lines)


def describe_failure(failure):
    return "%s at %s" % (failure.kind, failure.site or "an unknown place")


class Finding:
    def __init__(self, seed, mode, failure, lines, minimal, script):
        self.seed, self.mode, self.failure, self.lines, self.minimal, self.script = \
            seed, mode, failure, lines, minimal, script


def fuzz(seeds, config, api, shrink_policy="new", out=None, log=print, max_failures=None, max_shrinks=None):
    """Runs the seeds; returns the findings (shrunk according to the policy, at most
    max_shrinks of them). With max_failures, seeds not yet started when that many
    have failed are skipped."""
    mode = "valid" if config.valid else "hostile"
    findings, shrunk, failed_seeds = [], set(), []
    lock = threading.Lock()

    def one(seed):
        if max_failures is not None and len(failed_seeds) >= max_failures:
            return None
        lines = Generator(api, seed, config.calls, config.valid).generate()
        failure = run_lines(lines, config)
        if failure.kind is None:
            return None
        key = (failure.kind, failure.site)
        with lock:
            failed_seeds.append(seed)
            do_shrink = shrink_policy == "all" or (shrink_policy == "new" and key not in shrunk)
            do_shrink = do_shrink and (max_shrinks is None or len(shrunk) < max_shrinks)
            if do_shrink:
                shrunk.add(key)
        log("FAIL %s seed %d: %s (line %s of %d)" % (mode, seed, describe_failure(failure), failure.line,
                                                     len(lines)))
        minimal = script = None
        if do_shrink:
            minimal = shrink(lines, failure, config)
            script = standalone(minimal, failure, config)
            log("minimal script for %s seed %d (%s), %d lines:\n%s" % (mode, seed, describe_failure(failure),
                                                                       len(minimal), script))
            if out:
                os.makedirs(out, exist_ok=True)
                base = os.path.join(out, "%s-seed%d" % (mode, seed))
                with open(base + ".py", "w") as f:
                    f.write("# %s seed %d: %s\n%s" % (mode, seed, describe_failure(failure), script))
                with open(base + ".log", "w") as f:
                    f.write(run_lines(minimal, config).stderr)
        return Finding(seed, mode, failure, lines, minimal, script)

    with concurrent.futures.ThreadPoolExecutor(max_workers=config.jobs) as pool:
        for finding in pool.map(one, seeds):
            if finding:
                findings.append(finding)
    return findings


def summary(findings):
    groups = collections.OrderedDict()
    for f in findings:
        groups.setdefault((f.failure.kind, f.failure.site), []).append(f.seed)
    return "\n".join("%4d x %s at %s (seeds %s)" % (len(s), k, site, " ".join(map(str, s[:8])))
                     for (k, site), s in groups.items())


# -- environment ---------------------------------------------------------------------------

def sanitizer_env(env):
    """The environment an uninstrumented interpreter needs to load the instrumented module
    (as tests/CMakeLists.txt gives it to CTest's Python tests); a report ends in abort(),
    so faulthandler names the line."""
    cxx = os.environ.get("CXX", "g++")
    runtimes = [subprocess.run([cxx, "-print-file-name=" + lib], stdout=subprocess.PIPE,
                               universal_newlines=True).stdout.strip() for lib in ("libasan.so", "libstdc++.so")]
    env = dict(env)
    env["LD_PRELOAD"] = " ".join(runtimes)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1:abort_on_error=1")
    env.setdefault("PYTHONMALLOC", "malloc")
    return env


def build_settings(build):
    """PYTHONPATH, interpreter and sanitizer flag of a CMake build directory."""
    cache = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"^(\w+):\w+=(.*)$", line.strip())
            if m:
                cache[m.group(1)] = m.group(2)
    sanitize = cache.get("BREPCORE_SANITIZE", "OFF").upper() in ("ON", "1", "TRUE", "YES")
    return os.path.join(os.path.abspath(build), "python"), cache.get("Python_EXECUTABLE"), sanitize


def make_config(args):
    env = dict(os.environ)
    python = args.python or sys.executable
    sanitize = args.sanitize
    if args.build:
        path, cached_python, build_sanitize = build_settings(args.build)
        env["PYTHONPATH"] = path + os.pathsep + env.get("PYTHONPATH", "")
        python = args.python or cached_python or python
        sanitize = sanitize or build_sanitize
    if sanitize:
        env = sanitizer_env(env)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return Config(python, env, args.timeout, args.calls, args.valid, args.jobs)


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        if ":" in part:
            a, b = part.split(":")
            seeds.extend(range(int(a), int(b)))
        else:
            seeds.append(int(part))
    return seeds


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", default="0:200", help="A:B (B excluded) or a comma list")
    parser.add_argument("--calls", type=int, default=300, help="statements per sequence")
    parser.add_argument("--valid", action="store_true", help="only calls a careful host could make")
    parser.add_argument("--timeout", type=float, default=20, help="seconds before a sequence counts as a hang")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--out", help="directory for the minimal scripts and their logs")
    parser.add_argument("--shrink", choices=["new", "all", "none"], default="new",
                        help="shrink the first failure of each kind and site (new), every failure, or none")
    parser.add_argument("--build", help="CMake build directory whose module to run")
    parser.add_argument("--sanitize", action="store_true", help="run children with the sanitizer environment")
    parser.add_argument("--python", help="Python 3.8 interpreter for the children")
    parser.add_argument("--print", type=int, metavar="SEED", help="print the script of one seed and exit")
    args = parser.parse_args(argv)

    config = make_config(args)
    api = describe_api(config)
    if args.print is not None:
        sys.stdout.write(script_text(Generator(api, args.print, args.calls, args.valid).generate()))
        return 0
    seeds = parse_seeds(args.seeds)
    started = time.time()
    findings = fuzz(seeds, config, api, args.shrink, args.out, log=lambda s: print(s, flush=True))
    mode = "valid" if args.valid else "hostile"
    print("%s: %d of %d sequences failed in %.0f s" % (mode, len(findings), len(seeds), time.time() - started))
    if findings:
        print(summary(findings))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
