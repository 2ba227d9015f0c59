"""The topology operators and erasing, driven from Python on small sheets of
faces: splitting and joining edges, cutting and joining loops and faces,
holes, making vertices and lines at points, erasing edges, faces and
vertices, undo of an erase, and what a careless script gets back."""
import unittest
from collections import namedtuple

from kernel_output import kernel_output
from topology_view import canonical, describe, gone, loop_points, point, position
from brepcore import CDrawingElement, CEntityFactory, CModel, CVector3D, ValidityMessage

REPORT = 0
UP = CVector3D(0, 0, 1)


def uses(loop):
    return list(loop.EnumEdgeUse())


class Sheet:
    """Faces and edges in a model's top component, built from point lists;
    vertices are shared by position and edges by their two end points."""

    def __init__(self, record=False):
        self.model = CModel()
        if record:
            self.model.Activate()
            self.model.EnableUndo()
        self.undo = self.model.UndoManager()
        self.top = self.model.GetTopComponent()
        self.factory = CEntityFactory(self.model)
        self._vertices = {}
        self._edges = {}

    def close(self):
        self.model.Deactivate()

    def v(self, *p):
        p = point(p)
        if p not in self._vertices:
            self._vertices[p] = self.factory.NewVertex(CVector3D(*p))
        return self._vertices[p]

    def edge(self, p, q):
        p, q = point(p), point(q)
        key = frozenset((p, q))
        if key not in self._edges:
            self._edges[key] = self.factory.NewEdge(self.v(*p), self.v(*q), False)
            self.top.AddEntity(self._edges[key])
        return self._edges[key]

    def loop(self, points, outer=True):
        loop = self.factory.NewLoop()
        for p, q in zip(points, points[1:] + points[:1]):
            e = self.edge(p, q)
            loop.AddEdgeUseToTail(self.factory.NewEdgeUse(e, e.GetStartVertex() is not self.v(*p)))
        loop.SetIsOuterLoop(outer)
        return loop

    def face(self, outer, *holes):
        face = self.factory.NewFace()
        face.AddLoop(self.loop(outer))
        for h in holes:
            face.AddLoop(self.loop(h, outer=False))
        face.UpdatePlane()
        self.top.AddEntity(face)
        return face


SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]
RIGHT_SQUARE = [(1, 0), (2, 0), (2, 1), (1, 1)]
BIG = [(0, 0), (4, 0), (4, 4), (0, 4)]
BIG_HOLE = [(1, 1), (1, 3), (3, 3), (3, 1)]  # clockwise


class SurgeryCase(unittest.TestCase):
    def sheet(self, record=False):
        sheet = Sheet(record)
        self.addCleanup(sheet.close)
        return sheet

    def assertClosed(self, loop):
        cycle = uses(loop)
        self.assertTrue(cycle)
        for u in cycle:
            self.assertIs(u.GetParentLoop(), loop)
            self.assertIs(u.GetStartVertex(), u.Prev().GetEndVertex())

    def assertSound(self, sheet):
        """The validity report is clean, every face's loops are closed and
        every vertex of a listed edge is in the component's vertex list."""
        message = ValidityMessage()
        self.assertEqual((sheet.top.CheckValidity(REPORT, message), message.GetErrorMessage()), (0, ""))
        for e in sheet.top.EnumEntities():
            if e.GetClassName() == "CFace":
                for loop in e.EnumLoops():
                    self.assertClosed(loop)
            elif e.GetClassName() == "CEdge":
                for v in (e.GetStartVertex(), e.GetEndVertex()):
                    self.assertIs(sheet.top.getEntityById(v.GetID()), v)

    def assertArea(self, loop, area):
        self.assertAlmostEqual(loop.ComputeDirection(UP), area, places=6)


