"""Model files: round trips, the stream's layout, the three root forms, and
what a damaged or hostile file does."""
import copyreg
import gc
import io
import os
import pickle
import pickletools
import subprocess
import sys
import tempfile
import unittest
import warnings
from unittest import mock

import core
import model_archive
from box_fixture import add_box
from core import CMatrix, CMatrix33, CVector3D


def rich_model():
    """A box with a textured material and texture coordinates, flagged edges,
    a guide line, and a definition placed twice: by an instance in the top
    component and by one inside another definition."""
    model = core.CModel()
    dib = core.CDib.Load(bytearray(b"\x01\x02\x03\x04" * 5))
    texture = core.CTexture.Load("bricks", 2.5, 1.25, dib)
    red = core.CMaterial.Load("red", CVector3D(1, 0, 0), True, 0.5, texture)
    blue = core.CMaterial.Load("blue", CVector3D(0, 0, 1), False, 1.0, None)
    model.addMaterial(red)
    model.addMaterial(blue)

    factory = core.CEntityFactory(model)
    _, edges, faces = add_box(factory, material=red)
    edges[0].SetHide(True)
    edges[1].SetSoft(True)
    edges[2].SetSmooth(True)
    faces[1].SetHide(True)
    faces[0].SetTextureCoords(core.CFaceTextureCoords.Load(CMatrix33.Load([1, 2, 3, 4, 5, 6, 7, 8, 9])))
    top = model.GetTopComponent()
    top.BatchAdd(factory)
    top.AddEntity(core.CGuideLine.Load(CVector3D(1, 2, 3), CVector3D(0, 0, 1)))

    part = core.CComponentDefinition.Load("part", "a part", "/parts/part.kmod", [], {}, False)
    part_factory = core.CEntityFactory(model)
    add_box(part_factory, origin=(5.0, 0.0, 0.0), material=blue)
    part.BatchAdd(part_factory)
    placement = CMatrix()
    placement.RotateZ(90)
    placement.SetRow(3, CVector3D(10, 0, 0))
    placement.scale = 2
    placement.TestMatrix()
    outer = core.CComponentDefinition.Load("assembly", "", "", [], {}, True)
    outer.AddEntity(core.CComponentInstance.Load(False, "inner", CMatrix(), None, part, False, False))
    # The assembly is listed first: the part is written in full inside it.
    model.addDefinition(outer)
    model.addDefinition(part)
    top.AddEntity(core.CComponentInstance.Load(True, "placed", placement, red, part, True, True))
    return model


def matrix_values(m, rows):
    return [m.get(i, j) for i in range(rows) for j in range(3)]


def entities(comp):
    return list(comp.EnumEntities())


