"""Validity checks from Python: the ValidityMessage API, report and repair
modes on a model's top component, and the report text."""
import locale
import unittest

from brepcore import CEdge, CEdgeUse, CFace, CLoop, CModel, CPlane, CVector3D, CVertex, ValidityMessage

REPORT, REPAIR = 0, 1


def name(entity):
    return "%s(%d)" % (entity.GetClassName(), entity.GetID())


class SquareModel:
    """A model whose top component holds a unit square face and its edges."""

    def __init__(self):
        self.model = CModel()
        self.top = self.model.GetTopComponent()
        self.vertices = [CVertex.Load(CVector3D(x, y, 0)) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
        self.edges = [CEdge.Load(False, self.vertices[i], self.vertices[(i + 1) % 4], False, False)
                      for i in range(4)]
        loop = CLoop.Load(True, True, [CEdgeUse.Load(e, False) for e in self.edges])
        self.face = CFace.Load(False, CPlane(), [loop], None, None)
        for entity in self.edges + [self.face]:
            self.top.AddEntity(entity)

    def check(self, entity, level):
        message = ValidityMessage()
        return entity.CheckValidity(level, message), message.GetErrorMessage()


class ValidityMessageTest(unittest.TestCase):
    def test_results_and_error(self):
        square = SquareModel()
        message = ValidityMessage()
        self.assertTrue(message.UseMap())
        self.assertEqual(message.error, 0)
        self.assertEqual(message.FindEntityResult(square.face), -1)
        self.assertEqual(message.SetEntityResult(square.face, 2), 2)
        self.assertEqual(message.SetEntityResult(square.edges[0], 1), 1)
        self.assertEqual(message.error, 2)
        self.assertEqual(message.FindEntityResult(square.edges[0]), 1)
        message.error = 0
        self.assertEqual(message.error, 0)

    def test_fix_notes(self):
        message = ValidityMessage()
        self.assertFalse(message.TestFix(0))
        self.assertEqual(message.GetErrorMessage(), "")
        self.assertTrue(message.TestFix(1))
        self.assertEqual(message.GetErrorMessage(), "- fixed\n")

    def test_none_is_refused(self):
        square = SquareModel()
        with self.assertRaises(TypeError):
            square.face.CheckValidity(REPORT, None)
        with self.assertRaises(TypeError):
            ValidityMessage().SetEntityResult(None, 1)
        with self.assertRaises(TypeError):
            ValidityMessage().FindEntityResult(None)


class CheckValidityTest(unittest.TestCase):
    def test_sound_model(self):
        square = SquareModel()
        for level in (REPORT, REPAIR):
            self.assertEqual(square.check(square.top, level), (0, ""))

    def test_report_then_repair(self):
        square = SquareModel()
        edge, start = square.edges[1], square.vertices[1]
        start.RemoveEdge(edge)
        text = "%s的start_vertex%s并没有指向自己" % (name(edge), name(start))
        self.assertEqual(square.check(edge, REPORT), (1, text))
        self.assertFalse(start.HasEdge(edge))
        self.assertEqual(square.check(edge, REPAIR), (0, text + "- fixed\n"))
        self.assertTrue(start.HasEdge(edge))
        self.assertEqual(square.check(square.top, REPORT), (0, ""))

    def test_text_does_not_depend_on_the_locale(self):
        square = SquareModel()
        square.face.GetOuterLoop().SetIsOuterLoop(False)
        saved = locale.setlocale(locale.LC_ALL)
        try:
            locale.setlocale(locale.LC_ALL, "C")
            self.assertEqual(square.check(square.face, REPORT), (2, "%s的outer_loop不正确\n" % name(square.face)))
        finally:
            locale.setlocale(locale.LC_ALL, saved)

    def test_component_drops_broken_edge_without_deleting_it(self):
        square = SquareModel()
        a, b = CVertex.Load(CVector3D(5, 5, 5)), CVertex.Load(CVector3D(5, 5, 5))
        lone = CEdge.Load(False, a, b, False, False)
        square.top.AddEntity(lone)
        message = ValidityMessage()
        self.assertEqual(square.top.CheckValidity(REPAIR, message), 0)
        self.assertEqual(message.error, 2)
        self.assertEqual(message.GetErrorMessage(), "%s的start_vertex和end_vertex指向同一个顶点\n将删除 Entity%d\n"
                         % (name(lone), lone.GetID()))
        self.assertEqual(square.top.getNumEntities(), 5)
        self.assertIsNone(lone.GetParentComponent())
        self.assertFalse(lone.HasDeleted())

    def test_model_report_retires_with_the_next_run(self):
        square = SquareModel()
        square.edges[0].GetStartVertex().RemoveEdge(square.edges[0])
        square.model.TestModelValidity()
        report = square.model.GetLastError()
        self.assertIsInstance(report, ValidityMessage)
        self.assertTrue(report.GetErrorMessage().endswith("- fixed\n"))
        self.assertFalse(square.model.HasError())
        square.model.TestModelValidity()
        with self.assertRaises(ReferenceError):
            report.GetErrorMessage()


if __name__ == "__main__":
    unittest.main()