class SplitAndJoinEdgesTest(SurgeryCase):
    def test_split_edge_shared_by_two_faces(self):
        sheet = self.sheet()
        a, b = sheet.face(SQUARE), sheet.face(RIGHT_SQUARE)
        shared = sheet.edge((1, 0), (1, 1))
        v = sheet.factory.NewVertex(CVector3D(1, 0.5, 0))
        new = shared.SplitByVertex(v)
        self.assertEqual((shared.GetStartVertex(), shared.GetEndVertex()), (sheet.v(1, 0), v))
        self.assertEqual((new.GetStartVertex(), new.GetEndVertex()), (v, sheet.v(1, 1)))
        self.assertIsNone(new.GetParentComponent())  # the caller adds it
        for face in (a, b):
            loop = face.GetOuterLoop()
            self.assertEqual(loop.GetEdgeCount(), 5)
            self.assertClosed(loop)
            self.assertArea(loop, 1)
            self.assertTrue({shared, new} <= {u.GetEdge() for u in uses(loop)})
        for e in (shared, new):
            self.assertEqual({u.GetParentFace() for u in e.EnumEdgeUse()}, {a, b})
        sheet.top.AddEntity(new)
        self.assertSound(sheet)

    def test_split_edge_from_a_vertex_to_itself_keeps_the_start(self):
        sheet = self.sheet()
        t, v = sheet.v(0, 0), sheet.v(1, 0)
        edge = sheet.factory.NewEdge(t, t, False)
        new = edge.SplitByVertex(v)
        self.assertEqual((edge.GetStartVertex(), edge.GetEndVertex()), (t, v))
        self.assertEqual((new.GetStartVertex(), new.GetEndVertex()), (v, t))
        self.assertEqual(set(t.EnumEdges()), {edge, new})
        self.assertEqual(set(v.EnumEdges()), {edge, new})

    def test_combine_collinear_edges_in_a_face(self):
        sheet = self.sheet()
        face = sheet.face([(0, 0), (0.5, 0), (1, 0), (1, 1), (0, 1)])
        first, second, middle = sheet.edge((0, 0), (0.5, 0)), sheet.edge((0.5, 0), (1, 0)), sheet.v(0.5, 0)
        first.CombineTo(second, middle, sheet.top)
        self.assertEqual((first.GetStartVertex(), first.GetEndVertex()), (sheet.v(0, 0), sheet.v(1, 0)))
        self.assertTrue(gone(second) and gone(middle))
        self.assertEqual(canonical(loop_points(face.GetOuterLoop())), canonical(list(map(point, SQUARE))))
        self.assertSound(sheet)

    def test_combine_refused(self):
        cases = {
            "third edge at the vertex": lambda sheet: sheet.edge((1, 0), (1, 1)),
            "edge of a curve": lambda sheet: sheet.edge((1, 0), (2, 0)).SetCurve(sheet.factory.NewCurve()),
        }
        for name, spoil in cases.items():
            with self.subTest(name):
                sheet = self.sheet()
                first, second = sheet.edge((0, 0), (1, 0)), sheet.edge((1, 0), (2, 0))
                spoil(sheet)
                before = describe(sheet.top)
                first.CombineTo(second, sheet.v(1, 0), sheet.top)
                self.assertEqual(describe(sheet.top), before)
                self.assertFalse(gone(second) or gone(sheet.v(1, 0)))

    def test_check_delete(self):
        # (vertex, edges at it other than the line's, joined or deleted?)
        cases = [
            ("collinear", (1, 0), [], True),
            ("bend within tolerance", (1, 0.0004), [], True),
            ("bend beyond tolerance", (1, 0.01), [], False),
            ("third edge", (1, 0), [(1, 1)], False),
        ]
        for name, middle, branches, joined in cases:
            with self.subTest(name):
                sheet = self.sheet()
                first, second = sheet.edge((0, 0), middle), sheet.edge(middle, (2, 0))
                for far in branches:
                    sheet.edge(middle, far)
                v = sheet.v(*middle)
                v.CheckDelete(sheet.top, True)
                self.assertEqual(gone(v), joined)
                self.assertEqual(gone(second), joined)
                self.assertEqual(sheet.top.getNumEntities(), 1 + len(branches) if joined else 2 + len(branches))
                if joined:
                    self.assertIs(first.GetEndVertex(), sheet.v(2, 0))
                self.assertSound(sheet)
        with self.subTest("no edges"):
            sheet = self.sheet()
            lone = sheet.v(5, 5)
            lone.CheckDelete(sheet.top, False)
            self.assertTrue(gone(lone))

    def test_vertex_list_drops_deleted_vertices(self):
        """The history keeps a deleted vertex alive; the component must not list it."""
        cases = {
            "CombineTo": (lambda s: s.edge((0, 0), (1, 0)).CombineTo(s.edge((1, 0), (2, 0)), s.v(1, 0), s.top),
                          (1, 0)),
            "CheckDelete": (lambda s: s.v(1, 0).CheckDelete(s.top, True), (1, 0)),
            "Erase": (lambda s: s.edge((1, 0), (2, 0)).Erase(s.top), (2, 0)),
        }
        for name, (run, deleted) in cases.items():
            with self.subTest(name):
                sheet = self.sheet(record=True)
                sheet.undo.StartOperation("build")
                sheet.edge((0, 0), (1, 0))
                sheet.edge((1, 0), (2, 0))
                sheet.undo.CommitOperation()
                sheet.undo.StartOperation(name)
                run(sheet)
                sheet.undo.CommitOperation()
                self.assertFalse(sheet.model.HasError())
                v = sheet.v(*deleted)
                self.assertLess(v.GetID(), 0)
                self.assertIsNone(sheet.top.getEntityById(v.GetID()))
                self.assertIsNone(sheet.top.getEntityById(-v.GetID()))
                self.assertSound(sheet)


