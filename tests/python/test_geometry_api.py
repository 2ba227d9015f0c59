"""The geometry value classes as Python sees them: constructors, positional
arguments, static methods, properties, copies versus live views, arguments
changed in place, and the errors raised for bad input."""
import math
import unittest

from brepcore import (CArc3d, CBoundingBox, CCircle3d, CMatrix, CMatrix33, CPlane, CStraightLine, CVector2D,
                      CVector3D)


def vec(v):
    return (v.x, v.y, v.z)


class VectorTest(unittest.TestCase):
    def test_operators_and_static_methods(self):
        a, b = CVector3D(1, 2, 3), CVector3D(4, 5, 6)
        self.assertEqual(vec(a + b), (5, 7, 9))
        self.assertEqual(vec(a - b), (-3, -3, -3))
        self.assertEqual(vec(a * 2), (2, 4, 6))
        self.assertEqual(vec(-a), (-1, -2, -3))
        self.assertEqual(a.ToTuple(), (1.0, 2.0, 3.0))
        self.assertEqual(vec(CVector3D.Load(7, 8, 9)), (7, 8, 9))
        self.assertEqual(vec(CVector3D.Zero()), (0, 0, 0))
        self.assertAlmostEqual(CVector3D.Distence(CVector3D(0.0009, 0, 0), CVector3D()), 0.0009)
        self.assertEqual(CVector3D(0.0009, 0, 0).Length(), 0)
        self.assertEqual(vec(a.MoveForward(CVector3D(0, 0, 1), 2)), (1, 2, 5))
        v2 = CVector2D(1, 2) + CVector2D(3, 4) * 2 - CVector2D(1, 1)
        self.assertEqual((v2.x, v2.y), (6, 9))
        self.assertTrue(CVector2D(1, 1).IsEqul(CVector2D(1, 1)))
        self.assertEqual(CVector2D(1, 2).Dot(CVector2D(3, 4)), 11)

    def test_normalize_changes_self_and_normalized_copies(self):
        v = CVector3D(0.0005, 0, 0)
        self.assertTrue(v.Normalize())
        self.assertEqual(vec(v), (1, 0, 0))
        w = CVector3D(0.0005, 0, 0)
        self.assertEqual(w.NormalizeLength(), 0)
        self.assertEqual(vec(w), (0, 0, 0))
        u = CVector3D(0, 0, 2)
        self.assertEqual(vec(u.Normalized()), (0, 0, 1))
        self.assertEqual(vec(u), (0, 0, 2))

    def test_repr_shows_the_values(self):
        self.assertEqual(repr(CVector3D(1, 2, 3)), "CVector3D(1, 2, 3)")
        self.assertEqual(repr(CVector2D(0.5, -1)), "CVector2D(0.5, -1)")
        self.assertEqual(repr(CPlane()), "CPlane(0, 0, 1, 0)")
        self.assertEqual(repr(CStraightLine(CVector3D(1, 2, 3), CVector3D(0, 0, 1))),
                         "CStraightLine(CVector3D(1, 2, 3), CVector3D(0, 0, 1))")
        for value in (CBoundingBox(), CMatrix(), CMatrix33(), CCircle3d(), CArc3d()):
            self.assertTrue(repr(value).startswith(type(value).__name__ + "("), repr(value))


