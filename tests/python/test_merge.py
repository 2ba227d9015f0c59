"""The merge controller as a host drives it: lines drawn with AddLine (or
built with the entity factory where AddLine would already have joined them)
are merged into the component, which must come out a sound boundary
representation; the events tell the host what happened."""
import gc
import os
import subprocess
import sys
import textwrap
import unittest

import brepcore
from kernel_output import kernel_output
from topology_view import describe, gone, loop_points, point, position
from brepcore import (CEntityFactory, CFace, CMergeController, CMergeEvent, CMergeEventFaceAddHole,
                      CMergeEventFaceCombineTwoLoop, CMergeEventFaceRemoveHole, CMergeEventFindFace,
                      CMergeEventIntersect, CMergeEventManager, CMergeEventSplitEdge, CMergeEventSplitFace, CModel,
                      CVector3D, ValidityMessage)

INTERSECT, SPLIT_EDGE, SPLIT_FACE, FIND_FACE, ADD_HOLE, REMOVE_HOLE, COMBINE_LOOPS = range(1, 8)


def vec(p):
    return CVector3D(*point(p))


def ring(points):
    return list(zip(points, points[1:] + points[:1]))


def corners(loop):
    """The loop's distinct corner positions, sorted."""
    return tuple(sorted(set(loop_points(loop))))


def spot(points):
    """Corner positions given as 2D or 3D points, sorted like corners()."""
    return tuple(sorted(set(map(point, points))))


def normal(face):
    plane = face.GetPlane()
    return CVector3D(plane.x, plane.y, plane.z)


def outlines(component):
    """The corner sets of the faces' outer loops and of their holes."""
    return sorted((corners(f.GetOuterLoop()), sorted(corners(h) for h in list(f.EnumLoops())[1:]))
                  for f in component.EnumEntities() if f.GetClassName() == "CFace")


def square(x, y, size=1):
    return [(x, y), (x + size, y), (x + size, y + size), (x, y + size)]


BIG = square(0, 0, 4)
MIDDLE = square(1, 1, 2)
NESTED = sorted([(spot(BIG), [spot(MIDDLE)]), (spot(MIDDLE), [])])  # MIDDLE's face fills a hole of BIG's


class Drawing:
    """A model's top component that a host draws into and merges."""

    def __init__(self, record=False):
        self.model = CModel()
        if record:
            self.model.Activate()
            self.model.EnableUndo()
        self.undo = self.model.UndoManager()
        self.top = self.model.GetTopComponent()
        self.factory = CEntityFactory(self.model)

    def close(self):
        self.model.Deactivate()

    def line(self, p, q):
        return self.top.AddLine(vec(p), vec(q))

    def polygon(self, points, closed=True):
        pairs = ring(points) if closed else list(zip(points, points[1:]))
        return [self.line(p, q) for p, q in pairs]

    def raw_edge(self, p, q):
        """An edge between fresh vertices, listed without any of AddLine's joining."""
        edge = self.factory.NewEdge(self.factory.NewVertex(vec(p)), self.factory.NewVertex(vec(q)), False)
        self.top.AddEntity(edge)
        return edge

    def raw_face(self, points):
        """A face on fresh vertices and edges, as a generator of new geometry hands it over."""
        vertices = [self.factory.NewVertex(vec(p)) for p in points]
        edges = [self.factory.NewEdge(a, b, False) for a, b in ring(vertices)]
        loop = self.factory.NewLoop()
        for e in edges:
            loop.AddEdgeUseToTail(self.factory.NewEdgeUse(e, False))
        face = self.factory.NewFace()
        face.AddLoop(loop)
        face.UpdatePlane()
        for e in edges:
            self.top.AddEntity(e)
        self.top.AddEntity(face)
        return face, edges, vertices

    def merge(self, entities):
        """Merges with an event manager and returns its events; the manager itself is dropped."""
        manager = CMergeEventManager()
        controller = CMergeController(self.top, list(entities), manager)
        printed = kernel_output(controller.Compute)
        if printed:
            raise AssertionError("the merge printed %r" % printed)
        return manager.GetEvents()

    def drawn_face(self, points):
        self.merge(self.polygon(points))
        return self.faces()[-1]

    def faces(self):
        return [e for e in self.top.EnumEntities() if e.GetClassName() == "CFace"]