class LoopSplitTest(SurgeryCase):
    def test_orientation_of_the_parts(self):
        # (loop to split, chain end points, signed areas of old and new loop)
        cases = [
            ("outer", lambda face: face.GetOuterLoop(), [(0, 0), (4, 4)], 8, 8),
            ("hole", lambda face: face.GetLoop(1), [(1, 1), (3, 3)], -2, 2),
        ]
        for name, pick, (p, q), old_area, new_area in cases:
            with self.subTest(name):
                sheet = self.sheet()
                face = sheet.face(BIG, BIG_HOLE)
                loop, chord = pick(face), sheet.edge(p, q)
                new = loop.Split(sheet.v(*p), [chord], sheet.v(*q))
                self.assertIsNotNone(new)
                self.assertIsNone(new.GetParentFace())
                self.assertArea(loop, old_area)
                self.assertArea(new, new_area)
                for part in (loop, new):
                    self.assertEqual(part.GetEdgeCount(), 3)
                    self.assertClosed(part)
                self.assertEqual({u.GetParentLoop() for u in chord.EnumEdgeUse()}, {loop, new})

    def test_degenerate_part_is_dropped(self):
        # (chain points, edges of the surviving loop)
        cases = [
            ("second edge along a side", [(0, 0), (1, 0)], 4),
            ("sliver below 0.001", [(0, 0), (0.5, 0.001), (1, 0)], 5),
        ]
        for name, chain, count in cases:
            with self.subTest(name):
                sheet = self.sheet()
                loop = sheet.face(SQUARE).GetOuterLoop()
                vs = [sheet.v(*p) for p in chain]
                edges = [sheet.factory.NewEdge(a, b, False) for a, b in zip(vs, vs[1:])]
                for e in edges:
                    sheet.top.AddEntity(e)
                self.assertIsNone(loop.Split(vs[0], edges, vs[-1]))
                self.assertEqual(loop.GetEdgeCount(), count)
                self.assertAlmostEqual(loop.ComputeDirection(UP), 1, delta=0.001)
                self.assertSound(sheet)

    def test_refused_chains_change_nothing(self):
        """An empty chain, a chain that does not reach vTo, or an end off the loop."""
        cases = [
            ("CLoop.Split, empty chain", lambda h: h.outer.Split(h.v00, [], h.v40), None),
            ("CLoop.Split, chain ends elsewhere", lambda h: h.outer.Split(h.v00, [h.bridge], h.v40), None),
            ("CLoop.Split, vTo off the loop", lambda h: h.outer.Split(h.v00, [h.bridge], h.v11), None),
            ("CLoop.Split, vFrom off the loop", lambda h: h.outer.Split(h.v11, [h.bridge], h.v00), None),
            ("CFace.Split, chain ends elsewhere",
             lambda h: h.face.Split(h.v00, h.bridge, h.bridge, h.v40, h.outer), None),
            ("CFace.Split, vTo off the loop", lambda h: h.face.Split(h.v00, h.bridge, h.bridge, h.v11, h.outer), None),
            ("CombineOtherLoop, empty chain", lambda h: h.outer.CombineOtherLoop(h.v00, [], h.v11, h.hole), False),
            ("CombineOtherLoop, chain ends elsewhere",
             lambda h: h.outer.CombineOtherLoop(h.v00, [h.bridge], h.v33, h.hole), False),
            ("CombineOtherLoop, vFrom off the loop",
             lambda h: h.outer.CombineOtherLoop(h.v11, [h.bridge], h.v00, h.hole), False),
            ("CombineTwoLoops, empty chain",
             lambda h: h.face.CombineTwoLoops(h.outer, h.v00, h.bridge, h.side, h.v00, h.hole), None),
            ("CombineTwoLoops, chain ends elsewhere",
             lambda h: h.face.CombineTwoLoops(h.outer, h.v00, h.bridge, h.bridge, h.v33, h.hole), None),
        ]
        for name, call, failed in cases:
            with self.subTest(name):
                h = Holed(self.sheet())
                before = describe(h.sheet.top), h.outer.GetEdgeUseHead(), h.hole.GetEdgeUseHead()
                self.assertIs(call(h), failed)
                self.assertEqual((describe(h.sheet.top), h.outer.GetEdgeUseHead(), h.hole.GetEdgeUseHead()), before)
                self.assertEqual(list(h.bridge.EnumEdgeUse()), [])
                self.assertEqual(list(h.face.EnumLoops()), [h.outer, h.hole])
                self.assertSound(h.sheet)


class Holed:
    """BIG with BIG_HOLE, a bridge edge from its corner to the hole's, and one of its sides."""

    def __init__(self, sheet):
        self.sheet = sheet
        self.face = sheet.face(BIG, BIG_HOLE)
        self.outer, self.hole = self.face.GetOuterLoop(), self.face.GetLoop(1)
        self.bridge, self.side = sheet.edge((0, 0), (1, 1)), sheet.edge((0, 0), (4, 0))
        self.v00, self.v11, self.v33, self.v40 = sheet.v(0, 0), sheet.v(1, 1), sheet.v(3, 3), sheet.v(4, 0)


