"""Components, the model, the entity factory and undo as a host drives them
from Python, including the cases where a careless host must get an exception
rather than a crash."""
import unittest

import brepcore
from kernel_output import kernel_output
from brepcore import (CComponent, CComponentDefinition, CComponentInstance, CEdge, CEdgeUse, CEntityFactory, CFace,
                      CGuideLine, CLoop, CMaterial, CMatrix, CModel, CModelData, CPlane, CUndoManager, CVector3D,
                      CVertex, IChangeListener)


class ModelFixture(unittest.TestCase):
    def setUp(self):
        self.model = CModel()
        self.model.Activate()
        self.model.EnableUndo()
        self.undo = self.model.UndoManager()
        self.factory = CEntityFactory(self.model)
        self.top = self.model.GetTopComponent()

    def tearDown(self):
        self.model.Deactivate()

    def square(self, z=0.0):
        """A unit square face added to the top component (inside the caller's operation)."""
        f = self.factory
        vertices = [f.NewVertex(CVector3D(x, y, z)) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
        edges = [f.NewEdge(vertices[i], vertices[(i + 1) % 4], False) for i in range(4)]
        loop = f.NewLoop()
        for e in edges:
            loop.AddEdgeUseToTail(f.NewEdgeUse(e, False))
        face = f.NewFace()
        face.AddLoop(loop)
        face.UpdatePlane()
        self.top.BatchAdd(f)
        return face, edges, vertices


class ComponentTest(ModelFixture):
    def test_batch_add_lists_and_lookup(self):
        self.undo.StartOperation("square")
        guide = self.factory.NewGuideLine()
        face, edges, vertices = self.square()
        self.undo.CommitOperation()
        self.assertEqual(self.top.getNumEntities(), 5)  # four edges and the face, no guide line
        self.assertIs(self.top.getEntity(4), face)
        self.assertIs(type(self.top.getEntity(0)), CEdge)
        self.assertEqual(list(self.top.EnumEntities()), [self.top.getEntity(i) for i in range(5)])
        self.assertIs(self.top.getEntityById(vertices[2].GetID()), vertices[2])
        self.assertIsNone(self.top.getEntityById(guide.GetID()))
        with self.assertRaises(IndexError):
            self.top.getEntity(5)
        with self.assertRaises(IndexError):
            self.top.getChild(0)
        box = self.top.GetBoundingBox()
        self.assertEqual((box.min_x, box.max_x, box.max_z), (0, 1, 0))
        self.assertFalse(self.model.HasError())

    def test_check_drops_an_edge_that_lost_a_vertex(self):
        start = CVertex.Load(CVector3D())
        edge = CEdge.Load(False, start, CVertex.Load(CVector3D(1, 0, 0)), False, False)
        self.top.AddEntity(edge)
        edge.DisconnectVertex(start)
        self.assertEqual(self.top.CheckValidity(1, brepcore.ValidityMessage()), 0)
        self.assertEqual(self.top.getNumEntities(), 0)
        self.assertFalse(edge.HasDeleted())  # removed from the component, not deleted

    def test_named_sets(self):
        edge = CEdge.Load(False, CVertex.Load(CVector3D()), CVertex.Load(CVector3D(1, 0, 0)), False, False)
        self.top.AddNamedSet("walls", [edge])
        self.assertEqual(self.top.GetNamedSet("walls"), [edge])
        self.assertEqual(self.top.GetNamedSet("roof"), [])
        self.assertEqual(self.top.NamedSetGetAllNames(), ["roof", "walls"])
        with self.assertRaises(ValueError) as caught:
            self.top.AddNamedSet("bad", [edge, None])
        self.assertEqual(str(caught.exception), "Named set cannot contain None")
        self.assertNotIn("bad", self.top.NamedSetGetAllNames())
        with self.assertRaises(ValueError):
            CComponentDefinition.Load("d", "", "", [], {"x": [None]}, False)

    def test_instances_and_definitions(self):
        self.undo.StartOperation("instance")
        definition = self.factory.NewComponentDefinition()
        definition.AddEntity(CEdge.Load(False, CVertex.Load(CVector3D()), CVertex.Load(CVector3D(1, 0, 0)), False,
                                        False))
        instance = self.factory.NewComponentInstance()
        move = CMatrix()
        move.Translate(0, 5, 0)
        instance.SetTransform(move)
        instance.SetDefinition(definition)
        self.top.BatchAdd(self.factory)
        self.undo.CommitOperation()
        self.assertIs(self.top.getChild(0), instance)
        self.assertIs(list(self.top.EnumChildren())[0], instance)
        box = self.top.GetBoundingBox()
        self.assertEqual((box.min_y, box.max_x), (5, 1))
        self.assertIs(instance.GetDefinition(), definition)
        self.assertIsInstance(definition, CComponent)
        self.model.OpenComponent(instance)
        self.assertIs(self.model.GetActiveComponent(), definition)
        self.assertIs(self.model.GetActiveComponentInstance(), instance)
        path = self.model.GetActiveComponentPath()
        self.assertEqual(path.Length(), 1)
        self.assertEqual(path.ComputeMatrix().Transform(CVector3D()).y, 5)
        with self.assertRaises(IndexError):
            path.Get(1)
        path.Pop()
        with self.assertRaises(IndexError):
            path.Pop()
        with self.assertRaises(TypeError):
            path.Push(definition)
        self.model.CloseComponent()
        self.model.CloseComponent()
        self.assertIs(self.model.GetActiveComponent(), self.top)
        nearly = CMatrix()
        nearly.set(3, 0, 0.0004)
        nearly.is_identity = False
        instance.SetTransform(nearly)
        self.assertTrue(nearly.is_identity)  # the caller's matrix was snapped too
        self.assertEqual(nearly.get(3, 0), 0)
        instance.SetMaterial(None)


class UndoTest(ModelFixture):
    def test_undo_and_redo_a_deletion(self):
        self.undo.StartOperation("square")
        face, edges, vertices = self.square()
        self.undo.CommitOperation()
        self.undo.StartOperation("delete")
        self.top.RemoveEntity(face)
        face.DeleteByUndoManager()
        self.undo.CommitOperation()
        self.assertTrue(face.HasDeleted())
        self.assertEqual(self.top.getNumEntities(), 4)
        self.undo.Undo()
        self.assertFalse(face.HasDeleted())
        self.assertEqual(face.GetNumLoops(), 1)  # the loop list came back with the face
        self.assertIs(self.top.getEntity(4), face)
        self.undo.Redo()
        self.assertTrue(face.HasDeleted())
        self.undo.Undo()
        self.undo.Undo()
        self.assertEqual(self.top.getNumEntities(), 0)
        self.assertTrue(all(e.HasDeleted() for e in edges))
        self.assertEqual(kernel_output(self.undo.Undo), "**empty**\n")
        self.model.SetSelection([face, edges[0], face])
        self.assertEqual(len(self.model.GetSelection()), 2)
        self.undo.StartOperation("next")  # the redo history goes, destroying the square
        self.assertTrue(face.HasDeleted())
        self.assertEqual(self.model.GetSelection(), [])  # destroyed entities leave the selection
        with self.assertRaises(ReferenceError):
            face.GetNumLoops()
        self.undo.AbortOperation()
        self.undo.AbortOperation()  # nothing open: nothing happens
        self.assertEqual(kernel_output(self.undo.Redo), "**empty**\n")

    def test_redo_of_a_deletion_in_place_comes_back_to_the_commit(self):
        """DeleteByUndoManager inside an operation leaves the entity where it
        stands (a face or edge still listed, a loop still heading its uses)
        with a negative identifier: undo revives it there, and redo comes back
        to exactly what the commit left."""
        f = self.factory
        self.undo.StartOperation("build")
        face, _, _ = self.square()
        free_edge = f.NewEdge(f.NewVertex(CVector3D(5, 0, 0)), f.NewVertex(CVector3D(6, 0, 0)), False)
        other_edge = f.NewEdge(f.NewVertex(CVector3D(5, 1, 0)), f.NewVertex(CVector3D(6, 1, 0)), False)
        free_vertex = f.NewVertex(CVector3D(7, 0, 0))
        loop = f.NewLoop()
        loop.AddEdgeUseToTail(f.NewEdgeUse(other_edge, False))
        self.top.AddEntity(free_edge)
        self.top.AddEntity(other_edge)
        self.top.AddEntity(free_vertex)
        self.undo.CommitOperation()

        def state():
            listed = sorted(self.top.getEntity(i).GetID() for i in range(self.top.getNumEntities()))
            head = loop.GetEdgeUseHead()
            return (listed, [e.GetID() for e in (face, free_edge, free_vertex, loop)], face.GetNumLoops(),
                    head and head.GetID())

        for doomed in (face, free_edge, free_vertex, loop):
            with self.subTest(doomed=type(doomed).__name__):
                before = state()
                self.undo.StartOperation("delete")
                kernel_output(doomed.DeleteByUndoManager)  # an edge with a use says it is not fully erased
                self.undo.CommitOperation()
                committed = state()
                self.assertTrue(doomed.HasDeleted())
                self.undo.Undo()
                self.assertEqual(state(), before)
                self.undo.Redo()
                self.assertEqual(state(), committed)
                self.undo.Undo()

    def test_change_twice_restores_the_first_state(self):
        vertex = self.factory.NewVertex(CVector3D(1, 1, 1))
        self.undo.StartOperation("move")
        vertex.SetPosition(CVector3D(2, 2, 2))
        vertex.SetPosition(CVector3D(3, 3, 3))
        self.assertEqual(kernel_output(self.undo.CommitOperation), "")
        self.undo.Undo()
        self.assertEqual(vertex.Pos().ToTuple(), (1, 1, 1))
        self.assertEqual(kernel_output(self.undo.CommitOperation), "empty operation")

    def test_script_driven_recording(self):
        """Records a script makes itself: into two open operations at once,
        a deletion reported twice, and an empty record claimed by identifier."""
        vertex = self.factory.NewVertex(CVector3D(1, 1, 1))
        other = CUndoManager(self.model)
        self.undo.StartOperation("a")
        other.StartOperation("b")
        vertex.SetPosition(CVector3D(2, 2, 2))  # the active manager keeps (1, 1, 1)
        other.RecordChangeEntity(vertex)  # the other keeps (2, 2, 2)
        vertex.SetPosition(CVector3D(3, 3, 3))
        other.RecordChangeEntity(vertex)
        self.undo.CommitOperation()
        other.CommitOperation()
        self.undo.Undo()
        self.assertEqual(vertex.Pos().ToTuple(), (1, 1, 1))
        self.undo.Redo()
        other.Undo()
        self.assertEqual(vertex.Pos().ToTuple(), (2, 2, 2))

        doomed = self.factory.NewVertex(CVector3D(0, 0, 0))
        self.undo.StartOperation("delete")
        self.undo.RecordDeleteEntity(doomed)
        self.undo.RecordDeleteEntity(doomed)  # taken over once: negated once, destroyed once
        self.assertTrue(doomed.HasDeleted())
        self.undo.CommitOperation()
        self.undo.Undo()
        self.assertFalse(doomed.HasDeleted())
        self.undo.Redo()
        self.assertTrue(doomed.HasDeleted())
        self.undo.StartOperation("abort")
        self.undo.RecordDeleteEntity(doomed)  # already held by the history
        self.undo.AbortOperation()
        self.undo.Undo()
        self.assertFalse(doomed.HasDeleted())
        self.assertEqual(doomed.Pos().ToTuple(), (0, 0, 0))
        doomed = self.factory.NewVertex(CVector3D(0, 0, 0))
        self.undo.StartOperation("abort")
        self.undo.RecordDeleteEntity(doomed)
        self.undo.RecordDeleteEntity(doomed)
        self.undo.AbortOperation()  # destroys it, once
        with self.assertRaises(ReferenceError):
            doomed.Pos()
        self.undo.StartOperation("claim")
        with self.assertRaises(TypeError):  # a record cannot reach Python
            self.undo.GetChangeEntityRecord(vertex.GetID())
        vertex.SetPosition(CVector3D(5, 5, 5))  # the identifier has its (empty) record already
        self.undo.CommitOperation()
        self.undo.Undo()
        self.assertEqual(vertex.Pos().ToTuple(), (5, 5, 5))

    def test_use_that_undo_leaves_out_of_its_ring_forgets_its_edge(self):
        """A use made in an undone operation still names its edge, which no
        longer lists it; when the history destroys the edge, the use drops the
        link instead of keeping freed memory, however the use was made."""
        for make in (lambda edge: CEdgeUse.Load(edge, False), lambda edge: self.factory.NewEdgeUse(edge, False)):
            self.undo.StartOperation("edge")
            edge = self.factory.NewEdge(self.factory.NewVertex(CVector3D(0, 0, 0)),
                                        self.factory.NewVertex(CVector3D(1, 0, 0)), False)
            self.top.BatchAdd(self.factory)
            self.undo.CommitOperation()
            self.undo.StartOperation("use")
            use = make(edge)
            self.undo.CommitOperation()
            self.undo.Undo()
            self.undo.Undo()
            self.undo.StartOperation("next")  # the redo history goes, destroying the edge
            with self.assertRaises(ReferenceError):
                edge.IsHide()
            if not use.HasDeleted():  # the loaded use: no record of the history names it
                self.assertIsNone(use.GetEdge())
                self.assertIs(use.Partner(), use)
            self.undo.AbortOperation()

    def test_listeners(self):
        test = self

        class Listener(IChangeListener):
            def __init__(self):
                IChangeListener.__init__(self)
                self.updates = []

            def ContainerUpdate(self, component):
                test.assertIsInstance(component, CComponent)
                self.updates.append(component)

        listener = Listener()
        self.undo.AddListener(listener)
        self.undo.AddListener(listener)
        self.undo.StartOperation("square")
        self.square()
        self.undo.CommitOperation()
        self.undo.Undo()
        self.assertEqual(listener.updates, [self.top])

        class Incomplete(IChangeListener):
            pass

        self.undo.AddListener(Incomplete())  # kept alive by the binding
        del listener
        with self.assertRaises(RuntimeError) as caught:
            self.undo.Redo()
        self.assertEqual(str(caught.exception),
                         'Tried to call pure virtual function "IChangeListener::ContainerUpdate"')

        class NoInit(IChangeListener):
            def __init__(self):
                pass

        with self.assertRaises(TypeError):
            NoInit()
        with self.assertRaises(TypeError):
            self.undo.AddListener(None)


class TwoModelsTest(unittest.TestCase):
    """A host with two documents open: model A's entities edited, deleted or
    given new uses while model B is active and recording. B's history holds
    only B's entities and entities of no model; A's are changed directly."""

    def setUp(self):
        self.a = CModel()
        self.a.Activate()
        self.a.EnableUndo()
        self.a_undo = self.a.UndoManager()
        self.a_top = self.a.GetTopComponent()
        f = CEntityFactory(self.a)
        self.a_undo.StartOperation("square")
        self.vertices = [f.NewVertex(CVector3D(x, y, 0)) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
        self.edges = [f.NewEdge(self.vertices[i], self.vertices[(i + 1) % 4], False) for i in range(4)]
        self.loop = f.NewLoop()
        for e in self.edges:
            self.loop.AddEdgeUseToTail(f.NewEdgeUse(e, False))
        self.face = f.NewFace()
        self.face.AddLoop(self.loop)
        self.face.UpdatePlane()
        self.a_top.BatchAdd(f)
        self.definition = f.NewComponentDefinition()
        self.a.addDefinition(self.definition)
        self.a_undo.CommitOperation()
        self.a.Deactivate()
        self.b = CModel()
        self.b.Activate()
        self.b.EnableUndo()
        self.b_undo = self.b.UndoManager()

    def tearDown(self):
        self.b.Deactivate()

    def test_edits_of_the_other_model_are_made_but_not_recorded(self):
        loose = CVertex.Load(CVector3D(5, 5, 5))  # of no model: B records it
        self.b_undo.StartOperation("edit")
        self.face.SetHide(True)
        self.vertices[0].SetPosition(CVector3D(-1, -1, 0))
        self.a_top.RemoveEntity(self.edges[0])
        loose.SetPosition(CVector3D(6, 6, 6))
        self.b_undo.CommitOperation()
        self.b_undo.Undo()
        self.assertTrue(self.face.IsHide())
        self.assertEqual(self.vertices[0].Pos().ToTuple(), (-1, -1, 0))
        self.assertEqual(self.a_top.getNumEntities(), 4)
        self.assertEqual(loose.Pos().ToTuple(), (5, 5, 5))

    def test_deleting_the_other_models_entities_is_refused(self):
        self.a_top.RemoveEntity(self.edges[1])  # unlisted, still between listed edges
        uses = [self.loop.GetEdgeUseHead()]
        self.b_undo.StartOperation("delete")
        for entity in (self.face, self.edges[0], self.edges[1], self.vertices[2], uses[0], self.loop,
                       self.definition):
            with self.subTest(entity=type(entity).__name__):
                with self.assertRaises(ValueError):
                    entity.DeleteByUndoManager()
                self.assertFalse(entity.HasDeleted())
        self.b_undo.CommitOperation()

    def test_a_new_use_on_the_other_models_edge_is_that_models(self):
        self.b_undo.StartOperation("use")
        use = CEntityFactory(self.b).NewEdgeUse(self.edges[0], True)
        self.b_undo.CommitOperation()
        self.b_undo.Undo()  # B did not make it: it stays on the edge
        self.assertFalse(use.HasDeleted())
        self.assertIs(use.GetEdge(), self.edges[0])
        kernel_output(self.a.Release)  # frees the edge; the use, in no face, forgets it
        self.assertIsNone(use.GetEdge())
        self.b_undo.Redo()
        self.b_undo.Undo()

    def mixed_operation(self):
        """An operation of B that edits A's face, unlists A's edge, puts a use
        on another of A's edges and makes an edge of B's own."""
        own = CEntityFactory(self.b)
        self.b_undo.StartOperation("mixed")
        self.face.SetHide(True)
        self.a_top.RemoveEntity(self.edges[3])
        own.NewEdgeUse(self.edges[2], False)
        mine = own.NewEdge(own.NewVertex(CVector3D(3, 0, 0)), own.NewVertex(CVector3D(4, 0, 0)), False)
        self.b.GetTopComponent().BatchAdd(own)
        self.b_undo.CommitOperation()
        return mine

    def test_releasing_the_edited_model_leaves_the_recording_one_undoing_cleanly(self):
        mine = self.mixed_operation()
        kernel_output(self.a.Release)
        self.b_undo.Undo()
        self.assertTrue(mine.HasDeleted())
        self.b_undo.Redo()
        self.assertFalse(mine.HasDeleted())
        kernel_output(self.b.Release)

    def test_releasing_the_recording_model_leaves_the_edited_one_undoing_cleanly(self):
        self.mixed_operation()
        self.b.Deactivate()
        kernel_output(self.b.Release)
        self.a.Activate()
        self.a_undo.Undo()
        self.assertTrue(self.face.HasDeleted())
        self.a_undo.Redo()
        self.assertFalse(self.face.HasDeleted())
        self.assertTrue(self.face.IsHide())  # the edit B made directly stands
        self.a.Deactivate()
        kernel_output(self.a.Release)


class ModelLifecycleTest(unittest.TestCase):
    def test_active_state(self):
        self.assertIsNone(CModel.GetActiveModel())
        a, b = CModel(), CModel()
        a.Activate()
        self.assertIs(CModel.GetActiveModel(), a)
        self.assertIsInstance(a.UndoManager(), CUndoManager)
        b.Deactivate()
        self.assertIsNone(CModel.GetActiveModel())
        self.assertEqual(a.GetPtr(), a.GetPtr())
        self.assertTrue(CModel.InitSystem())

    def test_dropping_an_active_model_deactivates_it(self):
        model = CModel()
        model.Activate()
        model.EnableUndo()
        del model
        self.assertIsNone(CModel.GetActiveModel())
        CVertex.Load(CVector3D()).SetPosition(CVector3D(1, 0, 0))  # nothing left to record into

    def test_release(self):
        model = CModel()
        model.Activate()
        model.EnableUndo()
        material = CMaterial.Load("m", CVector3D(), False, 1.0, None)
        model.addMaterial(material)
        model.addMaterial(material)  # listed twice, released once
        definition = CEntityFactory(model).NewComponentDefinition()
        model.addDefinition(definition)
        model.addDefinition(definition)
        undo = model.UndoManager()
        out = kernel_output(model.Release)
        self.assertEqual(out, "Release Top Component\nRelease Components\nRelease Top Materials\nRelease Model\n")
        self.assertEqual((model.getNumMaterials(), model.getNumDefinition()), (0, 0))
        self.assertTrue(material.HasDeleted())
        self.assertIsNone(model.UndoManager())
        with self.assertRaises(ReferenceError):
            undo.StartOperation("after release")
        model.EnableUndo()  # no manager: nothing happens
        CVertex.Load(CVector3D()).SetPosition(CVector3D(1, 0, 0))
        model.Deactivate()
        with self.assertRaises(TypeError):
            model.Release(1)

    def test_release_discards_an_open_operation_with_the_history(self):
        """A loop an open operation took out of a face (deleting it and its
        uses) is destroyed at release, not left naming the edges the release
        frees."""
        model = CModel()
        model.Activate()
        model.EnableUndo()
        vertices = [CVertex.Load(CVector3D(x, y, 0)) for x, y in ((0, 0), (2, 0), (0, 2))]
        edges = [CEdge.Load(False, vertices[i], vertices[(i + 1) % 3], False, False) for i in range(3)]
        uses = [CEdgeUse.Load(e, False) for e in edges]
        loop = CLoop.Load(True, True, uses)
        face = CFace.Load(False, CPlane(), [loop], None, None)
        for e in edges:
            model.GetTopComponent().AddEntity(e)
        model.UndoManager().StartOperation("remove")
        face.RemoveLoop(loop)
        kernel_output(model.Release)
        for e in [loop] + uses:
            with self.assertRaises(ReferenceError):
                e.GetID()
        model.Deactivate()

    def test_load_data_and_owned_definition(self):
        model = CModel()
        materials = [CMaterial.Load(n, CVector3D(), False, 1.0, None) for n in "ab"]
        edge = CEdge.Load(False, CVertex.Load(CVector3D()), CVertex.Load(CVector3D(1, 0, 0)), False, False)
        guide = CGuideLine.Load(CVector3D(), CVector3D(1, 0, 0))
        data = CModel.Load(materials, [], [edge, guide], {"s": [edge]}, "described")
        self.assertIsInstance(data, CModelData)
        model.LoadData(data)
        self.assertEqual(model.GetMaterials(), materials)
        self.assertEqual(model.description, "described")
        self.assertEqual(model.GetTopComponent().getNumEntities(), 2)
        with self.assertRaises(IndexError):
            model.getMaterial(2)
        with self.assertRaises(IndexError):
            model.getDefinition(0)

        # A definition handed to Python and dropped takes its contents with it.
        part_edge = CEdge.Load(False, CVertex.Load(CVector3D()), CVertex.Load(CVector3D(0, 1, 0)), False, False)
        part = model.LoadDataAsComponent(CModel.Load([], [], [part_edge], {}, ""), "part")
        self.assertIs(part_edge.GetParentComponent() if hasattr(part_edge, "GetParentComponent") else part, part)
        del part
        self.assertTrue(part_edge.HasDeleted())

        # Adopted hands it to the kernel; the wrapper is then unusable.
        kept_edge = CEdge.Load(False, CVertex.Load(CVector3D()), CVertex.Load(CVector3D(0, 0, 1)), False, False)
        kept = model.LoadDataAsComponent(CModel.Load([], [], [kept_edge], {}, ""), "kept")
        model.addDefinition(kept)
        kept.Adopted()
        with self.assertRaises(RuntimeError):
            kept.GetName()
        self.assertEqual(model.getDefinition(0).GetName(), "kept")
        self.assertFalse(kept_edge.HasDeleted())
        kernel_output(model.Release)
        self.assertTrue(kept_edge.HasDeleted())


if __name__ == "__main__":
    unittest.main()