def kinds(events):
    return [e.EventType() for e in events]


class MergeCase(unittest.TestCase):
    def drawing(self, record=False):
        drawing = Drawing(record)
        self.addCleanup(drawing.close)
        return drawing

    def assertSound(self, drawing):
        """Clean validity report; closed loops, outer loops counter-clockwise and
        holes clockwise about the face normal, no edge run twice the same way in
        one face; the vertices of listed edges are listed."""
        message = ValidityMessage()
        self.assertEqual((drawing.top.CheckValidity(0, message), message.GetErrorMessage()), (0, ""))
        for face in drawing.faces():
            sides = []
            for i, loop in enumerate(face.EnumLoops()):
                for u in loop.EnumEdgeUse():
                    self.assertIs(u.GetParentLoop(), loop)
                    self.assertIs(u.GetStartVertex(), u.Prev().GetEndVertex())
                    sides.append((u.GetEdge(), u.IsEdgeReversed()))
                self.assertEqual(loop.ComputeDirection(normal(face)) > 0, i == 0, "loop %d runs the wrong way" % i)
            self.assertEqual(len(sides), len(set(sides)), "an edge runs twice the same way in one face")
        for e in drawing.top.EnumEntities():
            if e.GetClassName() == "CEdge":
                for v in (e.GetStartVertex(), e.GetEndVertex()):
                    self.assertIs(drawing.top.getEntityById(v.GetID()), v)

    def run_isolated(self, script, timeout=30):
        """Runs script in a child interpreter, so that a crash or a runaway
        merge fails this test instead of ending the whole run; returns its
        exit status and output."""
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [os.path.dirname(brepcore.__file__),
                                                          env.get("PYTHONPATH")]))
        try:
            child = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], env=env, timeout=timeout,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        except subprocess.TimeoutExpired:
            self.fail("the merge did not finish within %s s" % timeout)
        return child.returncode, child.stdout


class EventClassTest(MergeCase):
    def test_event_type_answers_the_nested_enumeration(self):
        Type = CMergeEvent.Type
        self.assertEqual({name: int(value) for name, value in Type.__members__.items()},
                         {"None_": 0, "IntersectPoint": 1, "SplitEdge": 2, "SplitFace": 3, "FindFace": 4,
                          "FaceAddHole": 5, "FaceRemoveHole": 6})
        self.assertIs(CMergeEventSplitEdge.Type, Type)

        d = self.drawing()
        d.line((0, 0), (2, 0))
        events = d.merge([d.line((1, -1), (1, 1))])
        self.assertEqual([type(e) for e in events], [CMergeEventIntersect, CMergeEventSplitEdge,
                                                     CMergeEventSplitEdge])
        answers = kinds(events)
        self.assertEqual([type(a) for a in answers], [Type] * 3)
        self.assertEqual(answers, [Type.IntersectPoint, Type.SplitEdge, Type.SplitEdge])
        self.assertEqual(answers, [INTERSECT, SPLIT_EDGE, SPLIT_EDGE])  # enumerators compare equal to numbers
        self.assertEqual(answers[1].name, "SplitEdge")

    def test_manager_keeps_events_in_order_and_fields_are_read_only(self):
        d = self.drawing()
        d.line((0, 0), (2, 0))
        events = d.merge([d.line((1, -1), (1, 1))])
        manager = CMergeEventManager()
        self.assertEqual(manager.GetEvents(), [])
        for e in reversed(events):
            manager.AddEvent(e)
        self.assertEqual([id(e) for e in manager.GetEvents()], [id(e) for e in reversed(events)])
        with self.assertRaises(TypeError):
            manager.AddEvent(events[1].orig)  # an edge is no event
        with self.assertRaises(AttributeError):
            events[0].point = CVector3D()
        with self.assertRaises(AttributeError):
            events[1].orig = None
        copy = events[0].point
        copy.x = 5
        self.assertEqual(events[0].point.ToTuple(), (1, 0, 0))