class FaceSplitTest(SurgeryCase):
    def test_holes_go_with_the_side_they_lie_in(self):
        outline = [(0, 0), (2, 0), (4, 0), (4, 2), (2, 2), (0, 2)]
        left = [(0.5, 0.5), (0.5, 1.5), (1.5, 1.5), (1.5, 0.5)]
        right = [(2.5, 0.5), (2.5, 1.5), (3.5, 1.5), (3.5, 0.5)]
        for chain in ([(2, 0), (2, 2)], [(2, 0), (2, 1), (2, 2)]):
            with self.subTest(edges=len(chain) - 1):
                sheet = self.sheet()
                face = sheet.face(outline, left, right)
                edges = [sheet.edge(p, q) for p, q in zip(chain, chain[1:])]
                entities = sheet.top.getNumEntities()
                new = face.Split(sheet.v(*chain[0]), edges[0], edges[-1], sheet.v(*chain[-1]), face.GetOuterLoop())
                self.assertIsNotNone(new)
                self.assertEqual(sheet.top.getNumEntities(), entities)  # the new face is the caller's to add
                plane = lambda f: (f.GetPlane().x, f.GetPlane().y, f.GetPlane().z, f.GetPlane().w)
                self.assertEqual(plane(new), plane(face))
                for f in (face, new):
                    self.assertEqual(f.GetNumLoops(), 2)
                    self.assertArea(f.GetOuterLoop(), 4)
                    xs = {p[0] for p in loop_points(f.GetOuterLoop())}
                    hole_xs = {p[0] for p in loop_points(f.GetLoop(1))}
                    self.assertTrue(min(xs) < min(hole_xs) and max(hole_xs) < max(xs))
                sheet.top.AddEntity(new)
                self.assertSound(sheet)


class HolesTest(SurgeryCase):
    def test_combine_two_loops_then_split_them_again(self):
        for order in ("outer first", "hole first"):
            with self.subTest(order):
                h = Holed(self.sheet())
                sheet, face, outer, hole, bridge = h.sheet, h.face, h.outer, h.hole, h.bridge
                if order == "outer first":
                    face.CombineTwoLoops(outer, h.v00, bridge, bridge, h.v11, hole)
                else:
                    face.CombineTwoLoops(hole, h.v11, bridge, bridge, h.v00, outer)
                self.assertEqual(list(face.EnumLoops()), [outer])
                self.assertTrue(gone(hole))
                self.assertEqual(outer.GetEdgeCount(), 10)
                self.assertClosed(outer)
                bridge_uses = list(bridge.EnumEdgeUse())
                self.assertEqual([u.GetParentLoop() for u in bridge_uses], [outer, outer])
                self.assertEqual(sorted(u.IsEdgeReversed() for u in bridge_uses), [False, True])
                self.assertSound(sheet)

                split_off = face.CombineWithSelf(bridge)
                self.assertFalse(split_off.IsOuterLoop())
                self.assertEqual(list(face.EnumLoops()), [outer, split_off])
                self.assertArea(outer, 16)
                self.assertArea(split_off, -4)
                self.assertEqual(list(bridge.EnumEdgeUse()), [])
                self.assertSound(sheet)

    def test_outer_piece_split_off_a_bridge_belongs_to_no_face(self):
        # Two squares side by side, one loop around both that crosses the
        # bridge (1,0)-(2,0) there and back: both pieces wind outward.
        sheet = self.sheet(record=True)
        face = sheet.face([(0, 0), (1, 0), (2, 0), (3, 0), (3, 1), (2, 1), (2, 0), (1, 0), (1, 1), (0, 1)])
        bridge = sheet.edge((1, 0), (2, 0))
        sheet.undo.StartOperation("split")
        piece = face.CombineWithSelf(bridge)
        self.assertTrue(piece.IsOuterLoop())
        self.assertIsNone(piece.GetParentFace())
        self.assertEqual(list(face.EnumLoops()), [face.GetOuterLoop()])
        face.Erase(sheet.top)
        sheet.undo.CommitOperation()
        sheet.model.TestModelValidity()

    def test_dangling_edge_inside_a_face_is_peeled_off(self):
        spur = [(0, 0), (0.5, 0.5), (0, 0), (1, 0), (1, 1), (0, 1)]
        operations = {
            "CombineWithSelf": lambda s, face, e: self.assertIsNone(face.CombineWithSelf(e)),
            "Erase": lambda s, face, e: e.Erase(s.top),
        }
        for name, run in operations.items():
            with self.subTest(name):
                sheet = self.sheet()
                face = sheet.face(spur)
                edge = sheet.edge((0, 0), (0.5, 0.5))
                self.assertEqual(kernel_output(lambda: run(sheet, face, edge)), "TODO")
                self.assertEqual(face.GetNumLoops(), 1)
                self.assertEqual(canonical(loop_points(face.GetOuterLoop())), canonical(list(map(point, SQUARE))))
                self.assertEqual(gone(edge), name == "Erase")
                self.assertEqual(gone(sheet.v(0.5, 0.5)), name == "Erase")
                self.assertSound(sheet)

    def test_add_hole_makes_it_clockwise(self):
        for name, points in (("counter-clockwise", BIG_HOLE[::-1]), ("clockwise", BIG_HOLE)):
            with self.subTest(name):
                sheet = self.sheet()
                face = sheet.face(BIG)
                loop = sheet.loop(points)
                face.AddHole(loop)
                self.assertFalse(loop.IsOuterLoop())
                self.assertIs(loop.GetParentFace(), face)
                self.assertEqual(list(face.EnumLoops())[1:], [loop])
                self.assertArea(loop, -4)
                self.assertClosed(loop)
                self.assertSound(sheet)

    def test_make_new_hole_copies_the_loop(self):
        sheet = self.sheet()
        big = sheet.face(BIG)
        small = sheet.face(BIG_HOLE[::-1])
        source = small.GetOuterLoop()
        before = list(source.EnumEdgeUse())
        hole = big.MakeNewHole(source)
        self.assertIsNot(hole, source)
        self.assertEqual(list(big.EnumLoops()), [big.GetOuterLoop(), hole])
        self.assertFalse(hole.IsOuterLoop())
        self.assertArea(hole, -4)
        self.assertEqual((list(source.EnumEdgeUse()), source.GetParentFace()), (before, small))
        self.assertArea(source, 4)
        for u in before:
            self.assertEqual(sorted(p.IsEdgeReversed() for p in u.GetEdge().EnumEdgeUse()), [False, True])
        self.assertSound(sheet)

    def test_combine_other_when_erase_edge_without_a_defined_splice(self):
        """Identical loops, or a loop all of whose edges the other shares while it goes on."""
        cases = {
            "identical": [(0, 0), (0, 1), (1, 1), (1, 0)],
            "other goes on": [(0, 0), (0, 1), (1, 1), (1, 0), (0, 0), (-1, 0)],
        }
        for name, other_points in cases.items():
            with self.subTest(name):
                sheet = self.sheet()
                this, other = sheet.face(SQUARE).GetOuterLoop(), sheet.face(other_points).GetOuterLoop()
                before = describe(sheet.top), this.GetEdgeCount(), other.GetEdgeCount()
                this.CombineOtherWhenEraseEdge(other, sheet.edge((0, 0), (1, 0)))
                self.assertEqual((describe(sheet.top), this.GetEdgeCount(), other.GetEdgeCount()), before)
                self.assertSound(sheet)