class PlaneTest(unittest.TestCase):
    def test_constructors(self):
        for plane, expected in [
            (CPlane(), (0, 0, 1, 0)),
            (CPlane(1, 2, 3, 4), (1, 2, 3, 4)),
            (CPlane(CVector3D(0, 0, 2), 5.0), (0, 0, 2, 5)),
            (CPlane(CVector3D(0, 0, 1), CVector3D(5, 5, 2)), (0, 0, 1, -2)),
            (CPlane.Load(1, 0, 0, -1), (1, 0, 0, -1)),
        ]:
            self.assertEqual((plane.x, plane.y, plane.z, plane.w), expected)

    def test_clip_edge_moves_the_callers_vector(self):
        p0, p1 = CVector3D(0, 0, -1), CVector3D(0, 0, 1)
        self.assertEqual(CPlane().ClipEdge(p0, p1), 0)
        self.assertEqual(vec(p0), (0, 0, 0))
        self.assertEqual(vec(p1), (0, 0, 1))

    def test_compute_st_writes_plane_and_arguments(self):
        plane, s, t = CPlane(0, 0, -1, 0), CVector3D(), CVector3D()
        self.assertIsNone(plane.ComputeST(s, t))
        self.assertEqual(plane.z, 1)
        self.assertEqual(vec(s), (1, 0, 0))
        self.assertEqual(vec(t), (0, 1, 0))

    def test_intersect_with_line_eps_only_returns_the_flag(self):
        t = 7.0
        self.assertFalse(CPlane().IntersectWithLineEPS(CStraightLine(CVector3D(), CVector3D(1, 0, 0)), t))
        self.assertTrue(CPlane().IntersectWithLineEPS(CStraightLine(CVector3D(0, 0, 1), CVector3D(0, 0, 1)), t))
        self.assertEqual(t, 7.0)
        self.assertTrue(math.isinf(CPlane(0, 0, 1, -1).IntersectWithRay(CVector3D(), CVector3D(1, 0, 0))))

    def test_box_classification_and_same_plane(self):
        box = CBoundingBox()
        box.Extend(CVector3D(0, 0, 1))
        box.Extend(CVector3D(1, 1, 2))
        self.assertEqual(CPlane().TestBoundingBox(box), 1)
        self.assertTrue(CPlane(0, 0, 1, -2).IsSameTo2(CPlane(0, 0, -1, 2)))
        self.assertFalse(CPlane(0, 0, 1, -2).IsSameTo(CPlane(0, 0, -1, 2)))


class BoxLineCircleTest(unittest.TestCase):
    def test_box_properties_and_results_are_copies(self):
        box = CBoundingBox()
        self.assertEqual((box.min_x, box.max_x), (1e30, -1e30))
        box.Extend(CVector3D(1, 2, 3))
        mins = box.GetMins()
        self.assertIsInstance(mins, CVector3D)
        mins.x = 100
        self.assertEqual(box.min_x, 1)
        self.assertTrue(box.CompareIntersect(box))
        self.assertFalse(box.CompareIntersect(CBoundingBox()))
        box.max_x = 2
        self.assertTrue(box.IsPointIn(CVector3D(2.0009, 2, 3)))
        self.assertFalse(box.CompareIntersectWithEPS(CBoundingBox(), 0.0))

    def test_line_properties_are_live_views(self):
        line = CStraightLine()
        orig = line.orig
        orig.x = 5
        self.assertEqual(line.orig.x, 5)
        line.dir = CVector3D(0, 0, 1)  # assignment copies the value in
        self.assertEqual(line.PointAt(2).z, 2)
        del line
        self.assertEqual(orig.x, 5)  # the view keeps its owner alive

    def test_nearest_point_tuple(self):
        x_axis = CStraightLine(CVector3D(), CVector3D(1, 0, 0))
        self.assertEqual(CStraightLine.ComputeNearestPoint(x_axis, CStraightLine(CVector3D(0, 0, 1),
                                                                                 CVector3D(0, 1, 0))),
                         (True, 0.0, 0.0))
        self.assertEqual(CStraightLine.ComputeNearestPoint(x_axis, CStraightLine(CVector3D(), CVector3D(-1, 0, 0))),
                         (False, 0.0, 0.0))
        self.assertEqual(vec(CStraightLine.FromEdge(CVector3D(), CVector3D(0.0005, 0, 0)).dir), (0, 0, 0))

    def test_arc(self):
        arc = CArc3d(CVector3D(), CVector3D(1, 0, 0), CVector3D(0, 0, 1), 0.0, math.pi)
        self.assertIsInstance(arc, CCircle3d)
        self.assertAlmostEqual(arc.ComputePointAngle(CVector3D(0, -1, 5)), 3 * math.pi / 2)
        arc.Update(True)
        CCircle3d(CVector3D(), CVector3D(1, 0, 0), CVector3D(0, 0, 1)).Update(False)