class IntersectWeldSplitTest(MergeCase):
    def test_crossing_edges_split_at_one_new_vertex(self):
        d = self.drawing()
        old = d.line((0, 0), (2, 0))
        new = d.line((1, -1), (1, 1))
        events = d.merge([new])
        self.assertEqual(kinds(events), [INTERSECT, SPLIT_EDGE, SPLIT_EDGE])
        self.assertEqual(events[0].point.ToTuple(), (1, 0, 0))
        at = events[1].split_vertex
        self.assertEqual(position(at), (1, 0, 0))
        self.assertEqual({e.orig for e in events[1:]}, {old, new})
        for e in events[1:]:
            self.assertIs(e.split_vertex, at)
            self.assertIs(e.orig.GetEndVertex(), at)
            self.assertIs(e.new_edge.GetStartVertex(), at)
            self.assertIs(e.new_edge.GetParentComponent(), d.top)
        self.assertEqual(at.GetEdgeCount(), 4)
        self.assertEqual(describe(d.top)[1], [((0, 0, 0), (1, 0, 0)), ((1, -1, 0), (1, 0, 0)),
                                              ((1, 0, 0), (1, 1, 0)), ((1, 0, 0), (2, 0, 0))])
        self.assertSound(d)

    def test_three_lines_through_one_point_meet_at_one_vertex(self):
        d = self.drawing()
        events = d.merge([d.line((-1, 0), (1, 0)), d.line((0, -1), (0, 1)), d.line((-1, -1), (1, 1))])
        self.assertEqual(kinds(events).count(INTERSECT), 3)
        at = {e.split_vertex for e in events if e.EventType() == SPLIT_EDGE}
        self.assertEqual(len(at), 1)
        (at,) = at
        self.assertEqual((position(at), at.GetEdgeCount()), ((0, 0, 0), 6))
        self.assertEqual(len(describe(d.top)[1]), 6)
        self.assertSound(d)

    def test_end_near_a_vertex_is_welded_to_it(self):
        # (offset of the drawn end from the corner (1, 0, 0), welded?)
        cases = [((0.0005, 0, 0), True), ((0.0004, 0.0003, 0.0002), True), ((0.002, 0, 0), False)]
        for offset, welded in cases:
            with self.subTest(offset=offset):
                d = self.drawing()
                corner = d.line((0, 0), (1, 0)).GetEndVertex()
                edge = d.raw_edge(tuple(c + o for c, o in zip((1, 0, 0), offset)), (1, 1))
                end = edge.GetStartVertex()
                listed = end.GetID()
                self.assertEqual(d.merge([edge]), [])
                self.assertEqual(edge.GetStartVertex() is corner, welded)
                self.assertEqual(corner.GetEdgeCount(), 2 if welded else 1)
                self.assertEqual(gone(end), welded)  # the emptied vertex is released, not left free
                self.assertEqual(d.top.getEntityById(listed) is not None, not welded)
                self.assertSound(d)

    def test_welded_away_vertex_is_deleted_by_the_operation_and_undo_restores_it(self):
        d = self.drawing(record=True)
        d.undo.StartOperation("draw")
        corner = d.line((0, 0), (1, 0)).GetEndVertex()
        edge = d.raw_edge((1.0005, 0), (1, 1))
        end = edge.GetStartVertex()
        d.undo.CommitOperation()
        drawn = describe(d.top)
        d.undo.StartOperation("merge")
        d.merge([edge])
        d.undo.CommitOperation()
        self.assertFalse(d.model.HasError())
        self.assertLess(end.GetID(), 0)
        self.assertIs(edge.GetStartVertex(), corner)
        merged = describe(d.top)
        d.undo.Undo()
        self.assertGreater(end.GetID(), 0)
        self.assertIs(edge.GetStartVertex(), end)
        self.assertEqual(describe(d.top), drawn)
        self.assertSound(d)
        d.undo.Redo()
        self.assertEqual(describe(d.top), merged)
        self.assertSound(d)

    def test_end_inside_an_edge_splits_it(self):
        def side_of_a_face(d):
            d.drawn_face(square(0, 0))
            return d.line((0, 0), (1, 0))

        for name, build in (("lone edge", lambda d: d.line((0, 0), (1, 0))), ("side of a face", side_of_a_face)):
            with self.subTest(name):
                d = self.drawing()
                old = build(d)
                edge = d.raw_edge((0.5, 0), (0.5, -1))
                middle = edge.GetStartVertex()
                events = d.merge([edge])
                self.assertEqual(kinds(events), [SPLIT_EDGE])
                split = events[0]
                self.assertEqual((split.orig, split.split_vertex), (old, middle))
                self.assertEqual((position(old.GetStartVertex()), old.GetEndVertex()), ((0, 0, 0), middle))
                self.assertEqual((split.new_edge.GetStartVertex(), position(split.new_edge.GetEndVertex())),
                                 (middle, (1, 0, 0)))
                self.assertEqual(middle.GetEdgeCount(), 3)
                for face in d.faces():
                    self.assertEqual(face.GetOuterLoop().GetEdgeCount(), 5)
                self.assertSound(d)

    def test_end_just_off_a_corner_splits_a_bounded_number_of_times(self):
        # The drawn end is no point of the corner (1, 0, 0), yet each of the
        # two vertices lies within the tolerance of the other's edge: the
        # splitting must still come to an end, with a sound model.
        status, output = self.run_isolated("""
            from brepcore import CEntityFactory, CMergeController, CModel, CVector3D, ValidityMessage
            model = CModel()
            top, factory = model.GetTopComponent(), CEntityFactory(model)
            top.AddLine(CVector3D(0, 0, 0), CVector3D(1, 0, 0))
            end = factory.NewVertex(CVector3D(1.0009, 0.0009, 0))
            edge = factory.NewEdge(end, factory.NewVertex(CVector3D(1, 1, 0)), False)
            top.AddEntity(edge)
            CMergeController(top, [edge], None).Compute()
            message = ValidityMessage()
            print(top.getNumEntities() <= 4, top.CheckValidity(0, message), repr(message.GetErrorMessage()))
        """, timeout=15)
        self.assertEqual((status, output.strip()), (0, "True 0 ''"))


    def test_three_crossings_within_the_tolerance_of_each_other_weld_and_split_a_bounded_number_of_times(self):
        # Three long segments whose crossings lie about 0.001 apart: two of
        # them are one point within the tolerance but sit in different
        # octants of the point tree, and each lies near the others' pieces.
        status, output = self.run_isolated("""
            from brepcore import CMergeController, CModel, CVector3D, ValidityMessage
            model = CModel()
            top = model.GetTopComponent()
            segments = [
                (766.9656998575897, 793.20494252004323, 70.80004416718883, 674.93651278637503),
                (731.2030854464366, 330.3035044036593, 319.75752720044369, 766.44796420094804),
                (236.24879318792014, 404.65966023466336, 415.01847456244201, 866.85665340660728),
            ]
            edges = [top.AddLine(CVector3D(x1, y1, 0), CVector3D(x2, y2, 0)) for x1, y1, x2, y2 in segments]
            CMergeController(top, edges, None).Compute()
            message = ValidityMessage()
            print(top.getNumEntities() < 20, top.CheckValidity(0, message), repr(message.GetErrorMessage()))
        """, timeout=15)
        self.assertEqual((status, output.strip()), (0, "True 0 ''"))


