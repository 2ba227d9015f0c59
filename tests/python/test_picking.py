"""Picking (CPickHelper, PickedItem) and input point inference
(CInputPointFinder) through a small orthographic view written in Python, as a
host's tools use them; the view interfaces' failures; the inference marker
read back in feedback mode from a real OpenGL context without a screen."""
import ctypes
import os
import subprocess
import sys
import unittest

from brepcore import (CComponentDefinition, CComponentInstance, CEdge, CEdgeUse, CFace, CGeomFilterVolume,
                      CGuideLine, CInputPointFinder, CInstancePath, CLoop, CMatrix, CModel, CPickHelper, CPlane,
                      CStraightLine, CVector3D, CVertex, IBaseTool, IEntityFilter, IView, PickedItem)

SCALE = 0.01  # model units per pixel
SIZE = 1000   # pixels across and down


class TopView(IView):
    """Looks down -z at the plane z = 0; pixel (500, 500) is the model origin
    and pixel y grows downwards."""

    def __init__(self, component, forward=(0, 0, -1), up=(0, 1, 0)):
        IView.__init__(self)
        self.component = component
        self.forward, self.up = CVector3D(*forward), CVector3D(*up)

    def ComputeCameraRay(self, x, y):
        side = self.forward.Cross(self.up)
        at = side * ((x - SIZE / 2) * SCALE) + self.up * ((SIZE / 2 - y) * SCALE)
        return CStraightLine(at - self.forward * 100, self.forward)

    def ComputeHightAtRayDepth(self, depth):
        return SIZE * SCALE

    def GetViewWidth(self):
        return SIZE

    def GetViewHeight(self):
        return SIZE

    def GetCameraForward(self):
        return self.forward

    def GetCameraUp(self):
        return self.up

    def GetActivateComponent(self):
        return self.component


def pixel(x, y):
    """The pixel of the top view over model point (x, y)."""
    return int(round(x / SCALE + SIZE / 2)), int(round(SIZE / 2 - y / SCALE))


def edge(a, b):
    return CEdge.Load(False, CVertex.Load(CVector3D(*a)), CVertex.Load(CVector3D(*b)), False, False)


def square(x0, y0, x1, y1, z=0.0):
    """A face over the rectangle at height z, and its four edges."""
    corners = [CVertex.Load(CVector3D(x, y, z)) for x, y in ((x0, y0), (x1, y0), (x1, y1), (x0, y1))]
    edges = [CEdge.Load(False, corners[i], corners[(i + 1) % 4], False, False) for i in range(4)]
    loop = CLoop.Load(True, True, [CEdgeUse.Load(e, False) for e in edges])
    return CFace.Load(False, CPlane(0, 0, 1, -z), [loop], None, None), edges