class PopulateAndAddLineTest(SurgeryCase):
    def two_squares(self):
        sheet = self.sheet()
        return sheet, sheet.face(SQUARE), sheet.face(RIGHT_SQUARE)

    def test_populate_at_an_existing_vertex_splits_nothing(self):
        for at, owner in (((1, 0, 0), (1, 0)), ((1.0004, 0, 0.0003), (1, 0)), ((2, 1, 0), (2, 1))):
            with self.subTest(at=at):
                sheet, _, _ = self.two_squares()
                before = describe(sheet.top)
                self.assertIs(sheet.top.PopulateVertex(CVector3D(*at)), sheet.v(*owner))
                self.assertEqual(describe(sheet.top), before)

    def test_populate_inside_a_shared_edge_splits_it_once(self):
        sheet, a, b = self.two_squares()
        entities = sheet.top.getNumEntities()
        v = sheet.top.PopulateVertex(CVector3D(1, 0.5, 0))
        self.assertEqual(position(v), (1, 0.5, 0))
        self.assertEqual(sheet.top.getNumEntities(), entities + 1)
        new = sheet.top.getEntity(entities)
        self.assertEqual(set(v.EnumEdges()), {sheet.edge((1, 0), (1, 1)), new})
        self.assertEqual({u.GetParentFace() for u in new.EnumEdgeUse()}, {a, b})
        self.assertEqual([f.GetOuterLoop().GetEdgeCount() for f in (a, b)], [5, 5])
        self.assertSound(sheet)

    def test_populate_away_from_everything_makes_a_free_vertex(self):
        sheet, _, _ = self.two_squares()
        before = describe(sheet.top)
        v = sheet.top.PopulateVertex(CVector3D(5, 5, 0))
        self.assertEqual((position(v), v.GetEdgeCount()), ((5, 5, 0), 0))
        self.assertEqual(describe(sheet.top), before)

    def test_add_line_returns_an_existing_edge(self):
        for name, p, q in (("same way", (0, 0, 0), (1, 0, 0)), ("other way", (1, 0, 0), (0, 0, 0))):
            with self.subTest(name):
                sheet, _, _ = self.two_squares()
                entities = sheet.top.getNumEntities()
                self.assertIs(sheet.top.AddLine(CVector3D(*p), CVector3D(*q)), sheet.edge((0, 0), (1, 0)))
                self.assertEqual(sheet.top.getNumEntities(), entities)

    def test_add_line_between_coincident_points(self):
        sheet, _, _ = self.two_squares()
        entities = sheet.top.getNumEntities()
        at_corner = sheet.top.AddLine(CVector3D(2, 1, 0), CVector3D(2.0004, 1, 0))
        self.assertIs(at_corner, sheet.v(2, 1).GetEdgeByIndex(0))
        self.assertEqual(sheet.top.getNumEntities(), entities)

        # At a fresh point: an edge from the new vertex to itself.
        fresh = sheet.top.AddLine(CVector3D(5, 5, 0), CVector3D(5, 5, 0))
        self.assertIs(fresh.GetStartVertex(), fresh.GetEndVertex())
        self.assertEqual(position(fresh.GetStartVertex()), (5, 5, 0))
        self.assertIs(fresh.GetParentComponent(), sheet.top)

    def test_add_line_across_a_face_splits_its_sides(self):
        sheet = self.sheet()
        face = sheet.face(SQUARE)
        line = sheet.top.AddLine(CVector3D(0.5, 0, 0), CVector3D(0.5, 1, 0))
        self.assertEqual(sorted(map(position, (line.GetStartVertex(), line.GetEndVertex()))),
                         [(0.5, 0, 0), (0.5, 1, 0)])
        self.assertEqual(list(line.EnumEdgeUse()), [])  # no face is made
        self.assertEqual(sheet.top.getNumEntities(), 4 + 2 + 1 + 1)  # sides, their split-off halves, line, face
        self.assertEqual(face.GetOuterLoop().GetEdgeCount(), 6)
        self.assertSound(sheet)