class DuplicateEdgeTest(MergeCase):
    def test_edges_joining_the_same_vertices_become_one(self):
        d = self.drawing(record=True)
        d.undo.StartOperation("draw")
        left, left_edges, _ = d.raw_face(square(0, 0))
        right, right_edges, _ = d.raw_face(square(1, 0))
        d.undo.CommitOperation()
        d.undo.StartOperation("merge")
        d.merge(right_edges + [right])
        d.undo.CommitOperation()
        self.assertFalse(d.model.HasError())
        kept, twin = left_edges[1], right_edges[3]  # (1,0)-(1,1) and (1,1)-(1,0)
        self.assertLess(twin.GetID(), 0)
        self.assertEqual(list(twin.EnumEdgeUse()), [])
        uses = list(kept.EnumEdgeUse())
        self.assertEqual({u.GetParentFace() for u in uses}, {left, right})
        self.assertEqual(sorted(u.IsEdgeReversed() for u in uses), [False, True])
        self.assertEqual(len(describe(d.top)[1]), 7)
        for face in (left, right):
            self.assertEqual(face.GetOuterLoop().GetEdgeCount(), 4)
            self.assertAlmostEqual(face.GetOuterLoop().ComputeDirection(CVector3D(0, 0, 1)), 1)
        self.assertSound(d)

    def test_duplicate_edge_is_removed_without_recording_too(self):
        status, output = self.run_isolated("""
            from brepcore import CEntityFactory, CMergeController, CModel, CVector3D
            model = CModel()
            top, factory = model.GetTopComponent(), CEntityFactory(model)
            top.AddLine(CVector3D(0, 0, 0), CVector3D(1, 0, 0))
            twin = factory.NewEdge(factory.NewVertex(CVector3D(0, 0, 0)), factory.NewVertex(CVector3D(1, 0, 0)), False)
            top.AddEntity(twin)
            CMergeController(top, [twin], None).Compute()
            print(top.getNumEntities())
        """)
        self.assertEqual((status, output.strip()), (0, "1"))