class MatrixTest(unittest.TestCase):
    def test_matrix_api(self):
        m = CMatrix()
        self.assertEqual(m.GetData(), [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0])
        m.Translate(1, 0, 0)
        m.scale = 2
        self.assertEqual(vec(m.Transform(CVector3D(1, 0, 0))), (4, 0, 0))
        self.assertFalse(m.is_identity)
        m.set(3, 2, 7)
        self.assertEqual(m.get(3, 2), 7)
        self.assertEqual(vec(m.GetRow(3)), (1, 0, 7))
        m.SetAxis(0, CVector3D(0, 1, 0))
        self.assertEqual(vec(m.GetAxis(0)), (0, 1, 0))
        inv = m.Inverted()
        self.assertIsInstance(inv, CMatrix)
        loaded = CMatrix.Load([0.0] * 11, 3.0, False, True)
        self.assertEqual(loaded.GetData(), CMatrix().GetData())
        self.assertEqual((loaded.scale, loaded.is_identity, loaded.is_orthogonal), (3.0, False, True))
        s3 = CMatrix()
        s3.Scale3(-1, 1, 1)
        self.assertTrue(s3.TestMirror())
        self.assertIsInstance(CMatrix().TransformPlaneNormalize(CPlane()), CPlane)

    def test_matrix33_api(self):
        r = CMatrix33.NewFromRotate(math.pi / 2).Transform(CVector3D(1, 0, 0))
        self.assertAlmostEqual(r.x, 0)
        self.assertAlmostEqual(r.y, -1)
        m = CMatrix33.NewFromData([2.0] * 9)
        self.assertTrue(m.Normalize())
        self.assertEqual(m.GetData(), [1.0] * 9)
        self.assertEqual(CMatrix33.Load([1.0] * 8).GetData(), CMatrix33().GetData())
        self.assertEqual(CMatrix33.NewFromTranslate(2, 3).get(2, 0), 2)
        self.assertEqual(CMatrix33.NewFromScale(2, 3).Multiply(CMatrix33()).get(1, 1), 3)
        m.set(2, 2, 0)
        self.assertFalse(m.Normalize())


class BadInputTest(unittest.TestCase):
    def test_wrong_kinds_and_counts_raise_type_error(self):
        for call in [
            lambda: CVector3D(1, 2),
            lambda: CVector3D("a", 2, 3),
            lambda: CVector3D(1, 2, 3).Dot(CPlane()),
            lambda: CPlane(1, 2, 3),
            lambda: CMatrix().get(1.5, 0),
            lambda: CMatrix33.Load(5),
            lambda: CStraightLine.ComputeNearestPoint(CStraightLine()),
            lambda: CVector3D(1, 2, 3) + 1,
            lambda: CVector3D(x=1, y=2, w=3),
        ]:
            with self.assertRaises(TypeError):
                call()

    def test_indices_outside_the_matrix_raise_index_error(self):
        for call in [
            lambda: CMatrix().get(4, 0),
            lambda: CMatrix().get(0, 3),
            lambda: CMatrix().set(-1, 0, 1.0),
            lambda: CMatrix().GetRow(4),
            lambda: CMatrix().SetRow(4, CVector3D()),
            lambda: CMatrix().GetAxis(3),
            lambda: CMatrix().SetAxis(-1, CVector3D()),
            lambda: CMatrix33().get(3, 0),
            lambda: CMatrix33().set(0, 3, 1.0),
        ]:
            with self.assertRaises(IndexError):
                call()

    def test_short_data_raises_value_error(self):
        with self.assertRaises(ValueError):
            CMatrix.NewFromData([1.0] * 11)
        with self.assertRaises(ValueError):
            CMatrix33.NewFromData([1.0] * 8)
        self.assertEqual(CMatrix.NewFromData([2.0] * 13).GetData(), [2.0] * 12)


if __name__ == "__main__":
    unittest.main()