# An edge to erase: the faces (outer loop, holes) and lines to build, the
# edge (None: a bridge made from the two faces, see bridged), what is left
# and the vertices that go.
EraseCase = namedtuple("EraseCase", "name faces lines edge left_faces left_lines deleted")
FOLDED = [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)]
TALL = [(0, 0), (1, 0), (1, 2), (0, 2)]
RIGHT_HOLED, RIGHT_HOLE = [(1, 0), (3, 0), (3, 2), (1, 2)], [(1.5, 0.5), (1.5, 1.5), (2.5, 1.5), (2.5, 0.5)]
LONG = [(0, 0), (2, 0), (2, 1), (0, 1)]
SIDE = (1, 0), (1, 1)
ERASE_CASES = [
    EraseCase("coplanar faces merge", [[SQUARE], [RIGHT_SQUARE]], [], SIDE, [[LONG]], [], SIDE),
    EraseCase("coplanar faces of opposite normals merge", [[SQUARE], [RIGHT_SQUARE[::-1]]], [], SIDE,
              [[LONG]], [], SIDE),
    EraseCase("the merged face takes the other's hole", [[TALL], [RIGHT_HOLED, RIGHT_HOLE]], [], ((1, 0), (1, 2)),
              [[[(0, 0), (3, 0), (3, 2), (0, 2)], RIGHT_HOLE]], [], [(1, 0), (1, 2)]),
    EraseCase("of three faces the coplanar two merge and the third goes", [[SQUARE], [RIGHT_SQUARE], [FOLDED]], [],
              SIDE, [[[(0, 0), (1, 0), (2, 0), (2, 1), (1, 1), (0, 1)]]],
              [((1, 1), (1, 1, 1)), ((1, 1, 1), (1, 0, 1)), ((1, 0, 1), (1, 0))], []),
    EraseCase("folded faces both go", [[SQUARE], [FOLDED]], [], SIDE, [],
              [((0, 0), (1, 0)), ((1, 1), (0, 1)), ((0, 1), (0, 0)), ((1, 1), (1, 1, 1)), ((1, 1, 1), (1, 0, 1)),
               ((1, 0, 1), (1, 0))], []),
    EraseCase("a hole edge takes its hole", [[BIG, BIG_HOLE]], [], ((1, 1), (1, 3)),
              [[BIG]], [((1, 3), (3, 3)), ((3, 3), (3, 1)), ((3, 1), (1, 1))], []),
    EraseCase("lone edge", [], [((5, 5), (6, 5))], ((5, 5), (6, 5)), [], [], [(5, 5), (6, 5)]),
    EraseCase("edge off a corner", [[SQUARE]], [((1, 1), (2, 2))], ((1, 1), (2, 2)), [[SQUARE]], [], [(2, 2)]),
    EraseCase("collinear edges join", [], [((0, 0), (1, 0)), ((1, 0), (2, 0)), SIDE], SIDE,
              [], [((0, 0), (2, 0))], SIDE),
    EraseCase("bridge edge inside a face", [[BIG], [BIG_HOLE[::-1]]], [], None,
              [[BIG, BIG_HOLE], [BIG_HOLE[::-1]]], [], []),
]


def build(sheet, faces, lines):
    made = [sheet.face(*loops) for loops in faces]
    for p, q in lines:
        sheet.edge(p, q)
    return made


def bridged(sheet, made):
    """Copies the second face's outline into the first as a hole and joins
    the two through a bridge edge, which it returns."""
    big, small = made
    hole = big.MakeNewHole(small.GetOuterLoop())
    bridge = sheet.edge((0, 0), (1, 1))
    big.CombineTwoLoops(big.GetOuterLoop(), sheet.v(0, 0), bridge, bridge, sheet.v(1, 1), hole)
    return bridge