class FindFacesTest(MergeCase):
    def test_closed_polygon_gives_one_counter_clockwise_face_once(self):
        cases = {
            "square": square(0, 0),
            "square drawn clockwise": square(0, 0)[::-1],
            "tilted square": [(0, 0, 0), (1, 0, 1), (1, 1, 1), (0, 1, 0)],
            "triangle": [(0, 0, 0), (1, 0, 1), (0, 1, 2)],
        }
        for name, points in cases.items():
            with self.subTest(name):
                d = self.drawing()
                edges = d.polygon(points)
                events = d.merge(edges)
                self.assertEqual(kinds(events), [FIND_FACE])
                (face,) = d.faces()
                self.assertIsInstance(events[0], CMergeEventFindFace)
                self.assertIs(events[0].new_face, face)
                self.assertEqual(corners(face.GetOuterLoop()), spot(points))
                self.assertGreater(face.GetOuterLoop().ComputeDirection(normal(face)), 0)
                self.assertEqual(face.GetNumLoops(), 1)
                self.assertSound(d)
                self.assertEqual(d.merge(edges), [])
                self.assertEqual(d.faces(), [face])

    def test_closed_polygon_not_in_a_plane_gives_no_face(self):
        d = self.drawing()
        self.assertEqual(d.merge(d.polygon([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 0)])), [])
        self.assertEqual(d.faces(), [])

    def test_grid_of_crossing_lines_gives_every_cell(self):
        lines = [((0, i), (4, i)) for i in range(5)] + [((i, 0), (i, 4)) for i in range(5)]
        orders = {
            "rows first": lines,
            "columns first": lines[5:] + lines[:5],
            "interleaved": [lines[i] for i in (7, 2, 9, 0, 5, 4, 1, 8, 3, 6)],
        }
        cells = sorted((spot(square(x, y)), []) for x in range(4) for y in range(4))
        for name, order in orders.items():
            with self.subTest(name):
                d = self.drawing()
                events = d.merge([d.line(p, q) for p, q in order])
                self.assertEqual(kinds(events).count(INTERSECT), 9)
                self.assertEqual(kinds(events).count(FIND_FACE), 16)
                self.assertEqual(outlines(d.top), cells)
                self.assertEqual(len(describe(d.top)[1]), 40)
                self.assertSound(d)

    def test_edges_of_a_box_give_its_six_sides(self):
        d = self.drawing()
        bottom, top = [(x, y, 0) for x, y in square(0, 0)], [(x, y, 1) for x, y in square(0, 0)]
        edges = d.polygon(bottom) + d.polygon(top) + [d.line(p, q) for p, q in zip(bottom, top)]
        self.assertEqual(kinds(d.merge(edges)), [FIND_FACE] * 6)
        self.assertEqual(len({corners(f.GetOuterLoop()) for f in d.faces()}), 6)
        self.assertSound(d)

    def test_polygon_merged_with_welds_and_splits_elsewhere_gets_its_face(self):
        def crossing(d):
            d.line((0, 0), (2, 0))
            return [d.line((1, -1), (1, 1))]

        def weld(d):
            d.line((0, 0), (2, 0))
            return [d.raw_edge((2.0005, 0), (3, 1))]

        for name, elsewhere in (("crossing", crossing), ("weld", weld)):
            with self.subTest(name):
                d = self.drawing()
                d.merge(elsewhere(d) + d.polygon(square(10, 0)))
                self.assertEqual(outlines(d.top), [(spot(square(10, 0)), [])])
                self.assertSound(d)

    def test_square_inside_a_square_in_one_merge(self):
        for name, first, second in (("outer first", BIG, MIDDLE), ("inner first", MIDDLE, BIG)):
            with self.subTest(name):
                d = self.drawing()
                events = d.merge(d.polygon(first) + d.polygon(second))
                self.assertEqual(kinds(events), [FIND_FACE, FIND_FACE, ADD_HOLE])
                self.assertEqual(outlines(d.top), NESTED)
                outer, inner = sorted(d.faces(), key=lambda f: -f.GetNumLoops())
                self.assertIs(events[2].face, outer)
                self.assertIs(events[2].new_loop, list(outer.EnumLoops())[1])
                self.assertEqual(normal(outer).ToTuple(), normal(inner).ToTuple())
                self.assertSound(d)

    def test_dangling_chain_does_not_prevent_the_face_around_it(self):
        chain = [(0, 2), (1, 2), (1, 3)]
        for name, chain_first in (("outline first", False), ("chain first", True)):
            with self.subTest(name):
                d = self.drawing()
                outline, spur = d.polygon(BIG), d.polygon(chain, closed=False)
                events = d.merge(spur + outline if chain_first else outline + spur)
                self.assertEqual(kinds(events), [FIND_FACE])
                (face,) = d.faces()
                self.assertEqual(corners(face.GetOuterLoop()), spot(BIG + [(0, 2)]))
                self.assertEqual([list(e.EnumEdgeUse()) for e in spur[1:]], [[]])
                self.assertSound(d)