def summary(model):
    """Every written field of a model, with sharing shown as indices into
    per-kind tables, so two models compare equal exactly when a file keeps
    everything."""
    tables = {}

    def ref(kind, obj, describe):
        table = tables.setdefault(kind, [])
        for i, (o, _) in enumerate(table):
            if o is obj:
                return i
        table.append((obj, None))
        table[-1] = (obj, describe(obj))
        return len(table) - 1

    def vec(v):
        return (round(v.x, 9), round(v.y, 9), round(v.z, 9))

    def texture(t):
        dib = t.GetDib()
        return (t.name, t.size_u, t.size_v, bytes(dib.GetData()) if dib else None)

    def material(m):
        if m is None:
            return None
        tex = m.GetTexture()
        return ref("material", m, lambda m: (m.name, vec(m.color), m.use_opacity, m.opacity,
                                              None if tex is None else ref("texture", tex, texture)))

    def vertex(v):
        return ref("vertex", v, lambda v: vec(v.p))

    def edge(e):
        return ref("edge", e, lambda e: (e.IsHide(), vertex(e.GetStartVertex()), vertex(e.GetEndVertex()),
                                          e.IsSoft(), e.IsSmooth()))

    def face(f):
        def loops(f):
            return [(lp.IsOuterLoop(), lp.IsConvex(),
                     [(edge(u.GetEdge()), u.IsEdgeReversed()) for u in lp.EnumEdgeUse()])
                    for lp in f.EnumLoops()]
        tc = f.GetTextureCoords()
        plane = f.GetPlane()
        return ref("face", f, lambda f: (f.IsHide(), (plane.x, plane.y, plane.z, plane.w), loops(f),
                                          material(f.GetMaterial()),
                                          None if tc is None else matrix_values(tc.GetFrontTextureCoords(), 3)))

    def definition(d):
        return ref("definition", d, lambda d: (d.name, d.description, d.file_path, d.is_group,
                                                [entity(e) for e in entities(d)]))

    def entity(e):
        kind = type(e).__name__
        if kind == "CEdge":
            return ("edge", edge(e))
        if kind == "CFace":
            return ("face", face(e))
        if kind == "CGuideLine":
            return ("guide", vec(e.orig), vec(e.dir))
        if kind == "CComponentInstance":
            tm = e.GetTransform()
            return ("instance", e.IsHide(), e.name, matrix_values(tm, 4), tm.scale, tm.is_identity,
                    tm.is_orthogonal, material(e.GetMaterial()), definition(e.GetDefinition()), e.is_group,
                    e.is_image)
        return (kind,)

    result = ([material(model.getMaterial(i)) for i in range(model.getNumMaterials())],
              [definition(model.getDefinition(i)) for i in range(model.getNumDefinition())],
              [entity(e) for e in entities(model.GetTopComponent())])
    return result, {kind: [d for _, d in table] for kind, table in tables.items()}


def globals_of(data):
    """The globals a stream names, in the order they first appear, and its protocol."""
    names = []

    class Recorder(pickle.Unpickler):
        def find_class(self, module, name):
            names.append("%s.%s" % (module, name))
            return bytearray if name == "bytearray" else (lambda *args: args)

    Recorder(io.BytesIO(data)).load()
    op, protocol, _ = next(pickletools.genops(data))
    return names, protocol if op.name == "PROTO" else 0


def record(reader, *args):
    """A pickle reduce record calling a reader of model_archive (for
    hand-assembled files)."""
    class Record:
        def __reduce__(self):
            return getattr(model_archive, reader), args
    return Record()


def model_is_empty(model):
    return (model.getNumMaterials(), model.getNumDefinition(), model.GetTopComponent().getNumEntities()) == (0, 0, 0)


