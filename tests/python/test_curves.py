"""CCurve, CArcCurve and CGuideLine from Python.

Curves are made only by the kernel (a curve splits off new ones), so Python
meets them only through edges; these tests cover the surface a host sees and
guide lines end to end."""
import gc
import unittest

from brepcore import (CArcCurve, CCurve, CDrawingElement, CEdge, CEntity, CGuideLine, CStraightLine, CVector3D,
                      CVertex)

CURVE_METHODS = ["AddEdgeNumber", "SetFirstEdge", "SetLastEdge", "GetFirstVertex", "GetLastVertex", "GetFirstEdge",
                 "GetLastEdge", "GetNextEdge", "GetEdgeDir", "GetEdges", "GetVertices", "IsLoopCircle", "CanSpin",
                 "Split", "UpdateEdgeLink", "UpdateArc", "NewCurve"]


def own_members(cls):
    return {name for name in vars(cls) if not name.startswith("__")}


class CurveClassTest(unittest.TestCase):
    def test_curve_surface(self):
        self.assertEqual(CCurve.__bases__, (CEntity,))
        self.assertEqual(own_members(CCurve), set(CURVE_METHODS))
        self.assertEqual(CArcCurve.__bases__, (CCurve,))
        self.assertEqual(own_members(CArcCurve), set())
        for cls in (CCurve, CArcCurve):
            with self.assertRaises(TypeError):
                cls()

    def test_plain_edges_have_no_curve(self):
        start = CVertex.Load(CVector3D())
        e = CEdge.Load(False, start, CVertex.Load(CVector3D(1, 0, 0)), False, False)
        self.assertIsNone(e.GetCurve())
        self.assertEqual(e.GetCurveDir(), 0)
        with self.assertRaises(TypeError):
            e.SetCurve(None)
        e.ClearCurveDir()
        self.assertEqual(start.GetCurvePoint(), (False, None, None))


class GuideLineTest(unittest.TestCase):
    def test_load_and_straight_line(self):
        orig, direction = CVector3D(1, 2, 3), CVector3D(0, 0, 1)
        guide = CGuideLine.Load(orig, direction)
        self.assertIs(type(guide), CGuideLine)
        self.assertIsInstance(guide, CDrawingElement)
        self.assertEqual((guide.Type(), guide.GetClassName(), guide.IsHide()), (7, "CEntity", False))
        orig.x = 50.0  # Load copied the values
        self.assertEqual(guide.orig.ToTuple(), (1.0, 2.0, 3.0))

        line = guide.GetStraightLine()
        self.assertIsInstance(line, CStraightLine)
        self.assertEqual((line.orig.ToTuple(), line.dir.ToTuple()), ((1.0, 2.0, 3.0), (0.0, 0.0, 1.0)))
        line.orig.x = 9.0  # a copy, not a view
        self.assertEqual(guide.orig.x, 1.0)
        self.assertEqual(CGuideLine.Load(CVector3D(), CVector3D()).GetID(), guide.GetID() + 1)

    def test_orig_and_dir_are_live_views(self):
        guide = CGuideLine.Load(CVector3D(), CVector3D(1, 0, 0))
        view = guide.dir
        view.y = 1.0
        self.assertEqual(guide.GetStraightLine().dir.y, 1.0)
        replacement = CVector3D(4, 5, 6)
        guide.orig = replacement
        replacement.x = 0.0
        self.assertEqual(guide.orig.x, 4.0)

        orig = CGuideLine.Load(CVector3D(7, 0, 0), CVector3D()).orig
        gc.collect()
        self.assertEqual(orig.x, 7.0)

    def test_none_is_refused(self):
        for call in (lambda: CGuideLine.Load(None, CVector3D()), lambda: CGuideLine.Load(CVector3D(), None)):
            with self.assertRaises(TypeError):
                call()


if __name__ == "__main__":
    unittest.main()