class FaceSurgeryTest(MergeCase):
    def test_chain_across_a_face_splits_it(self):
        for name, chain in (("straight", [(2, 0), (2, 4)]), ("bent", [(2, 0), (3, 2), (2, 4)])):
            with self.subTest(name):
                d = self.drawing()
                face = d.drawn_face(BIG)
                edges = d.polygon(chain, closed=False)
                events = d.merge(edges)
                self.assertEqual(kinds(events), [SPLIT_FACE])
                split = events[0]
                self.assertIs(split.orig, face)
                self.assertEqual(set(d.faces()), {face, split.new_face})
                self.assertEqual((split.start_edge, split.end_edge), (edges[0], edges[-1]))
                self.assertEqual((position(split.start_vertex), position(split.end_vertex)),
                                 (point(chain[0]), point(chain[-1])))
                left = spot([(0, 0), (0, 4)] + chain)
                right = spot([(4, 0), (4, 4)] + chain)
                self.assertEqual(outlines(d.top), sorted([(left, []), (right, [])]))
                self.assertSound(d)

    def test_chain_with_a_dangling_end_leaves_a_face_whole(self):
        d = self.drawing()
        face = d.drawn_face(BIG)
        self.assertEqual(d.merge(d.polygon([(0, 2), (1, 2), (1, 3)], closed=False)), [])
        self.assertEqual(d.faces(), [face])
        self.assertEqual(face.GetNumLoops(), 1)
        self.assertSound(d)

    def test_crossing_chords_drawn_together_cut_a_face_like_chords_drawn_apart(self):
        chords = [((2, 0), (2, 4)), ((0, 2), (4, 2))]
        quarters = sorted((spot(square(x, y, 2)), []) for x in (0, 2) for y in (0, 2))
        for name, together in (("one at a time", False), ("together", True)):
            with self.subTest(name):
                d = self.drawing()
                d.drawn_face(BIG)
                if together:
                    d.merge([d.line(p, q) for p, q in chords])
                else:
                    for p, q in chords:
                        d.merge([d.line(p, q)])
                self.assertEqual(outlines(d.top), quarters)
                self.assertSound(d)

    def test_edge_from_the_outer_boundary_to_a_hole_joins_the_loops(self):
        for record in (False, True):
            for name, ends in (("from the outer loop", ((0, 0), (1, 1))), ("from the hole", ((1, 1), (0, 0)))):
                with self.subTest(name, record=record):
                    d = self.drawing(record)
                    if record:
                        d.undo.StartOperation("draw")
                    face = d.drawn_face(BIG)
                    d.drawn_face(MIDDLE)
                    outer, hole = face.EnumLoops()
                    bridge = d.line(*ends)
                    events = d.merge([bridge])
                    self.assertEqual(kinds(events), [COMBINE_LOOPS])
                    joined = events[0]
                    self.assertIsInstance(joined, CMergeEventFaceCombineTwoLoop)
                    self.assertIs(joined.face, face)
                    self.assertIs(joined.loop2, outer)
                    if ends[0] == (0, 0):
                        self.assertIs(joined.loop1, outer)
                    elif record:
                        self.assertIs(joined.loop1, hole)  # kept by the open operation
                    else:
                        self.assertIsNone(joined.loop1)  # the join removed the hole
                    self.assertEqual(list(face.EnumLoops()), [outer])
                    self.assertEqual(outer.GetEdgeCount(), 10)
                    self.assertEqual(sorted(u.IsEdgeReversed() for u in bridge.EnumEdgeUse()), [False, True])
                    self.assertSound(d)
                    if record:
                        d.undo.CommitOperation()
                        self.assertFalse(d.model.HasError())

    def test_square_inside_or_around_a_coplanar_face_makes_a_hole(self):
        for existing_first in (True, False):
            for winding in ("counter-clockwise", "clockwise"):
                with self.subTest(existing="inner" if existing_first else "outer", winding=winding):
                    d = self.drawing()
                    inner_points, outer_points = MIDDLE, BIG
                    if winding == "clockwise":
                        inner_points, outer_points = MIDDLE[::-1], BIG[::-1]
                    existing = d.drawn_face(inner_points if existing_first else outer_points)
                    events = d.merge(d.polygon(outer_points if existing_first else inner_points))
                    self.assertEqual(kinds(events), [FIND_FACE, ADD_HOLE])
                    drawn = events[0].new_face
                    holed = drawn if existing_first else existing
                    self.assertIsInstance(events[1], CMergeEventFaceAddHole)
                    self.assertIs(events[1].face, holed)
                    self.assertIs(events[1].new_loop, list(holed.EnumLoops())[1])
                    self.assertEqual(outlines(d.top), NESTED)
                    self.assertEqual(normal(drawn).ToTuple(), normal(existing).ToTuple())
                    self.assertSound(d)

    def test_square_around_a_filled_hole_takes_the_filling_face_as_its_hole(self):
        for record in (False, True):
            with self.subTest(record=record):
                d = self.drawing(record)
                if record:
                    d.undo.StartOperation("draw")
                big = d.drawn_face(BIG)
                filling = d.drawn_face(MIDDLE)
                hole = list(big.EnumLoops())[1]
                ring_points = square(0.5, 0.5, 3)
                events = d.merge(d.polygon(ring_points))
                self.assertEqual(kinds(events), [FIND_FACE, ADD_HOLE, REMOVE_HOLE, ADD_HOLE])
                drawn = events[0].new_face
                self.assertEqual((events[1].face, events[2].face, events[3].face), (drawn, big, big))
                self.assertIsInstance(events[2], CMergeEventFaceRemoveHole)
                if record:
                    self.assertIs(events[2].remove_loop, hole)
                else:
                    self.assertIsNone(events[2].remove_loop)
                self.assertEqual(outlines(d.top), sorted([
                    (spot(BIG), [spot(ring_points)]),
                    (spot(ring_points), [spot(MIDDLE)]),
                    (spot(MIDDLE), [])]))
                self.assertEqual(filling.GetNumLoops(), 1)
                self.assertSound(d)
                if record:
                    d.undo.CommitOperation()
                    self.assertFalse(d.model.HasError())

    def test_redrawn_side_of_an_empty_hole_fills_it_once(self):
        d = self.drawing()
        big = d.drawn_face(BIG)
        d.drawn_face(MIDDLE)
        d.faces()[-1].Erase(d.top)
        side = d.line(MIDDLE[0], MIDDLE[1])
        events = d.merge([side])
        self.assertEqual(outlines(d.top), NESTED)
        self.assertEqual(big.GetNumLoops(), 2)
        self.assertEqual(len(list(side.EnumEdgeUse())), 2)
        self.assertSound(d)
        self.assertEqual(kinds(events), [FIND_FACE])