def varied_model():
    """The rich model, plus what makes a stream long: a 14 x 14 grid of faces
    (hundreds of memo entries, several frames), a face with a hole, names
    outside ASCII and longer than 255 bytes, a bitmap larger than a frame, and
    guide lines that make the top list 2001 long (the writer appends in
    batches of 1000)."""
    model = rich_model()
    big = core.CTexture.Load("ä" * 200, 1.0, 2.0, core.CDib.Load(bytearray(range(256)) * 300))
    paint = core.CMaterial.Load("Ölfarbe", CVector3D(0.25, 0.5, 0.75), False, 1.0, big)
    model.addMaterial(paint)
    factory = core.CEntityFactory(model)
    n = 14
    vertices = [[factory.NewVertex(CVector3D(i, j, -1)) for j in range(n + 1)] for i in range(n + 1)]
    along_x = [[factory.NewEdge(vertices[i][j], vertices[i + 1][j], False) for j in range(n + 1)] for i in range(n)]
    along_y = [[factory.NewEdge(vertices[i][j], vertices[i][j + 1], False) for j in range(n)] for i in range(n + 1)]
    for i in range(n):
        for j in range(n):
            loop = factory.NewLoop()
            for edge, reversed_ in ((along_x[i][j], False), (along_y[i + 1][j], False), (along_x[i][j + 1], True),
                                    (along_y[i][j], True)):
                loop.AddEdgeUseToTail(factory.NewEdgeUse(edge, reversed_))
            face = factory.NewFace()
            face.AddLoop(loop)
            face.UpdatePlane()
            if (i + j) % 3 == 0:
                face.SetMaterial(paint)
    # A square with a square hole, away from the grid.
    loops = []
    for size in (4.0, 1.0):
        corners = [factory.NewVertex(CVector3D(20 + x * size, y * size, 0)) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
        loop = factory.NewLoop()
        for k in range(4):
            loop.AddEdgeUseToTail(factory.NewEdgeUse(factory.NewEdge(corners[k], corners[(k + 1) % 4], False), False))
        loops.append(loop)
    holed = factory.NewFace()
    for loop in loops:
        holed.AddLoop(loop)
    holed.UpdatePlane()
    top = model.GetTopComponent()
    top.BatchAdd(factory)
    for k in range(2001 - len(model_archive.save_CComponent(top))):
        top.AddEntity(core.CGuideLine.Load(CVector3D(k, -5, 0), CVector3D(0, 1, 0)))
    return model


def plain_pickle(model):
    """The model written by the interpreter's own pickler, with each record
    made the plain way, in Python: the stream a model file holds."""
    m = model_archive
    kept = (core.CEdge, core.CFace, core.CComponentInstance, core.CGuideLine)

    def listed(comp):
        return [e for e in comp.EnumEntities() if type(e) in kept]

    def matrix(o, rows):
        return [o.get(i, j) for i in range(rows) for j in range(3)]

    reducers = {
        core.CVector3D: lambda o: (m.load_CVector3D, (o.x, o.y, o.z)),
        core.CPlane: lambda o: (m.load_CPlane, (o.x, o.y, o.z, o.w)),
        core.CMatrix33: lambda o: (m.load_CMatrix33, (matrix(o, 3),)),
        core.CMatrix: lambda o: (m.load_CMatrix, (matrix(o, 4), o.scale, o.is_identity, o.is_orthogonal)),
        core.CVertex: lambda o: (m.load_CVertex, (o.p,)),
        core.CEdge: lambda o: (m.load_CEdge, (o.IsHide(), o.GetStartVertex(), o.GetEndVertex(), o.IsSoft(),
                                              o.IsSmooth())),
        core.CEdgeUse: lambda o: (m.load_CEdgeUse, (o.GetEdge(), o.IsEdgeReversed())),
        core.CLoop: lambda o: (m.load_CLoop, (o.IsOuterLoop(), o.IsConvex(), list(o.EnumEdgeUse()))),
        core.CFace: lambda o: (m.load_CFace, (o.IsHide(), o.GetPlane(), list(o.EnumLoops()), o.GetMaterial(),
                                              o.GetTextureCoords())),
        core.CGuideLine: lambda o: (m.load_CGuideLine, (o.orig, o.dir)),
        core.CFaceTextureCoords: lambda o: (m.load_CFaceTextureCoords, (o.GetFrontTextureCoords(),)),
        core.CDib: lambda o: (m.load_CDib, (o.GetData(),)),
        core.CTexture: lambda o: (m.load_CTexture, (o.name, o.size_u, o.size_v, o.GetDib())),
        core.CMaterial: lambda o: (m.load_CMaterial, (o.name, o.color, o.use_opacity, o.opacity, o.GetTexture())),
        core.CComponentDefinition: lambda o: (m.load_CComponentDefinition, (o.name, o.description, o.file_path,
                                                                              listed(o), o.is_group)),
        core.CComponentInstance: lambda o: (m.load_CComponentInstance, (o.IsHide(), o.name, o.GetTransform(),
                                                                          o.GetMaterial(), o.GetDefinition(),
                                                                          o.is_group, o.is_image)),
        core.CModel: lambda o: (m.load_CModel, ([o.getMaterial(i) for i in range(o.getNumMaterials())],
                                                [o.getDefinition(i) for i in range(o.getNumDefinition())],
                                                listed(o.GetTopComponent()))),
    }
    out = io.BytesIO()
    pickler = pickle.Pickler(out)
    pickler.dispatch_table = reducers
    pickler.dump(model)
    return out.getvalue()


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name="model.kmod"):
        return os.path.join(self.dir.name, name)

    def write(self, root, name="hand.kmod"):
        path = self.path(name)
        with open(path, "wb") as f:
            pickle.dump(root, f)
        return path

    def test_round_trip_keeps_every_field_and_every_sharing(self):
        model = rich_model()
        path = self.path()
        self.assertIs(model_archive.save_kelvo_model(model, path), True)
        loaded = core.CModel()
        self.assertIs(model_archive.load_kelvo_model(loaded, path), loaded)
        self.assertEqual(summary(loaded), summary(model))
        self.assertEqual(loaded.description, "")
        # One vertex object per corner, joined to its three edges; one material for all faces.
        _, tables = summary(loaded)
        self.assertEqual(len(tables["vertex"]), 16)
        self.assertEqual(len(tables["material"]), 2)
        corner = next(e for e in entities(loaded.GetTopComponent()) if type(e) is core.CEdge).GetStartVertex()
        self.assertEqual(len([e for e in entities(loaded.GetTopComponent())
                              if type(e) is core.CEdge and corner in (e.GetStartVertex(), e.GetEndVertex())]), 3)
        # Saved again, the loaded model gives the same stream.
        again = self.path("again.kmod")
        model_archive.save_kelvo_model(loaded, again)
        with open(path, "rb") as a, open(again, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_files_hold_exactly_the_plain_pickle_stream(self):
        # The writer may take any road, but the bytes are those of the
        # interpreter's pickler over the plain records, so every file written
        # before reads and compares the same.
        for name, make in (("empty", core.CModel), ("rich", rich_model), ("varied", varied_model)):
            with self.subTest(model=name):
                model = make()
                path = self.path(name + ".kmod")
                # The module's own writer, not the pickler it gives way to for what it does not know.
                with mock.patch.object(pickle, "dump", wraps=pickle.dump) as dump:
                    model_archive.save_kelvo_model(model, path)
                self.assertEqual(dump.call_count, 0)
                with open(path, "rb") as f:
                    written = f.read()
                expected = plain_pickle(model)
                if written != expected:
                    at = next((i for i, (a, b) in enumerate(zip(written, expected)) if a != b),
                              min(len(written), len(expected)))
                    self.fail("%s: %d bytes written, %d expected, first difference at %d: %r / %r"
                              % (name, len(written), len(expected), at, written[at - 8:at + 24],
                                 expected[at - 8:at + 24]))

    def test_deep_nesting_is_written_as_the_pickler_writes_it(self):
        # Definitions placed inside each other 120 deep: the writer hands this
        # to pickle.dump part way through, which must leave the same bytes and
        # a progress that never goes back.
        model = core.CModel()
        inner, levels = None, []
        for level in range(120):
            definition = core.CComponentDefinition.Load("level %d" % level, "", "", [], {}, False)
            definition.AddEntity(core.CGuideLine.Load(CVector3D(level, 0, 0), CVector3D(0, 0, 1)))
            if inner is not None:
                definition.AddEntity(core.CComponentInstance.Load(False, "", CMatrix(), None, inner, False, False))
            levels.append(definition)
            inner = definition
        for definition in reversed(levels):  # the outermost first: each is written inside the one before
            model.addDefinition(definition)
        model.GetTopComponent().AddEntity(core.CComponentInstance.Load(False, "", CMatrix(), None, inner, False, False))
        path = self.path()
        calls = []
        with mock.patch.object(pickle, "dump", wraps=pickle.dump) as dump:
            model_archive.save_kelvo_model(model, path, progress=lambda *a: calls.append(a))
        self.assertEqual(dump.call_count, 1)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), plain_pickle(model))
        done = [d for d, _ in calls]
        self.assertEqual(done, sorted(set(done)))
        self.assertEqual(calls[-1], (calls[-1][1], calls[-1][1]))

    def test_stream_layout(self):
        model = rich_model()
        path = self.path()
        model_archive.save_kelvo_model(model, path)
        with open(path, "rb") as f:
            data = f.read()
        names, protocol = globals_of(data)
        self.assertEqual(protocol, pickle.DEFAULT_PROTOCOL)
        self.assertEqual(names[0], "model_archive.load_CModel")
        self.assertTrue(all(n.startswith("model_archive.load_") or n == "builtins.bytearray" for n in names), names)
        # Materials (with texture and bitmap) come first, then definitions, then the top's entities.
        order = [n.split(".")[1] for n in names]
        self.assertLess(order.index("load_CDib"), order.index("load_CComponentDefinition"))
        self.assertLess(order.index("load_CComponentDefinition"), order.index("load_CGuideLine"))
        entity_list = model_archive.save_CComponent(model.GetTopComponent())
        self.assertEqual([type(e).__name__ for e in entity_list].count("CEdge"), 12)
        self.assertEqual(len(entity_list), 12 + 6 + 2)

    def test_only_edges_faces_instances_and_guides_are_written(self):
        model = core.CModel()
        factory = core.CEntityFactory(model)
        a, b = factory.NewVertex(CVector3D(0, 0, 0)), factory.NewVertex(CVector3D(1, 0, 0))
        edge = factory.NewEdge(a, b, False)
        curve = factory.NewCurve()
        edge.SetCurve(curve)
        top = model.GetTopComponent()
        top.BatchAdd(factory)
        for extra in (factory.NewVertex(CVector3D(5, 5, 5)), curve):
            try:
                top.AddEntity(extra)
            except ValueError:
                pass
        self.assertEqual(model_archive.save_CComponent(top), [edge])
        path = self.path()
        model_archive.save_kelvo_model(model, path)
        loaded = core.CModel()
        model_archive.load_kelvo_model(loaded, path)
        (only,) = entities(loaded.GetTopComponent())
        self.assertIs(type(only), core.CEdge)
        self.assertIsNone(only.GetCurve())

    def test_empty_model(self):
        path = self.path()
        model_archive.save_kelvo_model(core.CModel(), path)
        with open(path, "rb") as f:
            names, _ = globals_of(f.read())
        self.assertEqual(names, ["model_archive.load_CModel"])
        loaded = core.CModel()
        model_archive.load_kelvo_model(loaded, path)
        self.assertTrue(model_is_empty(loaded))

    def test_hand_assembled_roots(self):
        red = record("load_CMaterial", "red", record("load_CVector3D", 1.0, 0.0, 0.0), False, 1.0, None)
        part = record("load_CComponentDefinition", "part", "", "", [], False)
        v1, v2 = record("load_CVertex", record("load_CVector3D", 0.0, 0.0, 0.0)), \
            record("load_CVertex", record("load_CVector3D", 1.0, 0.0, 0.0))
        edge = record("load_CEdge", False, v1, v2, False, False)
        cases = [
            # root, description afterwards, top entities afterwards
            (record("load_CModel", [red], [part], [edge]), "", 1),
            (record("load_CKelvoModel", [red], [part], [edge]), "empty", 1),
            ({"materials_ls": [red], "compdef_ls": [part], "entity_ls": [edge]}, "before", 0),
        ]
        for root, description, count in cases:
            with self.subTest(root=type(root).__name__):
                model = core.CModel()
                model.description = "before"
                model_archive.load_kelvo_model(model, self.write(root))
                self.assertEqual(model.description, description)
                self.assertEqual((model.getNumMaterials(), model.getNumDefinition()), (1, 1))
                self.assertEqual(model.getMaterial(0).name, "red")
                self.assertEqual(model.getDefinition(0).name, "part")
                self.assertEqual(model.GetTopComponent().getNumEntities(), count)

    def test_load_as_component(self):
        path = self.path("chair.kmod")
        model_archive.save_kelvo_model(rich_model(), path)
        host = core.CModel()
        definition = model_archive.load_kelvo_model_as_component(host, path)
        self.assertIsInstance(definition, core.CComponentDefinition)
        self.assertEqual((definition.name, definition.file_path), ("chair", path))
        self.assertEqual(definition.getNumEntities(), 12 + 6 + 2)
        self.assertEqual(host.GetTopComponent().getNumEntities(), 0)
        self.assertEqual(host.getNumMaterials(), 2)
        self.assertIn(definition, [host.getDefinition(i) for i in range(host.getNumDefinition())])

    def test_missing_files_and_folders(self):
        model = core.CModel()
        self.assertIsNone(model_archive.load_kelvo_model(model, self.path("absent.kmod")))
        self.assertIsNone(model_archive.load_kelvo_model_as_component(model, self.path("absent.kmod")))
        self.assertTrue(model_is_empty(model))
        with self.assertRaises(FileNotFoundError):
            model_archive.save_kelvo_model(model, os.path.join(self.dir.name, "no", "such", "dir.kmod"))

    def test_failed_save_keeps_the_previous_file(self):
        path = self.path()
        model_archive.save_kelvo_model(rich_model(), path)
        os.chmod(path, 0o640)
        with open(path, "rb") as f:
            before = f.read()
        bad = core.CModel()
        factory = core.CEntityFactory(bad)
        v = factory.NewVertex(CVector3D(0, 0, 0))
        factory.NewEdge(v, v, False)
        bad.GetTopComponent().BatchAdd(factory)
        with self.assertRaises(AssertionError):
            model_archive.save_kelvo_model(bad, path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(os.listdir(self.dir.name), ["model.kmod"])
        # A successful save keeps the file's permissions.
        model_archive.save_kelvo_model(core.CModel(), path)
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)
        self.assertEqual(os.listdir(self.dir.name), ["model.kmod"])

    def test_edge_checks_are_python_assertions(self):
        # Under -O the checks are skipped, as Python's assert statements are.
        script = ("import core, model_archive\n"
                  "m = core.CModel(); f = core.CEntityFactory(m); v = f.NewVertex(core.CVector3D())\n"
                  "f.NewEdge(v, v, False); m.GetTopComponent().BatchAdd(f)\n"
                  "model_archive.save_kelvo_model(m, %r)\n" % self.path())
        for flags, ok in (([], False), (["-O"], True)):
            run = subprocess.run([sys.executable] + flags + ["-c", script], capture_output=True, text=True)
            self.assertEqual(run.returncode == 0, ok, run.stderr)
            if not ok:
                self.assertIn("AssertionError", run.stderr)

    def test_registration_is_once_per_interpreter(self):
        model_archive.save_kelvo_model(core.CModel(), self.path())
        self.assertIs(model_archive.inited, True)
        self.assertIs(copyreg.dispatch_table[core.CEdge], model_archive.save_CEdge)
        calls = []
        original = copyreg.pickle
        copyreg.pickle = lambda *a: calls.append(a)
        try:
            model_archive.reg_version1()
            model_archive.save_kelvo_model(core.CModel(), self.path())
        finally:
            copyreg.pickle = original
        self.assertEqual(calls, [])

    def test_readers_take_exact_arguments(self):
        for call in (lambda: model_archive.load_CVector3D(1.0, 2.0),
                     lambda: model_archive.load_CVector3D(1.0, 2.0, 3.0, 4.0),
                     lambda: model_archive.load_CComponent([]),
                     lambda: model_archive.load_CModel([], [])):
            with self.assertRaises(TypeError):
                call()
        self.assertTrue(model_archive.load_CVector3D(z=3.0, y=2.0, x=1.0).IsEqul(CVector3D(1, 2, 3)))
        self.assertIsNone(model_archive.load_CComponent([1, 2], None))

    def test_texture_coordinates_survive(self):
        coords = core.CFaceTextureCoords.Load(CMatrix33.Load([float(i) for i in range(9)]))
        self.assertEqual(matrix_values(coords.GetFrontTextureCoords(), 3), [float(i) for i in range(9)])

    def test_test_prints_a_pickled_vector(self):
        model_archive.reg_version1()
        out = io.StringIO()
        sys.stdout, saved = out, sys.stdout
        try:
            model_archive.test()
        finally:
            sys.stdout = saved
        self.assertIn("load_CVector3D", out.getvalue())