def expected(faces, lines):
    sheet = Sheet()
    build(sheet, faces, lines)
    return describe(sheet.top)


class EraseTest(SurgeryCase):
    def erase_fixture(self, sheet, case):
        made = build(sheet, case.faces, case.lines)
        return bridged(sheet, made) if case.edge is None else sheet.edge(*case.edge)

    def test_erase_edge(self):
        for case in ERASE_CASES:
            with self.subTest(case.name):
                sheet = self.sheet()
                edge = self.erase_fixture(sheet, case)
                doomed = [sheet.v(*p) for p in case.deleted]
                self.assertEqual(kernel_output(lambda: edge.Erase(sheet.top)), "")
                for dead in [edge] + doomed:  # nothing records: freed at once
                    with self.assertRaises(ReferenceError):
                        dead.GetID()
                self.assertEqual(describe(sheet.top), expected(case.left_faces, case.left_lines))
                self.assertSound(sheet)

    def test_undo_and_redo_of_an_erase(self):
        for case in ERASE_CASES:
            with self.subTest(case.name):
                sheet = self.sheet(record=True)
                sheet.undo.StartOperation("build")
                edge = self.erase_fixture(sheet, case)
                sheet.undo.CommitOperation()
                built = describe(sheet.top)
                sheet.undo.StartOperation("erase")
                edge.Erase(sheet.top)
                sheet.undo.CommitOperation()
                self.assertEqual(sheet.model.GetLastError().GetErrorMessage(), "")
                self.assertLess(edge.GetID(), 0)  # kept by the history
                erased = describe(sheet.top)
                self.assertEqual(erased, expected(case.left_faces, case.left_lines))
                sheet.undo.Undo()
                self.assertFalse(edge.HasDeleted())
                self.assertEqual(describe(sheet.top), built)
                self.assertSound(sheet)
                sheet.undo.Redo()
                self.assertEqual(describe(sheet.top), erased)
                self.assertSound(sheet)

    def test_erase_face_keeps_its_edges(self):
        sheet = self.sheet()
        face = sheet.face(SQUARE)
        loop = face.GetOuterLoop()
        edges = [sheet.edge(p, q) for p, q in zip(SQUARE, SQUARE[1:] + SQUARE[:1])]
        face.Erase(sheet.top)
        self.assertTrue(gone(face) and gone(loop))
        self.assertEqual(describe(sheet.top), expected([], list(zip(SQUARE, SQUARE[1:] + SQUARE[:1]))))
        self.assertTrue(all(list(e.EnumEdgeUse()) == [] for e in edges))
        self.assertSound(sheet)

    def test_diagnostics(self):
        sheet = self.sheet(record=True)
        sheet.undo.StartOperation("build")
        face = sheet.face(SQUARE)
        edge = sheet.edge((5, 5), (6, 5))
        unlisted = sheet.factory.NewEdge(sheet.v(7, 7), sheet.v(8, 8), False)
        sheet.undo.CommitOperation()

        sheet.undo.StartOperation("erase")
        self.assertEqual(kernel_output(lambda: edge.Erase(sheet.top)), "")
        self.assertEqual(kernel_output(lambda: edge.Erase(sheet.top)),
                         "CEdge is already deleted\nedge already removed,skip!!!\n")
        self.assertEqual(kernel_output(lambda: unlisted.Erase(sheet.top)), "edge already removed,skip!!!\n")
        self.assertFalse(unlisted.HasDeleted())
        face.DeleteByUndoManager()  # deleted while the component still lists it
        self.assertEqual(kernel_output(lambda: face.Erase(sheet.top)), "CFace is already deleted\n")
        self.assertNotIn(face, list(sheet.top.EnumEntities()))
        sheet.undo.CommitOperation()
        self.assertFalse(sheet.model.HasError())

    def test_erase_of_a_live_edge_whose_identifier_was_negated(self):
        # The identifier alone marks it deleted: the erase says so and only
        # takes it off the lists, as for an edge the history holds.
        erasers = (("CEdge.Erase", lambda e, c: e.Erase(c)),
                   ("CDrawingElement.Erase", lambda e, c: CDrawingElement.Erase(e, c)))
        for name, erase in erasers:
            for record in (False, True):
                with self.subTest(name, record=record):
                    sheet = self.sheet(record)
                    if record:
                        sheet.undo.StartOperation("build")
                    face = sheet.face(SQUARE)
                    edge = sheet.edge((0, 0), (1, 0))
                    edge.NegativeID()
                    self.assertEqual(kernel_output(lambda: erase(edge, sheet.top)), "CEdge is already deleted\n")
                    self.assertEqual(list(sheet.top.EnumEntities()).count(edge), 0)
                    self.assertIn(face, list(sheet.top.EnumEntities()))
                    self.assertLess(edge.GetID(), 0)
                    self.assertEqual(kernel_output(lambda: erase(edge, sheet.top)),
                                     "CEdge is already deleted\nedge already removed,skip!!!\n")
                    if record:
                        sheet.undo.CommitOperation()