class CheckModelTest(MergeCase):
    def test_erases_the_face_only_when_a_new_face_changed_holes(self):
        cases = [("inside", square(1, 1, 2), True), ("around", square(-1, -1, 6), True),
                 ("apart", square(10, 0, 2), False)]
        for name, points, erased in cases:
            with self.subTest(name):
                d = self.drawing()
                big = d.drawn_face(BIG)
                victim = d.drawn_face(square(20, 0))
                new, _, _ = d.raw_face(points)
                self.assertEqual(kernel_output(lambda: d.top.CheckModel([new], victim)), "")
                self.assertEqual(gone(victim), erased)
                self.assertEqual(sum(f.GetNumLoops() for f in (big, new)), 3 if erased else 2)
                self.assertSound(d)

    def test_without_a_face_to_erase_it_still_merges(self):
        d = self.drawing()
        big = d.drawn_face(BIG)
        new, _, _ = d.raw_face(MIDDLE)
        d.top.CheckModel([new], None)
        self.assertEqual(big.GetNumLoops(), 2)
        self.assertSound(d)


class EventLifetimeTest(MergeCase):
    def test_events_outlive_their_manager_and_name_no_freed_entity(self):
        d = self.drawing()
        face = d.drawn_face(BIG)
        chord = d.line((2, 0), (2, 4))
        manager = CMergeEventManager()
        CMergeController(d.top, [chord], manager).Compute()
        (split,) = manager.GetEvents()
        del manager
        gc.collect()
        self.assertIsInstance(split, CMergeEventSplitFace)
        made = split.new_face
        self.assertIs(split.orig, face)
        self.assertIsInstance(made, CFace)
        made.Erase(d.top)
        self.assertIsNone(split.new_face)
        # New entities may take the freed one's memory: the event still names nothing.
        for _ in range(50):
            d.factory.NewFace()
        self.assertIsNone(split.new_face)
        self.assertEqual((split.orig, split.start_edge, split.end_edge), (face, chord, chord))
        self.assertEqual(split.EventType(), SPLIT_FACE)