class Scene:
    """A model whose top component is the view's active component."""

    def __init__(self):
        self.model = CModel()
        self.top = self.model.GetTopComponent()
        self.view = TopView(self.top)

    def add(self, *entities):
        for e in entities:
            self.top.AddEntity(e)
        return entities[0] if len(entities) == 1 else entities

    def add_square(self, *args, **kwargs):
        face, edges = square(*args, **kwargs)
        self.add(face, *edges)
        return face, edges

    def place(self, entities, dx=0.0, dy=0.0, into=None, hidden=False):
        """An instance of a new definition holding entities, moved by (dx, dy)."""
        definition = CComponentDefinition.Load("d", "", "", list(entities), {}, False)
        self.model.addDefinition(definition)
        transform = CMatrix()
        transform.Translate(dx, dy, 0)
        inst = CComponentInstance.Load(hidden, "i", transform, None, definition, False, False)
        (into or self.top).AddEntity(inst)
        return inst

    def pick(self, x, y, size=9, entity_filter=None):
        helper = CPickHelper(self.view)
        helper.SinglePick(*pixel(x, y), size, entity_filter)
        return helper

    def select(self, x0, y0, x1, y1, mode):
        helper = CPickHelper(self.view)
        (px0, py0), (px1, py1) = pixel(x0, y0), pixel(x1, y1)
        count = helper.MultiSelect((px0 + px1) // 2, (py0 + py1) // 2, abs(px1 - px0), abs(py1 - py0), mode)
        selected = helper.GetSelected()
        assert count == len(selected)
        return selected

    def finder(self):
        return CInputPointFinder(self.view)


class Only(IEntityFilter):
    def __init__(self, *types):
        IEntityFilter.__init__(self)
        self.types = types

    def Test(self, entity):
        return isinstance(entity, self.types)


def rounded(v):
    return tuple(round(c, 6) + 0.0 for c in v.ToTuple())


class SinglePickTest(unittest.TestCase):
    def test_edge_over_face_wins_and_the_face_comes_last(self):
        scene = Scene()
        face, edges = scene.add_square(0, 0, 1, 1)
        helper = scene.pick(0.5, 0.02)
        self.assertIs(helper.BestPick().e, edges[0])
        self.assertIs(helper.PickedFace().e, face)
        self.assertEqual([item.e for item in helper.GetPicked()], [edges[0], face])
        # The face plane faces the camera: its positive side is up.
        self.assertEqual(rounded(helper.GetFacePlane().GetNormal()), (0, 0, 1))
        self.assertEqual([item.e for item in scene.pick(0.5, 0.5).GetPicked()], [face])

    def test_edges_and_guide_lines_in_order_of_depth(self):
        scene = Scene()
        high, low = scene.add(edge((-1, 1, 5), (1, 1, 5)), edge((0, 0, 1), (0, 2, 1)))
        guide = scene.add(CGuideLine.Load(CVector3D(0, 1, 3), CVector3D(1, 1, 0).Normalized()))
        helper = scene.pick(0, 1)
        self.assertEqual([item.e for item in helper.GetPicked()], [high, guide, low])
        self.assertEqual([round(item.znear, 6) for item in helper.GetPicked()], [95, 97, 99])

    def test_edge_behind_the_nearest_face_is_hidden(self):
        scene = Scene()
        face, _ = scene.add_square(-1, -1, 1, 1, z=1)
        below, on = scene.add(edge((-0.5, 0.3, 0), (0.5, 0.3, 0)), edge((-0.5, 0.3, 1), (0.5, 0.3, 1)))
        self.assertEqual([item.e for item in scene.pick(0, 0.3).GetPicked()], [on, face])
        scene.top.RemoveEntity(on)
        self.assertEqual([item.e for item in scene.pick(0, 0.3).GetPicked()], [face])

    def test_face_of_the_active_component_over_one_in_an_instance(self):
        scene = Scene()
        inner, _ = square(0, 0, 1, 1)
        inst = scene.place([inner], dx=2)
        own, _ = scene.add_square(2, 0, 3, 1)
        helper = scene.pick(2.5, 0.5)
        self.assertEqual([(item.e, item.is_inst) for item in helper.GetPicked()], [(own, False)])
        # Alone, the instance's face is picked with its path and placement.
        scene.top.RemoveEntity(own)
        item = scene.pick(2.5, 0.5).BestPick()
        self.assertEqual((item.e, item.is_inst, list(item.inst_path)), (inner, True, [inst, inner]))
        self.assertEqual(rounded(item.matrix().Transform(CVector3D(0.5, 0.5, 0))), (2.5, 0.5, 0))

    def test_nested_instances_compose_their_transforms(self):
        scene = Scene()
        line = edge((0, 0, 0), (1, 0, 0))
        definition = CComponentDefinition.Load("inner", "", "", [line], {}, False)
        scene.model.addDefinition(definition)
        transform = CMatrix()
        transform.Translate(0, 3, 0)
        middle = CComponentInstance.Load(False, "m", transform, None, definition, False, False)
        outer = scene.place([middle], dx=1)
        item = scene.pick(1.5, 3).BestPick()
        self.assertEqual(list(item.inst_path), [outer, middle, line])
        self.assertEqual(rounded(item.matrix().Transform(CVector3D())), (1, 3, 0))

        # The path: the instances from the active component down, then the hit entity.
        path = item.inst_path
        self.assertIsInstance(path, CInstancePath)
        self.assertEqual((len(path), path.Length()), (3, 3))
        self.assertEqual([path.Get(i) for i in range(3)], [outer, middle, line])
        self.assertEqual([path[i] for i in (0, 1, 2, -1, -3)], [outer, middle, line, line, outer])
        for read in (lambda: path[3], lambda: path[-4], lambda: path.Get(3), lambda: path.Get(-1)):
            with self.assertRaises(IndexError):
                read()
        self.assertEqual(rounded(path.ComputeMatrix().Transform(CVector3D())), (1, 3, 0))
        path.Pop()
        self.assertEqual(list(path), [outer, middle])
        self.assertEqual(list(item.inst_path), [outer, middle, line])  # each read is a copy

        # A member the kernel destroys reads as gone, never as freed memory.
        path = item.inst_path
        line.Erase(definition)
        self.assertEqual(len(path), 3)
        self.assertEqual(path[1], middle)
        for read in (lambda: path[2], lambda: path.Get(2), lambda: list(path)):
            with self.assertRaises(ReferenceError):
                read()
        with self.assertRaises(ReferenceError):
            item.inst_path

    def test_a_path_made_by_a_script_does_not_keep_its_instances(self):
        scene = Scene()
        inst = scene.place([edge((0, 0, 0), (1, 0, 0))], dx=2)
        path = CInstancePath()
        path.Push(inst)
        self.assertEqual(list(path), [inst])
        with self.assertRaises(TypeError):
            path.Push(edge((0, 0, 0), (1, 0, 0)))
        inst.Erase(scene.top)
        self.assertEqual(path.Length(), 1)
        for read in (lambda: path.Get(0), lambda: path[0], path.ComputeMatrix):
            with self.assertRaises(ReferenceError):
                read()

    def test_filters_and_hidden_entities(self):
        scene = Scene()
        face, edges = scene.add_square(0, 0, 1, 1)
        self.assertIsNone(scene.pick(0.5, 0.5, entity_filter=Only(CEdge)).BestPick())
        self.assertEqual([item.e for item in scene.pick(0.5, 0.02, entity_filter=Only(CFace)).GetPicked()], [face])
        face.SetHide(True)
        edges[0].SetHide(True)
        self.assertIsNone(scene.pick(0.5, 0.02).BestPick())
        hidden_inst = scene.place([edge((0, 5, 0), (1, 5, 0))], hidden=True)
        self.assertEqual(scene.pick(0.5, 5).GetPicked(), [])
        hidden_inst.SetHide(False)
        self.assertEqual(len(scene.pick(0.5, 5).GetPicked()), 1)

    def test_tests_before_the_first_pick_and_without_a_face(self):
        helper = CPickHelper(Scene().view)
        somewhere = CVector3D(0, 0, 0)
        line = CStraightLine(CVector3D(), CVector3D(1, 0, 0))
        self.assertEqual((helper.TestPoint(somewhere), helper.TestPointByClipPlane(somewhere),
                          helper.TestLine(line)), (False, True, (False, 0.0)))
        scene = Scene()
        helper = scene.pick(0, 0)  # nothing there
        self.assertTrue(helper.TestPoint(CVector3D(0.01, -0.01, -50)))
        self.assertFalse(helper.TestPoint(CVector3D(0.1, 0, 0)))
        self.assertTrue(helper.TestPointByClipPlane(CVector3D(0, 0, -1e6)))
        hit, dist = helper.TestLine(CStraightLine(CVector3D(0, 0.05, 0), CVector3D(1, 0, 0)))
        self.assertEqual((hit, round(dist, 6)), (True, 0.05))
        self.assertFalse(helper.TestLine(CStraightLine(CVector3D(0, 0.1, 0), CVector3D(1, 0, 0)))[0])


class MultiSelectTest(unittest.TestCase):
    WINDOW, CROSSING = 2, 1

    def test_window_and_crossing(self):
        scene = Scene()
        inside, across, outside = scene.add(edge((0.2, 0.2, 0), (0.8, 0.2, 0)), edge((-1, 0.5, 0), (2, 0.5, 0)),
                                            edge((3, 3, 0), (4, 3, 0)))
        face, _ = square(0.1, 0.1, 0.9, 0.9)
        big, _ = square(-5, -5, 5, 5, z=-1)
        scene.add(face, big)
        self.assertEqual(scene.select(0, 0, 1, 1, self.WINDOW), [inside, face])
        # The big face is crossed through its middle (the centre ray hits it).
        self.assertEqual(scene.select(0, 0, 1, 1, self.CROSSING), [inside, across, face, big])

    def test_hidden_entities_are_selected(self):
        scene = Scene()
        line = scene.add(edge((0.2, 0.2, 0), (0.8, 0.2, 0)))
        line.SetHide(True)
        self.assertEqual(scene.select(0, 0, 1, 1, self.WINDOW), [line])

    def test_instances(self):
        scene = Scene()
        whole = scene.place([edge((0, 0, 0), (1, 0, 0))], dx=0.2, dy=0.5)
        half = scene.place([edge((0, 0, 0), (1, 0, 0)), edge((0, 0.2, 0), (5, 0.2, 0))], dx=0.2, dy=0.1)
        nested_outside = scene.place([edge((0, 0, 0), (0.5, 0, 0))], dx=9)
        parent = scene.place([edge((0.1, 0.1, 0), (0.2, 0.1, 0))], dy=0.7)
        scene.place([edge((0, 0, 0), (0.1, 0, 0))], dx=9, into=parent.GetDefinition())
        self.assertEqual(scene.select(0, 0, 2, 2, self.WINDOW), [whole])
        self.assertEqual(scene.select(0, 0, 2, 2, self.CROSSING), [whole, half, parent])
        self.assertNotIn(nested_outside, scene.select(0, 0, 2, 2, self.CROSSING))

    def test_instance_of_an_empty_definition_is_never_selected(self):
        scene = Scene()
        scene.place([])
        self.assertEqual(scene.select(-1, -1, 1, 1, self.WINDOW), [])


class ViewFailureTest(unittest.TestCase):
    def assert_reset(self, helper):
        self.assertIsNone(helper.BestPick())
        self.assertEqual(helper.GetPicked(), [])
        self.assertFalse(helper.TestPoint(CVector3D()))

    def test_missing_method_raises_pure_virtual(self):
        class Partial(IView):
            def ComputeCameraRay(self, x, y):
                return CStraightLine(CVector3D(0, 0, 1), CVector3D(0, 0, -1))

        helper = CPickHelper(Partial())
        with self.assertRaisesRegex(RuntimeError, 'Tried to call pure virtual function "IView::GetCameraForward"'):
            helper.SinglePick(0, 0, 9, None)
        self.assert_reset(helper)
        with self.assertRaisesRegex(RuntimeError, 'pure virtual function "IEntityFilter::Test"'):
            scene = Scene()
            scene.add_square(0, 0, 1, 1)
            scene.pick(0.5, 0.5, entity_filter=IEntityFilter())

    def test_raising_and_wrong_kinds(self):
        scene = Scene()
        scene.add_square(0, 0, 1, 1)
        helper = CPickHelper(scene.view)
        self.assertTrue(helper.SinglePick(*pixel(0.5, 0.5), 9, None))
        cases = [("GetCameraUp", lambda: 1 / 0, ZeroDivisionError), ("GetCameraUp", lambda: (0, 1, 0), TypeError),
                 ("GetActivateComponent", lambda: CVector3D(), TypeError),
                 ("ComputeCameraRay", lambda x, y: None, TypeError)]
        for name, method, error in cases:
            with self.subTest(name=name, error=error):
                setattr(scene.view, name, method)
                try:
                    with self.assertRaises(error):
                        helper.SinglePick(*pixel(0.5, 0.5), 9, None)
                    self.assert_reset(helper)
                finally:
                    delattr(scene.view, name)
        helper.SinglePick(*pixel(0.5, 0.5), 9, None)
        scene.view.GetViewHeight = lambda: 1.5
        with self.assertRaises(TypeError):
            helper.TestLine(CStraightLine(CVector3D(), CVector3D(1, 0, 0)))
        del scene.view.GetViewHeight
        finder = scene.finder()
        scene.view.ComputeHightAtRayDepth = lambda depth: "high"
        finder.AddRefPoint(CVector3D(5, 5, 0))
        with self.assertRaises(TypeError):
            finder.Inference(*pixel(3, 3), None, None)
        self.assertEqual(finder.snap_type, 100)

    def test_active_component_none_picks_nothing(self):
        scene = Scene()
        scene.add_square(0, 0, 1, 1)
        scene.view.component = None
        self.assertEqual(scene.pick(0.5, 0.5).GetPicked(), [])

    def test_calls_back_into_the_busy_helper_are_refused(self):
        scene = Scene()
        scene.add_square(0, 0, 1, 1)
        helper = CPickHelper(scene.view)

        class Reentrant(IEntityFilter):
            def Test(self, entity):
                helper.Reset()
                return True

        with self.assertRaises(RuntimeError):
            helper.SinglePick(*pixel(0.5, 0.5), 9, Reentrant())
        self.assertIsNone(helper.BestPick())

    def test_filter_destroying_entities_ends_the_pick(self):
        scene = Scene()
        scene.add_square(0, 0, 1, 1)
        lines = scene.add(edge((0.5, 0.4, 0), (0.5, 0.6, 0)), edge((0.4, 0.5, 0), (0.6, 0.5, 0)))

        class Eraser(IEntityFilter):
            def Test(self, entity):
                if isinstance(entity, CEdge):
                    entity.Erase(scene.top)
                return True

        helper = CPickHelper(scene.view)
        with self.assertRaisesRegex(RuntimeError, "destroyed"):
            helper.SinglePick(*pixel(0.5, 0.5), 9, Eraser())
        self.assertIsNone(helper.BestPick())
        with self.assertRaises(ReferenceError):
            lines[0].GetID()

    def test_items_do_not_keep_entities(self):
        scene = Scene()
        line = scene.add(edge((0, 0.5, 0), (1, 0.5, 0)))
        item = scene.pick(0.5, 0.5).BestPick()
        made = PickedItem(line)
        self.assertEqual((made.e, list(made.inst_path), made.is_inst, made.znear), (line, [line], False, 0))
        line.Erase(scene.top)
        for read in (lambda: item.e, lambda: item.inst_path, lambda: made.e.GetID()):
            with self.assertRaises(ReferenceError):
                read()
        with self.assertRaises(TypeError):
            PickedItem(None)
        with self.assertRaises(TypeError):
            CPickHelper(None)


class FilterVolumeTest(unittest.TestCase):
    def unit_box(self):
        # Inside 0 <= x, y, z <= 1... but with only five planes: no z <= 1.
        return CGeomFilterVolume(CPlane(1, 0, 0, 0), CPlane(-1, 0, 0, 1), CPlane(0, 1, 0, 0), CPlane(0, -1, 0, 1),
                                 CPlane(0, 0, 1, 0))

    def test_tests(self):
        volume = self.unit_box()
        self.assertTrue(volume.TestPoint(CVector3D(1, 0, 5)))
        self.assertFalse(volume.TestPoint(CVector3D(1.01, 0, 5)))
        a, b = CVector3D(-1, 0.5, 0.5), CVector3D(2, 0.5, 0.5)
        self.assertTrue(volume.TestEdge(a, b))
        self.assertEqual((a.x, b.x), (-1, 2))  # the caller's points are not clipped
        self.assertFalse(volume.TestEdge(CVector3D(-2, 0, 0), CVector3D(-1, 1, 0)))
        box = CBox(0.2, 0.8)
        self.assertEqual((volume.TestBoundingBox(box), volume.TestBoundingBox_2(box)), (True, 1))
        box = CBox(0.5, 1.5)
        self.assertEqual((volume.TestBoundingBox(box), volume.TestBoundingBox_2(box)), (True, 2))
        box = CBox(2, 3)
        self.assertEqual((volume.TestBoundingBox(box), volume.TestBoundingBox_2(box)), (False, 0))

    def test_transform_and_copy(self):
        volume = self.unit_box()
        volume.SetFarClip(CPlane(0, 0, -1, 10))
        moved = volume.MakeCopy()
        m = CMatrix()
        m.Translate(5, 0, 0)
        moved.Transform(m)
        self.assertTrue(moved.TestPoint(CVector3D(5.5, 0.5, 100)))
        self.assertFalse(moved.TestPoint(CVector3D(0.5, 0.5, 0)))
        self.assertTrue(volume.TestPoint(CVector3D(0.5, 0.5, 0)))
        self.assertTrue(CGeomFilterVolume().TestPoint(CVector3D(7, 7, 0)))


def CBox(lo, hi):
    from brepcore import CBoundingBox
    box = CBoundingBox()
    box.Extend(CVector3D(lo, lo, lo))
    box.Extend(CVector3D(hi, hi, hi))
    return box


class InferenceTest(unittest.TestCase):
    def setUp(self):
        self.scene = Scene()
        self.finder = self.scene.finder()

    def infer(self, x, y, ref=None):
        self.assertTrue(self.finder.Inference(*pixel(x, y), None, ref))
        return self.finder.snap_type, self.finder.snap_to, rounded(self.finder.Position())

    def test_snaps_on_an_edge_and_a_face(self):
        face, edges = self.scene.add_square(2, 2, 4, 4)
        start = edges[0].GetStartVertex()
        cases = [
            ((2.01, 2.02), (2, start, (2, 2, 0))),        # end point, over the face and the edge
            ((3.02, 2.01), (5, edges[0], (3, 2, 0))),     # midpoint
            ((2.5, 2.02), (6, edges[0], (2.5, 2, 0))),    # on the edge line
            ((3.5, 3.3), (7, face, (3.5, 3.3, 0))),       # on the face
            ((0.02, -0.01), (3, None, (0, 0, 0))),        # the model origin
            ((7, -5), (11, None, (7, -5, 0))),            # nothing there: the plane z = 0
        ]
        for (x, y), expected in cases:
            with self.subTest(at=(x, y)):
                self.finder.Reset()
                self.assertEqual(self.infer(x, y), expected)

    def test_short_edge_snaps_to_its_start(self):
        line = self.scene.add(edge((3, 3, 0), (3.03, 3, 0)))
        self.assertEqual(self.infer(3.015, 3), (2, line.GetStartVertex(), (3, 3, 0)))

    def test_axes(self):
        self.assertEqual(self.infer(3, 0.02)[::2], (1, (3, 0, 0)))
        self.assertEqual(self.finder.snap_to_id, 0)
        self.assertEqual(self.infer(-0.02, -4)[::2], (1, (0, -4, 0)))
        self.assertEqual(self.finder.snap_to_id, 1)
        # An axis through the reference point argument.
        self.assertEqual(self.infer(5, 3.02, ref=CVector3D(3, 3, 0))[::2], (9, (5, 3, 0)))
        # An axis through an added reference point, and the crossing of two axes.
        self.finder.Reset()
        self.finder.AddRefPoint(CVector3D(2, 2, 0))
        self.assertEqual(self.infer(4, 2.01), (8, None, (4, 2, 0)))
        self.assertEqual(self.infer(2.01, 0.02), (10, None, (2, 0, 0)))

    def test_guide_lines(self):
        face, _ = self.scene.add_square(3, 2, 5, 4)
        slanted = self.scene.add(CGuideLine.Load(CVector3D(3, 3, -1), CVector3D(1, 0, 1).Normalized()))
        flat = self.scene.add(CGuideLine.Load(CVector3D(0, 6, 0), CVector3D(1, 0, 0)))
        self.assertEqual(self.infer(4, 3), (3, slanted, (4, 3, 0)))   # the guide line meets the face
        self.finder.Reset()
        self.assertEqual(self.infer(2.5, 6.02), (4, flat, (2.5, 6, 0)))

    def test_lines_are_kept_until_reset(self):
        a, b = self.scene.add(edge((2, 1, 0), (6, 1, 0)), edge((5, 2, 0), (5, 6, 0)))
        self.assertEqual(self.infer(5.02, 4.5)[:2], (6, b))
        self.assertEqual(self.infer(5.02, 1.01), (3, None, (5, 1, 0)))   # b's line crosses a here
        self.finder.Reset()
        self.assertEqual(self.infer(5.02, 1.01)[:2], (6, a))

    def test_fallback_plane_by_camera_direction(self):
        for forward, up, expected in [((1, 0, 0), (0, 0, 1), 0), ((-1, 0, 0), (0, 0, 1), 0),
                                      ((0, -1, 0), (0, 0, 1), 1)]:
            with self.subTest(forward=forward):
                view = TopView(self.scene.top, forward, up)
                finder = CInputPointFinder(view)
                finder.Inference(*pixel(3, 4), None, CVector3D(2, 2, 2))
                self.assertEqual(finder.snap_type, 11)
                self.assertEqual(rounded(finder.Position())[expected], 2)

    def test_ray_along_the_fallback_plane_keeps_the_point(self):
        view = TopView(self.scene.top, CVector3D(1, 1, 0).Normalized().ToTuple(), (0, 0, 1))
        finder = CInputPointFinder(view)
        finder.Inference(*pixel(3, 4), None, CVector3D(1, 2, 3))
        self.assertEqual((finder.snap_type, rounded(finder.Position())), (11, (1, 2, 3)))
        finder.Inference(*pixel(3, 4), None, CVector3D(float("nan"), 0, 0))
        self.assertEqual((finder.snap_type, rounded(finder.Position())), (11, (0, 0, 0)))

    def test_snap_to_does_not_keep_the_entity(self):
        line = self.scene.add(edge((2, 1, 0), (6, 1, 0)))
        self.infer(3.5, 1.01)
        self.assertIs(self.finder.snap_to, line)
        line.Erase(self.scene.top)
        with self.assertRaises(ReferenceError):
            self.finder.snap_to
        self.assertIs(self.finder.pick_helper.GetPickRay().__class__, CStraightLine)

    def test_tool_base_does_nothing(self):
        tool = IBaseTool(self.scene.view)
        self.assertEqual([tool.activate(), tool.on_mouse_move(0, 1, 2), tool.enterValue(2.0),
                          IBaseTool.check_model(self.scene.top, [], True),
                          IBaseTool.check_model2(self.scene.top, [], None)], [None] * 5)


class MarkerDrawTest(unittest.TestCase):
    EXTENT = 8.0

    @classmethod
    def setUpClass(cls):
        import offscreen_gl
        from brepcore import init_opengl
        cls.gl_module = offscreen_gl
        cls.context = offscreen_gl.OffscreenContext(64, 64)
        init_opengl()
        gl = offscreen_gl.gl
        gl.glMatrixMode(offscreen_gl.GL_PROJECTION)
        gl.glLoadIdentity()
        gl.glOrtho(-cls.EXTENT, cls.EXTENT, -cls.EXTENT, cls.EXTENT, -cls.EXTENT, cls.EXTENT)
        gl.glMatrixMode(offscreen_gl.GL_MODELVIEW)
        gl.glLoadIdentity()

    @classmethod
    def tearDownClass(cls):
        cls.context.close()

    def drawn(self, finder):
        """What Draw emits: (token, [(model point, colour)])."""
        ogl = self.gl_module
        scale = 64 / (2 * self.EXTENT)
        out = []
        for token, vertices in ogl.feedback(finder.Draw, kind=ogl.GL_3D_COLOR_TEXTURE):
            out.append((token, [((round(v[0] / scale - self.EXTENT, 3), round(v[1] / scale - self.EXTENT, 3)),
                                 tuple(round(c, 2) for c in v[3:6])) for v in vertices]))
        return out

    def state(self, name, count=1):
        values = (ctypes.c_double * 4)()
        self.gl_module.gl.glGetDoublev(name, values)
        return tuple(round(v, 2) for v in values[:count])

    def test_markers(self):
        scene = Scene()
        finder = scene.finder()
        face, edges = scene.add_square(2, 2, 4, 4)
        finder.Inference(*pixel(3.02, 2.01), None, None)
        self.assertEqual(self.drawn(finder), [("point", [((3, 2), (0.03, 0.73, 0.81))])])
        self.assertEqual(self.state(0x0B11), (5,))  # GL_POINT_SIZE
        self.assertTrue(self.gl_module.gl.glIsEnabled(self.gl_module.GL_DEPTH_TEST))  # enabled again
        self.assertFalse(self.gl_module.gl.glIsEnabled(self.gl_module.GL_LINE_STIPPLE))
        finder.Inference(*pixel(3.5, 3.3), None, None)
        self.assertEqual(self.drawn(finder), [("point", [((3.5, 3.3), (0, 0, 1))])])

        finder.Reset()
        self.assertEqual(self.drawn(finder), [])
        finder.AddRefPoint(CVector3D(-2, -2, 0))
        finder.Inference(*pixel(-2.01, 1), None, None)   # along y from the reference point
        self.assertEqual(finder.snap_type, 8)
        self.assertEqual(self.drawn(finder), [("point", [((-2, 1), (0, 1, 0))]),
                                              ("line", [((-2, -2), (0, 1, 0)), ((-2, 1), (0, 1, 0))])])
        finder.Inference(*pixel(-2.01, 0.01), None, None)  # the y axis of -2,-2 crosses the x axis
        self.assertEqual(finder.snap_type, 10)
        self.assertEqual(self.drawn(finder), [("point", [((-2, 0), (1, 0, 1))]),
                                              ("line", [((-2, -2), (0, 1, 0)), ((-2, 0), (0, 1, 0))])])
        pattern = ctypes.c_int()
        self.gl_module.gl.glGetIntegerv(self.gl_module.GL_LINE_STIPPLE_PATTERN, ctypes.byref(pattern))
        self.assertEqual(pattern.value, 0x1111)
        self.assertFalse(self.gl_module.gl.glIsEnabled(self.gl_module.GL_LINE_STIPPLE))


class ExampleTest(unittest.TestCase):
    def test_pick_example(self):
        example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "pick.py")
        run = subprocess.run([sys.executable, example], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        for line in ("click at (2.5, 1.02): best pick edge (1, 1) - (4, 1), then CFace",
                     "window selection from (0.5, 0.5) to (2.5, 3.5): 1: edge (1, 3) - (1, 1)",
                     "cursor at (1.01, 0.99): end point, snapped to (1, 1, 0) [vertex (1, 1, 0)]",
                     "cursor at (2.2, 2.01): on a guide line, snapped to (2.2, 2, 0) [CGuideLine]",
                     "cursor at (6, -2): on the ground plane, snapped to (6, -2, 0) [nothing]"):
            self.assertIn(line, run.stdout)


if __name__ == "__main__":
    unittest.main()