class BadInputTest(SurgeryCase):
    def test_none_or_wrong_class_raises_type_error(self):
        h = Holed(self.sheet())
        sheet, face, outer, e, v = h.sheet, h.face, h.outer, h.side, h.v00
        before = describe(sheet.top)
        calls = [
            lambda: e.SplitByVertex(None),
            lambda: e.SplitByVertex(face),
            lambda: e.CombineTo(None, v, sheet.top),
            lambda: e.CombineTo(v, v, sheet.top),
            lambda: outer.Split(None, [e], v),
            lambda: outer.Split(v, [None], v),
            lambda: outer.Split(v, [v], v),
            lambda: outer.CombineOtherLoop(v, [e], v, None),
            lambda: outer.CombineOtherWhenEraseEdge(face, e),
            lambda: face.Split(v, e, None, v, outer),
            lambda: face.CombineTwoLoops(outer, v, e, e, v, face),
            lambda: face.CombineWithSelf(None),
            lambda: face.AddHole(None),
            lambda: face.MakeNewHole(e),
            lambda: face.Erase(None),
            lambda: face.Erase(e),
            lambda: v.CheckDelete(None, True),
            lambda: v.CheckDelete(face, True),
            lambda: sheet.top.PopulateVertex(None),
            lambda: sheet.top.AddLine(CVector3D(), None),
        ]
        for i, call in enumerate(calls):
            with self.subTest(i):
                with self.assertRaises(TypeError):
                    call()
        self.assertEqual(describe(sheet.top), before)

    def test_deleted_arguments_raise_value_error(self):
        sheet = self.sheet(record=True)
        sheet.undo.StartOperation("build")
        face = sheet.face(BIG)
        e = sheet.edge((0, 0), (4, 0))
        dead_vertex = sheet.v(9, 9)
        dead_edge = sheet.edge((0, 0), (5, 5))
        spare = sheet.loop(BIG_HOLE)
        sheet.undo.CommitOperation()
        sheet.undo.StartOperation("delete")
        dead_vertex.DeleteByUndoManager()
        kernel_output(lambda: dead_edge.Erase(sheet.top))
        spare.DeleteByUndoManager()
        before = describe(sheet.top)
        calls = {
            "vertex to split at": lambda: e.SplitByVertex(dead_vertex),
            "edge of a chain": lambda: face.GetOuterLoop().Split(sheet.v(0, 0), [dead_edge], sheet.v(4, 4)),
            "loop to add as a hole": lambda: face.AddHole(spare),
            "loop to copy as a hole": lambda: face.MakeNewHole(spare),
            "edge to split": lambda: dead_edge.SplitByVertex(sheet.v(4, 4)),
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    call()
                self.assertEqual(describe(sheet.top), before)
                self.assertEqual(face.GetNumLoops(), 1)
        sheet.undo.CommitOperation()
        self.assertFalse(sheet.model.HasError())

    def test_damaged_structures_raise_value_error(self):
        sheet = self.sheet()
        face = sheet.face(BIG)
        loop = face.GetOuterLoop()
        cycle = uses(loop)
        e, diagonal, corner = sheet.edge((0, 0), (4, 0)), sheet.edge((0, 0), (4, 4)), sheet.v(4, 0)
        elsewhere = sheet.face([(10, 0), (20, 0), (20, 10), (10, 10)])
        loose = sheet.factory.NewEdge(sheet.v(7, 7), sheet.v(8, 8), False)
        sheet.top.AddEntity(loose)
        loose.DisconnectVertex(sheet.v(8, 8))
        cycle[0].SetNext(cycle[2])  # the second use is cut out one way only
        entities = sheet.top.getNumEntities()
        calls = {
            "SplitByVertex": lambda: e.SplitByVertex(sheet.factory.NewVertex(CVector3D(2, 0, 0))),
            "CLoop.Split": lambda: loop.Split(sheet.v(0, 0), [diagonal], sheet.v(4, 4)),
            "CFace.Split": lambda: face.Split(sheet.v(0, 0), diagonal, diagonal, sheet.v(4, 4), loop),
            "CombineWithSelf": lambda: face.CombineWithSelf(e),
            "MakeNewHole": lambda: elsewhere.MakeNewHole(loop),
            "CEdge.Erase": lambda: e.Erase(sheet.top),
            "CheckDelete": lambda: corner.CheckDelete(sheet.top, True),
            "edge without an end": lambda: loose.SplitByVertex(sheet.v(7.5, 7.5)),
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    call()
                self.assertIs(cycle[0].Next(), cycle[2])
                self.assertEqual((e.GetStartVertex(), e.GetEndVertex()), (sheet.v(0, 0), corner))
                self.assertEqual(list(diagonal.EnumEdgeUse()), [])
                self.assertFalse(gone(e) or gone(corner))
                self.assertEqual((sheet.top.getNumEntities(), elsewhere.GetNumLoops()), (entities, 1))


if __name__ == "__main__":
    unittest.main()
