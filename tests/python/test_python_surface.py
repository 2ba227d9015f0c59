"""What a script sees of the three modules without calling them for work:
every public member has a docstring and named parameters, entities, models
and meshes print what they are (even once gone), and a wrong argument type is
a TypeError that names the class expected."""
import gc
import inspect
import re
import unittest

import brepcore
import face_extruder
import model_archive
from brepcore import (CComponentDefinition, CDib, CEdge, CEdgeUse, CEntityFactory, CFace, CGuideLine, CLoop,
                      CMaterial, CModel, CModelData, CPlane, CTexture, CVector3D, CVertex, TriangleMesh)

# A pybind11 signature line of a docstring: "name(self: X, a: int) -> T", numbered for overloads.
SIGNATURE = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> .+$")
ARG_N = re.compile(r"(?:^|[(,]\s*)(arg\d+)\b")


def pybind_docs(name, doc):
    """(signature, text) for each overload that a pybind11 docstring lists."""
    blocks, current = [], None
    for line in (doc or "").splitlines():
        if SIGNATURE.match(line.strip()) and SIGNATURE.match(line.strip()).group(1) == name:
            current = [line.strip(), []]
            blocks.append(current)
        elif current is not None and line.strip() and line.strip() != "Overloaded function.":
            current[1].append(line.strip())
    return [(signature, " ".join(text)) for signature, text in blocks]


def class_members(name, cls):
    """The class and the members it defines itself (an enumeration's generated members are not ours)."""
    yield name, cls
    if hasattr(cls, "__members__"):
        return
    for attr, member in sorted(vars(cls).items()):
        if attr.startswith("_") and not attr.startswith("__"):
            continue
        if isinstance(member, type):
            yield from class_members(name + "." + attr, member)
        elif attr.startswith("__") and not pybind_docs(attr, getattr(member, "__doc__", "")):
            continue  # what Python or pybind11 add to every class
        else:
            yield name + "." + attr, member


def public_members(module):
    """(qualified name, object) of the module's functions, classes and their own members."""
    for name, obj in sorted(vars(module).items()):
        if name.startswith("_"):
            continue
        if isinstance(obj, type):
            yield from class_members(name, obj)
        elif callable(obj):
            yield name, obj


class DocumentationTest(unittest.TestCase):
    def problems(self, module):
        found = []
        for qualified, obj in public_members(module):
            short = qualified.rsplit(".", 1)[-1]
            if isinstance(obj, type):
                if not (obj.__doc__ or "").strip():
                    found.append(qualified + ": no class docstring")
                continue
            if isinstance(obj, property):
                if not (obj.__doc__ or "").strip() or (obj.__doc__ or "").startswith("("):
                    found.append(qualified + ": no property docstring")
                continue
            if isinstance(obj, (staticmethod, classmethod)):
                obj = obj.__func__
            doc = getattr(obj, "__doc__", None) or ""
            if getattr(obj, "__text_signature__", None):
                # A function of the C API: its signature heads the docstring.
                params = list(inspect.signature(obj).parameters)
                if any(re.fullmatch(r"arg\d+", p) for p in params):
                    found.append(qualified + ": unnamed parameters")
                if not doc.strip():
                    found.append(qualified + ": no docstring")
                continue
            overloads = pybind_docs(short, doc)
            if not overloads:
                found.append(qualified + ": no signature in the docstring")
            for signature, text in overloads:
                if ARG_N.search(signature):
                    found.append(qualified + ": unnamed parameters in " + signature)
                if not text:
                    found.append(qualified + ": no docstring for " + signature)
        return found

    def test_every_public_member_is_documented_with_named_parameters(self):
        for module in (brepcore, model_archive, face_extruder):
            with self.subTest(module=module.__name__):
                self.assertEqual(self.problems(module), [])

    def test_parameters_can_be_passed_by_their_names(self):
        point = CEdge.Lerp(start=CVector3D(0, 0, 0), end=CVector3D(2, 0, 0), t=0.25)
        self.assertTrue(point.IsEqul(CVector3D(0.5, 0, 0)))
        self.assertTrue(CVector3D(z=3, y=2, x=1).IsEqul(CVector3D(1, 2, 3)))

    def test_face_extruder_signatures_name_the_kernel_classes(self):
        doc = face_extruder.FaceExtruder.begin.__doc__.splitlines()[0]
        self.assertEqual(doc, "begin(self: FaceExtruder, face: CFace, model: CModel) -> None")

    def test_archive_functions_show_their_parameters(self):
        self.assertEqual(list(inspect.signature(model_archive.save_kelvo_model).parameters), ["model", "filename", "progress"])
        self.assertEqual(list(inspect.signature(model_archive.load_CEdge).parameters),
                         ["is_hide", "v1", "v2", "is_soft", "is_smooth"])

    def test_module_docstring_is_kept(self):
        self.assertEqual(brepcore.__doc__, "Brovane Python Binding")


