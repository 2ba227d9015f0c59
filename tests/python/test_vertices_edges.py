"""CVertex and CEdge from Python: identity of results, the live position view,
None handling, in-place value arguments, and the kernel's behaviour as a host
sees it."""
import gc
import unittest

from kernel_output import kernel_output
from brepcore import (CBoundingBox, CEdge, CEdgeUse, CFace, CLoop, CPlane, CVector3D, CVertex)

def vertex(x, y=0.0, z=0.0):
    return CVertex.Load(CVector3D(x, y, z))


def edge(a, b):
    return CEdge.Load(False, a, b, False, False)


def square_face():
    """A unit square face; returns the face, its edges and vertices."""
    vertices = [vertex(x, y) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
    edges = [edge(vertices[i], vertices[(i + 1) % 4]) for i in range(4)]
    loop = CLoop.Load(True, True, [CEdgeUse.Load(e, False) for e in edges])
    return CFace.Load(False, CPlane(), [loop], None, None), edges, vertices


class IdentityTest(unittest.TestCase):
    def test_results_are_the_same_objects_of_the_most_derived_class(self):
        a, b, c = vertex(0), vertex(1), vertex(0, 1)
        e1, e2 = edge(a, b), edge(c, a)
        self.assertIs(type(e1), CEdge)
        self.assertIs(a.GetEdgeByIndex(0), e1)
        self.assertIs(a.GetEdgeByIndex(1), e2)
        self.assertIs(e1.GetStartVertex(), a)
        self.assertIs(e2.GetEndVertex(), a)
        self.assertIs(e1.GetSharedVertex(e2), a)
        self.assertIs(e2.GetAnotherVertex(c), a)
        self.assertIs(a.GetAnotherEdge(e1), e2)
        self.assertIs(a.FindEdgeByOtherVertex(c), e2)
        self.assertEqual(list(a.EnumEdges()), [e1, e2])

    def test_lookups_that_find_nothing_give_none(self):
        a, b = vertex(0), vertex(1)
        e = edge(a, b)
        stranger = vertex(5)
        for result in (a.GetEdgeByIndex(1), a.GetEdgeByIndex(-1), b.GetAnotherEdge(e), a.FindEdgeByOtherVertex(stranger),
                        e.GetAnotherVertex(stranger), e.GetEdgeUseHead(), e.GetCurve(), e.FindInnerLoop()):
            self.assertIsNone(result)

    def test_edge_use_lookups_and_their_aliases(self):
        face, edges, vertices = square_face()
        use = edges[1].FindEdgeUseByFace(face)
        self.assertIsInstance(use, CEdgeUse)
        self.assertIs(edges[1].GetEdgeuseByFace(face), use)
        self.assertIs(edges[1].GetEdgeuseByLoop(face.GetOuterLoop()), use)
        self.assertIs(edges[1].FindEdgeUseByLoop(face.GetOuterLoop()), use)
        self.assertIs(vertices[2].FindEuByFace(face), use)
        self.assertEqual(list(edges[1].EnumPartners()), [use])
        self.assertEqual(list(edges[1].EnumEdgeUse()), [use])
        self.assertEqual(edges[1].GetPartnerCount(), 0)
        self.assertIsNone(edges[1].FindNeibhorFace(face))
        self.assertEqual(list(vertices[0].EnumLoops()), [face.GetOuterLoop()])


class PositionViewTest(unittest.TestCase):
    def test_p_is_a_live_view_and_pos_a_copy(self):
        v = vertex(1, 2, 3)
        view = v.p
        view.x = 7.0
        self.assertEqual(v.Pos().x, 7.0)
        copy = v.Pos()
        copy.y = 99.0
        self.assertEqual(v.p.y, 2.0)

        new = CVector3D(4, 5, 6)
        v.p = new
        new.z = -1.0
        self.assertEqual((v.p.x, v.p.y, v.p.z), (4.0, 5.0, 6.0))
        self.assertEqual(view.x, 4.0)

    def test_view_keeps_the_vertex_wrapper_alive(self):
        view = vertex(1, 2, 3).p
        gc.collect()
        self.assertEqual(view.z, 3.0)
        view.z = 4.0
        self.assertEqual(view.z, 4.0)

    def test_moving_a_vertex_moves_its_edges(self):
        a, b = vertex(0), vertex(2)
        e = edge(a, b)
        a.SetPosition(CVector3D(0, 2, 0))
        box = e.GetBoundingBox()
        self.assertEqual((box.min_y, box.max_y, box.max_x), (0.0, 2.0, 2.0))


class ArgumentTest(unittest.TestCase):
    def test_none_is_refused_for_entities_the_kernel_uses(self):
        a, b = vertex(0), vertex(1)
        e = edge(a, b)
        calls = [
            lambda: a.AddEdge(None, False),
            lambda: a.RemoveEdge(None),
            lambda: a.HasEdge(None),
            lambda: a.FindEuByFace(None),
            lambda: a.SetPosition(None),
            lambda: CEdge.Load(False, None, b, False, False),
            lambda: CVertex.Load(None),
            lambda: e.SetCurve(None),
            lambda: e.ConnectStartToVertex(None, False),
            lambda: e.DisconnectVertex(None),
            lambda: e.GetSharedVertex(None),
            lambda: e.FindEdgeUseByFace(None),
            lambda: e.IsPointOn(None),
            lambda: CEdge.Lerp(None, CVector3D(), 0.5),
        ]
        for call in calls:
            with self.assertRaises(TypeError):
                call()
        self.assertEqual(a.GetEdgeCount(), 1)

    def test_edge_use_head_may_be_cleared(self):
        face, edges, vertices = square_face()
        edges[0].SetEdgeUseHead(None)
        self.assertIsNone(edges[0].GetEdgeUseHead())

    def test_value_arguments_are_written_in_place(self):
        out = CVector3D(7, 7, 7)
        code = CEdge.ComputeEdgeIntersect(CVector3D(0, 0, 0), CVector3D(2, 2, 0), CVector3D(0, 2, 0),
                                          CVector3D(2, 0, 0), out)
        self.assertEqual(code, 1)
        self.assertAlmostEqual(out.x, 1.0)
        self.assertAlmostEqual(out.y, 1.0)

        box = CBoundingBox()
        box.Extend(CVector3D(-1, 0, 0))
        edge(vertex(0), vertex(3, 1)).ExtendToBoundingBox(box)
        self.assertEqual((box.min_x, box.max_x, box.max_y), (-1.0, 3.0, 1.0))

    def test_segment_queries_on_a_disconnected_edge_raise(self):
        a, b = vertex(0), vertex(1)
        e = edge(a, b)
        e.DisconnectVertex(a)
        self.assertIsNone(e.GetStartVertex())
        self.assertEqual(a.GetEdgeCount(), 0)
        for call in (e.IsPointOn, e.TestWithPoint, e.ComputeDistanceToPoint, e.ComputeNearestToPoint):
            with self.assertRaises(ValueError):
                call(CVector3D(0.5, 0, 0))
        box = e.GetBoundingBox()
        self.assertEqual((box.min_x, box.max_x), (1.0, 1.0))


class BehaviourTest(unittest.TestCase):
    def test_point_queries(self):
        e = edge(vertex(0), vertex(10))
        self.assertEqual([e.TestWithPoint(CVector3D(x, 0, 0)) for x in (0.0005, 10, 4, 11)], [1, 2, 3, 0])
        self.assertTrue(e.IsPointOn(CVector3D(5, 0.0005, 0)))
        self.assertAlmostEqual(e.ComputeDistanceToPoint(CVector3D(-0.005, 1, 0)), 1.0)
        self.assertAlmostEqual(e.ComputeNearestToPoint(CVector3D(-0.005, 1, 0)).x, -0.005)
        self.assertAlmostEqual(CEdge.ProjectPointToEdge(CVector3D(15, 3, 0), CVector3D(), CVector3D(10, 0, 0)), 1.5)
        self.assertTrue(CEdge.IsPointOnEdge(CVector3D(1, 1, 0), CVector3D(), CVector3D(2, 2, 0)))
        self.assertEqual(CEdge.Lerp(CVector3D(), CVector3D(2, 4, 6), 0.5).ToTuple(), (1.0, 2.0, 3.0))

    def test_flags_and_load(self):
        e = CEdge.Load(True, vertex(0), vertex(1), True, False)
        self.assertEqual((e.IsHide(), e.IsSoft(), e.IsSmooth()), (True, True, False))
        e.SetSmooth(True)
        e.SetSoft(False)
        self.assertEqual((e.IsSoft(), e.IsSmooth()), (False, True))

    def test_add_and_remove_keep_order_and_duplicates(self):
        hub = vertex(0)
        edges = [edge(hub, vertex(i + 1)) for i in range(5)]
        hub.AddEdge(edges[0], False)
        hub.RemoveEdge(edges[0])
        self.assertEqual([hub.GetEdgeByIndex(i) for i in range(hub.GetEdgeCount())], edges[1:] + [edges[0]])
        self.assertTrue(hub.HasEdge(edges[0]))

    def test_deleting_a_vertex_disconnects_its_edges(self):
        hub = vertex(0)
        edges = [edge(hub, vertex(1)), edge(vertex(0, 1), hub), edge(hub, vertex(0, 0, 1))]
        hub.DeleteByUndoManager()
        self.assertTrue(hub.HasDeleted())
        self.assertIsNone(edges[0].GetStartVertex())
        self.assertIsNone(edges[1].GetEndVertex())
        self.assertIsNotNone(edges[1].GetStartVertex())
        self.assertIsNone(edges[2].GetStartVertex())

    def test_deleting_an_edge_reports_what_was_still_attached(self):
        a, b = vertex(0), vertex(1)
        e = edge(a, b)
        self.assertEqual(kernel_output(e.DeleteByUndoManager), "CEdge is not fully Erase\n")
        self.assertTrue(e.HasDeleted())
        self.assertEqual((a.GetEdgeCount(), b.GetEdgeCount()), (0, 0))

    def test_fast_delete_takes_lone_vertices_along(self):
        shared, lone = vertex(0), vertex(1)
        keep = edge(shared, vertex(0, 1))
        e = edge(shared, lone)
        e.FastDelete()
        self.assertTrue(lone.HasDeleted())
        self.assertFalse(shared.HasDeleted())
        self.assertIs(shared.GetEdgeByIndex(0), keep)
        self.assertEqual(shared.GetEdgeCount(), 1)

    def test_curve_point_of_a_plain_vertex(self):
        hub = vertex(0)
        e = edge(hub, vertex(1))
        self.assertEqual(hub.GetCurvePoint(), (False, None, None))
        self.assertFalse(hub.IsCurveVertex())
        self.assertEqual((e.GetCurveDir(), e.IsCurveReversed()), (0, False))

        def connect_more():
            hub.AddEdge(edge(vertex(2), vertex(3)), True)
            hub.TestCurveSplit()

        self.assertEqual(kernel_output(connect_more), "")
        self.assertEqual(hub.GetEdgeCount(), 2)


if __name__ == "__main__":
    unittest.main()