class Stop(Exception):
    pass


class ProgressTest(unittest.TestCase):
    """save_kelvo_model and load_kelvo_model report (done, total) to an
    optional callable, and an exception it raises ends the call cleanly."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.path = os.path.join(self.dir.name, "model.kmod")

    def run_with_progress(self, action):
        calls = []
        if action == "save":
            model_archive.save_kelvo_model(varied_model(), self.path, progress=lambda *a: calls.append(a))
        else:
            model_archive.save_kelvo_model(varied_model(), self.path)
            model_archive.load_kelvo_model(core.CModel(), self.path, progress=lambda *a: calls.append(a))
        return calls

    def test_reports_rise_from_zero_to_the_total_a_few_hundred_times_at_most(self):
        for action in ("save", "load"):
            with self.subTest(action=action):
                calls = self.run_with_progress(action)
                total = calls[0][1]
                self.assertGreater(total, 2000)
                self.assertEqual(calls[0], (0, total))
                self.assertEqual(calls[-1], (total, total))
                self.assertTrue(all(t == total for _, t in calls))
                done = [d for d, _ in calls]
                self.assertEqual(done, sorted(done))
                self.assertGreater(len(calls), 20)
                self.assertLessEqual(len(calls), 300)

    def test_a_callback_that_raises_ends_the_save_and_keeps_the_previous_file(self):
        model_archive.save_kelvo_model(rich_model(), self.path)
        with open(self.path, "rb") as f:
            before = f.read()
        for stop_at in ("start", "midway", "end"):
            def progress(done, total):
                if {"start": done == 0, "midway": 0 < done < total, "end": done == total}[stop_at]:
                    raise Stop(done)
            with self.subTest(stop_at=stop_at):
                with self.assertRaises(Stop):
                    model_archive.save_kelvo_model(varied_model(), self.path, progress=progress)
                with open(self.path, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(os.listdir(self.dir.name), ["model.kmod"])

    def test_a_callback_that_raises_ends_the_load_and_leaves_the_model_as_it_was(self):
        model_archive.save_kelvo_model(varied_model(), self.path)
        for stop_at in ("start", "midway", "end"):
            def progress(done, total):
                if {"start": done == 0, "midway": 0 < done < total, "end": done == total}[stop_at]:
                    raise Stop(done)
            with self.subTest(stop_at=stop_at):
                model = core.CModel()
                with self.assertRaises(Stop):
                    model_archive.load_kelvo_model(model, self.path, progress=progress)
                self.assertTrue(model_is_empty(model))
        # Without a callback, or with None, the same file loads.
        for kwargs in ({}, {"progress": None}):
            model = core.CModel()
            self.assertIs(model_archive.load_kelvo_model(model, self.path, **kwargs), model)
            self.assertEqual(model.GetTopComponent().getNumEntities(), 2001)

    def test_progress_must_be_callable(self):
        for call in (lambda: model_archive.save_kelvo_model(core.CModel(), self.path, progress=3),
                     lambda: model_archive.load_kelvo_model(core.CModel(), self.path, progress="no"),
                     lambda: model_archive.save_kelvo_model(core.CModel(), self.path, None, 1)):
            with self.assertRaises(TypeError):
                call()
        self.assertEqual(os.listdir(self.dir.name), [])

    def test_a_reducer_replaced_in_copyreg_is_honoured(self):
        # The writer gives way to the pickler, which calls the replacement.
        moved = lambda g: (model_archive.load_CGuideLine, (CVector3D(7, 7, 7), g.dir))
        original = copyreg.dispatch_table[core.CGuideLine]
        copyreg.pickle(core.CGuideLine, moved)
        try:
            calls = []
            model_archive.save_kelvo_model(rich_model(), self.path, progress=lambda *a: calls.append(a))
        finally:
            copyreg.pickle(core.CGuideLine, original)
        loaded = core.CModel()
        model_archive.load_kelvo_model(loaded, self.path)
        (guide,) = [e for e in entities(loaded.GetTopComponent()) if type(e) is core.CGuideLine]
        self.assertTrue(guide.orig.IsEqul(CVector3D(7, 7, 7)))
        self.assertEqual(calls[-1], (calls[-1][1], calls[-1][1]))


class HostileFileTest(unittest.TestCase):
    """A file may come from anyone: it must not run anything, and a bad one
    raises and leaves the model as it was."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def load_bytes(self, data):
        path = os.path.join(self.dir.name, "f.kmod")
        with open(path, "wb") as f:
            f.write(data)
        model = core.CModel()
        try:
            model_archive.load_kelvo_model(model, path)
        except Exception as e:
            self.assertTrue(model_is_empty(model))
            return e
        return None

    def test_foreign_globals_are_refused_before_they_run(self):
        marker = os.path.join(self.dir.name, "ran")

        class Evil:
            def __reduce__(self):
                return os.system, ("touch " + marker,)

        ok_vertex = record("load_CVertex", record("load_CVector3D", 0.0, 0.0, 0.0))
        roots = [
            Evil(),
            record("load_CModel", [], [], [record("load_CEdge", False, ok_vertex, Evil(), False, False)]),
            {"materials_ls": [Evil()], "compdef_ls": [], "entity_ls": []},
        ]
        for protocol in (0, 2, pickle.HIGHEST_PROTOCOL):
            for root in roots:
                with self.subTest(protocol=protocol, root=type(root).__name__):
                    error = self.load_bytes(pickle.dumps(root, protocol=protocol))
                    self.assertIsInstance(error, pickle.UnpicklingError)
                    self.assertIn("posix.system", str(error))
                    self.assertFalse(os.path.exists(marker))
        self.assertIsInstance(self.load_bytes(b"cbuiltins\neval\n(S'1'\ntR."), pickle.UnpicklingError)

    def test_bad_files_raise_and_leave_the_model_unchanged(self):
        v = record("load_CVertex", record("load_CVector3D", 0.0, 0.0, 0.0))
        red = record("load_CMaterial", "red", record("load_CVector3D", 1.0, 0.0, 0.0), False, 1.0, None)
        cases = [
            (b"", pickle.UnpicklingError),
            (b"not a pickle at all", pickle.UnpicklingError),
            (pickle.dumps(record("load_CVector3D", 1.0, 2.0)), TypeError),
            (pickle.dumps(record("load_CEdge", False, v, "a vertex", False, False)), TypeError),
            (pickle.dumps(42), TypeError),
            (pickle.dumps({"compdef_ls": []}), KeyError),
            # A mapping listing one material twice, or something else as a material.
            (pickle.dumps({"materials_ls": [red, red], "compdef_ls": [], "entity_ls": []}), ValueError),
            (pickle.dumps({"materials_ls": [red, 3], "compdef_ls": [], "entity_ls": []}), TypeError),
            # Enormous lengths and memo indices: refused before anything is allocated.
            (b"\x80\x04\x8d" + (2 ** 62).to_bytes(8, "little") + b"x", pickle.UnpicklingError),
            (b"\x80\x04\x96" + (2 ** 40).to_bytes(8, "little") + b"x.", pickle.UnpicklingError),
            (b"\x80\x04Nr\xff\xff\xff\x3f.", pickle.UnpicklingError),
        ]
        for data, kind in cases:
            with self.subTest(data=data[:40]):
                self.assertIsInstance(self.load_bytes(data), kind)

    def test_files_are_closed_when_loading_fails(self):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", ResourceWarning)
            self.assertIsNotNone(self.load_bytes(b"\x80\x04\x95"))
            gc.collect()
        self.assertEqual([w for w in caught if issubclass(w.category, ResourceWarning)], [])


if __name__ == "__main__":
    unittest.main()