def square(model):
    """A unit square face in the model's top component, made through the factory."""
    factory = CEntityFactory(model)
    vertices = [factory.NewVertex(CVector3D(x, y, 0)) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
    edges = [factory.NewEdge(vertices[i], vertices[(i + 1) % 4], False) for i in range(4)]
    loop = factory.NewLoop()
    for e in edges:
        loop.AddEdgeUseToTail(factory.NewEdgeUse(e, False))
    face = factory.NewFace()
    face.SetPlane(CPlane(0, 0, 1, 0))
    face.AddLoop(loop)
    top = model.GetTopComponent()
    for e in edges:
        top.AddEntity(e)
    top.AddEntity(face)
    return face, loop, edges, vertices


class ReprTest(unittest.TestCase):
    def setUp(self):
        self.model = CModel()
        self.face, self.loop, self.edges, self.vertices = square(self.model)

    def tearDown(self):
        self.model.Release()

    def test_live_entities(self):
        v0, v1 = self.vertices[0], self.vertices[1]
        use = self.loop.GetEdgeUseHead()
        definition = CComponentDefinition.Load("door", "", "", [], {}, False)
        cases = [
            (v0, r"<CVertex %d at CVector3D\(0, 0, 0\)>" % v0.GetID()),
            (self.edges[0], r"<CEdge %d from vertex %d to vertex %d>" % (self.edges[0].GetID(), v0.GetID(),
                                                                         v1.GetID())),
            (use, r"<CEdgeUse %d of edge %d>" % (use.GetID(), self.edges[0].GetID())),
            (self.loop, r"<CLoop %d outer, 4 edge uses>" % self.loop.GetID()),
            (self.face, r"<CFace %d 1 loop, normal CVector3D\(0, 0, 1\)>" % self.face.GetID()),
            (self.model.GetTopComponent(), r"<CComponent -?\d+ 5 entities>"),
            (definition, r"<CComponentDefinition \d+ 'door', 0 entities>"),
            (CMaterial.Load("brick", CVector3D(1, 0, 0), False, 1.0, None), r"<CMaterial \d+ 'brick'>"),
            (CTexture.Load("bark", 1.0, 1.0, None), r"<CTexture \d+ 'bark'>"),
            (CDib.Load(bytearray(b"abc")), r"<CDib \d+ 3 bytes>"),
            (CGuideLine.Load(CVector3D(0, 0, 0), CVector3D(1, 0, 0)),
             r"<CGuideLine \d+ through CVector3D\(0, 0, 0\) along CVector3D\(1, 0, 0\)>"),
        ]
        for entity, pattern in cases:
            with self.subTest(cls=type(entity).__name__):
                self.assertRegex(repr(entity), "^" + pattern + "$")

    def test_loose_snapshot_deleted_and_destroyed_entities(self):
        loose = CEdgeUse.Load(self.edges[0], True)
        snapshot = self.face.MakeCopy()
        erased = self.edges[2]
        manager = self.model.UndoManager()
        self.model.Activate()
        self.model.EnableUndo()
        manager.StartOperation("erase")
        erased.Erase(self.model.GetTopComponent())
        manager.CommitOperation()
        destroyed = CVertex.Load(CVector3D(2, 0, 0))
        destroyed.DeleteThis()
        cases = [
            (loose, r"<CEdgeUse \d+ of edge \d+, reversed>"),
            (snapshot, r"<CFace 0 snapshot, 1 loop, normal CVector3D\(0, 0, 1\)>"),
            # Erasing took the edge off its vertices.
            (erased, r"<CEdge -\d+ deleted, from vertex None to vertex None>"),
            (destroyed, r"<CVertex destroyed>"),
        ]
        for entity, pattern in cases:
            with self.subTest(pattern=pattern):
                self.assertRegex(repr(entity), "^" + pattern + "$")
        snapshot.DeleteThis()
        self.model.DisableUndo()
        self.model.Deactivate()

    def test_entities_of_a_released_model_and_an_adopted_definition(self):
        face, vertex = self.face, self.vertices[0]
        self.model.Release()
        self.assertEqual(repr(face), "<CFace destroyed>")
        self.assertEqual(repr(vertex), "<CVertex destroyed>")
        definition = CComponentDefinition.Load("kept", "", "", [], {}, False)
        self.model.addDefinition(definition)
        self.assertRegex(repr(definition), r"^<CComponentDefinition \d+ 'kept', 0 entities>$")
        data = CModel.Load([], [CComponentDefinition.Load("taken", "", "", [], {}, False)], [], {}, "")
        other = CModel()
        component = other.LoadDataAsComponent(data, "c")
        component.Adopted()
        self.assertEqual(repr(component), "<CComponentDefinition handed over to the kernel>")
        other.Release()

    def test_model_and_mesh(self):
        self.assertEqual(repr(self.model), "<CModel: 5 entities, 0 materials, 0 definitions>")
        self.model.addMaterial(CMaterial.Load("m", CVector3D(), False, 1.0, None))
        self.assertEqual(repr(self.model), "<CModel: 5 entities, 1 material, 0 definitions>")
        mesh = TriangleMesh()
        self.assertEqual(repr(mesh), "<TriangleMesh: 0 triangles, 0 vertices>")
        self.face.ComputeMesh(mesh)
        self.assertEqual(repr(mesh), "<TriangleMesh: 2 triangles, 4 vertices>")

    def test_repr_called_through_the_class_refuses_other_objects(self):
        for cls, other in ((brepcore.CEntity, 5), (CModel, self.face), (CFace, None)):
            with self.subTest(cls=cls.__name__):
                with self.assertRaises(TypeError):
                    cls.__repr__(other)

    def test_value_reprs_print_no_negative_zero(self):
        self.assertEqual(repr(CPlane(0, 0, 1, -0.0)), "CPlane(0, 0, 1, 0)")
        self.assertEqual(repr(-CVector3D(0, 1, 0)), "CVector3D(0, -1, 0)")


class ArgumentErrorTest(unittest.TestCase):
    def setUp(self):
        self.model = CModel()
        self.top = self.model.GetTopComponent()

    def tearDown(self):
        self.model.Release()

    def test_wrong_types_name_the_class_expected(self):
        instance = CEntityFactory(self.model).NewComponentInstance()
        calls = [
            (lambda: self.top.AddEntity(None), "CEntity", "None"),
            (lambda: self.top.AddEntity("x"), "CEntity", "str"),
            (lambda: self.model.addDefinition(None), "CComponentDefinition", "None"),
            (lambda: self.model.addDefinition(self.top), "CComponentDefinition", "CComponent"),
            (lambda: instance.SetDefinition(3), "CComponentDefinition", "int"),
            (lambda: CModel.Load([], [None], [], {}, ""), "CComponentDefinition", "list"),
            (lambda: self.top.AddNamedSet("s", [CVector3D()]), "CEntity", "CVector3D"),
            (lambda: self.top.Load([], {1: []}), "str", "int"),
            (lambda: brepcore.PickedItem(CVector3D()), "CEntity", "CVector3D"),
            (lambda: brepcore.CMergeController(self.top, [1], None), "entities", None),
            (lambda: brepcore.CMergeController(self.top, [], 7), "CMergeEventManager", None),
            (lambda: self.model.UndoManager().AddListener(1), "IChangeListener", None),
        ]
        for call, expected, given in calls:
            with self.subTest(expected=expected, given=given):
                with self.assertRaises(TypeError) as raised:
                    call()
                message = str(raised.exception)
                self.assertIn(expected, message)
                if given:
                    self.assertIn(given, message)
                self.assertNotIn("Unable to cast", message)

    def test_stale_arguments_keep_their_own_errors(self):
        vertex = CVertex.Load(CVector3D())
        vertex.DeleteThis()
        with self.assertRaises(ReferenceError):
            self.top.AddEntity(vertex)

    def test_index_messages(self):
        cases = [
            (lambda: self.top.getEntity(99), "entity index 99 out of range: the list is empty"),
            (lambda: self.model.getMaterial(0), "material index 0 out of range: the list is empty"),
            (lambda: brepcore.CInstancePath().Get(0), "CInstancePath index 0 out of range: the list is empty"),
            (lambda: brepcore.CMatrix().GetRow(4), "row index 4 out of range 0..3"),
        ]
        for call, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(IndexError) as raised:
                    call()
                self.assertEqual(str(raised.exception), message)


if __name__ == "__main__":
    unittest.main()