class UndoTest(MergeCase):
    def test_undo_and_redo_of_a_merge(self):
        d = self.drawing(record=True)
        d.undo.StartOperation("outline")
        d.merge(d.polygon(BIG))
        d.undo.CommitOperation()
        before = describe(d.top)

        d.undo.StartOperation("draw")
        drawn = [d.line((2, 0), (2, 4))] + d.polygon(square(0.5, 0.5))  # a chord and a square in a half
        drawn += [d.line((5, -1), (5, 1)), d.line((4.5, 0), (6, 0))]  # a crossing off the face
        drawn += [d.raw_edge((0, 4), (0, 0)), d.raw_edge((4.0004, 4), (5, 5))]  # a twin side and a weld
        events = d.merge(drawn)
        d.undo.CommitOperation()
        self.assertEqual((d.model.HasError(), d.model.GetLastError().GetErrorMessage()), (False, ""))
        self.assertEqual(sorted(kinds(events)), [INTERSECT, SPLIT_EDGE, SPLIT_EDGE, SPLIT_FACE, FIND_FACE, ADD_HOLE])
        after = describe(d.top)
        self.assertEqual(len(after[0]), 3)
        self.assertEqual(len(after[1]), 16)
        self.assertSound(d)

        for _ in range(2):
            d.undo.Undo()
            self.assertEqual(describe(d.top), before)
            self.assertSound(d)
            d.undo.Redo()
            self.assertEqual(describe(d.top), after)
            self.assertSound(d)


class BadInputTest(MergeCase):
    def test_released_entity_raises_reference_error(self):
        d = self.drawing()
        d.drawn_face(BIG)
        dead = d.line((10, 0), (11, 0))
        dead.Erase(d.top)
        dying = d.line((20, 0), (21, 0))
        controller = CMergeController(d.top, [dying], None)
        dying.Erase(d.top)
        before = describe(d.top)
        calls = {
            "at construction": lambda: CMergeController(d.top, [dead], None),
            "before Compute": controller.Compute,
            "CheckModel": lambda: d.top.CheckModel([dead], None),
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaises(ReferenceError):
                    call()
                self.assertEqual(describe(d.top), before)

    def test_none_or_a_non_entity_raises_type_error(self):
        d = self.drawing()
        edge = d.line((0, 0), (1, 0))
        before = describe(d.top)
        calls = {
            "None in the list": lambda: CMergeController(d.top, [edge, None], None),
            "vector in the list": lambda: CMergeController(d.top, [CVector3D()], None),
            "number in the list": lambda: CMergeController(d.top, [3], None),
            "no component": lambda: CMergeController(None, [edge], None),
            "edge as the manager": lambda: CMergeController(d.top, [edge], edge),
            "CheckModel with None in the list": lambda: d.top.CheckModel([None], None),
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaises(TypeError):
                    call()
                self.assertEqual(describe(d.top), before)


if __name__ == "__main__":
    unittest.main()
