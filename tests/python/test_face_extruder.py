"""Push/pull: moving a face whose neighbours stretch, pulling a copy out with
side faces, the flips when the copy crosses back, merges of coplanar side
faces, and undo of a whole drag."""
import contextlib
import io
import math
import random
import unittest

import core
import face_extruder
from core import CVector3D as V


class Scene:
    """A model with undo, and helpers that build faces through the factory."""

    def __init__(self):
        self.model = core.CModel()
        self.model.Activate()
        self.model.EnableUndo()
        self.undo = self.model.UndoManager()
        self.top = self.model.GetTopComponent()
        self.vertices = {}

    def vertex(self, factory, p):
        key = (round(p[0], 6), round(p[1], 6), round(p[2], 6))
        if key not in self.vertices:
            self.vertices[key] = factory.NewVertex(V(*p))
        return self.vertices[key]

    def faces(self, *polygons):
        """Faces from corner lists (counter-clockwise about their normals),
        sharing vertices and edges where corners meet; one committed operation."""
        self.undo.StartOperation("build")
        factory = core.CEntityFactory(self.model)
        edges, made = {}, []
        for corners in polygons:
            vs = [self.vertex(factory, p) for p in corners]
            loop = factory.NewLoop()
            for a, b in zip(vs, vs[1:] + vs[:1]):
                key = frozenset((a.GetID(), b.GetID()))
                if key not in edges:
                    edges[key] = factory.NewEdge(a, b, False)
                edge = edges[key]
                loop.AddEdgeUseToTail(factory.NewEdgeUse(edge, edge.GetStartVertex() is not a))
            face = factory.NewFace()
            face.AddLoop(loop)
            face.UpdatePlane()
            made.append(face)
        self.top.BatchAdd(factory)
        self.undo.CommitOperation()
        self.assert_valid()
        return made

    def drag(self, face, *moves):
        """One drag in one operation; returns (extruder, printed text)."""
        self.undo.StartOperation("push/pull")
        extruder = face_extruder.FaceExtruder()
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            extruder.begin(face, self.model)
            for move in moves:
                extruder.push(V(*move))
            extruder.finish()
        self.undo.CommitOperation()
        return extruder, out.getvalue()

    def assert_valid(self):
        assert not self.model.HasError(), self.model.GetLastError().GetErrorMessage()

    def entities(self, kind):
        return [e for e in self.top.EnumEntities() if type(e) is kind]

    def dump(self):
        """The top component as plain values: each face by its loops' corner
        sequences (from a canonical start) and its normal, each edge by its
        ends and flags."""
        def point(v):
            return tuple(round(c, 6) + 0.0 for c in (v.p.x, v.p.y, v.p.z))

        def loop_points(loop):
            pts = [point(u.GetStartVertex()) for u in loop.EnumEdgeUse()]
            k = pts.index(min(pts))
            return tuple(pts[k:] + pts[:k])

        faces = []
        for f in self.entities(core.CFace):
            n = f.GetPlane().GetNormal()
            faces.append((tuple(loop_points(lp) for lp in f.EnumLoops()),
                          (round(n.x, 6) + 0.0, round(n.y, 6) + 0.0, round(n.z, 6) + 0.0)))
        edges = [(tuple(sorted((point(e.GetStartVertex()), point(e.GetEndVertex())))), e.IsSoft(), e.IsSmooth())
                 for e in self.entities(core.CEdge)]
        return sorted(faces), sorted(edges)


def rect(x0, y0, x1, y1, z=0.0):
    return [(x0, y0, z), (x1, y0, z), (x1, y1, z), (x0, y1, z)]


# A unit box's sides, counter-clockwise seen from outside; corner k at (k & 1, k >> 1 & 1, k >> 2 & 1).
BOX_SIDES = {"bottom": (0, 2, 3, 1), "top": (4, 5, 7, 6), "front": (0, 1, 5, 4),
             "back": (2, 6, 7, 3), "left": (0, 4, 6, 2), "right": (1, 3, 7, 5)}


def box(scene, height=1.0):
    corner = [(k & 1, k >> 1 & 1, (k >> 2 & 1) * height) for k in range(8)]
    faces = scene.faces(*[[corner[k] for k in ring] for ring in BOX_SIDES.values()])
    return dict(zip(BOX_SIDES, faces))


def assert_closed_outward(test, scene):
    """Every face of a closed solid: each edge has two uses, and each face's
    normal points away from the solid's centre."""
    faces = scene.entities(core.CFace)
    points = [v.p for f in faces for v in f.EnumVertices()]
    centre = V(sum(p.x for p in points) / len(points), sum(p.y for p in points) / len(points),
               sum(p.z for p in points) / len(points))
    for f in faces:
        first = next(iter(f.EnumVertices())).p
        test.assertGreater(f.GetPlane().GetNormal().Dot(first - centre), 0)
    for e in scene.entities(core.CEdge):
        test.assertEqual(e.GetPartnerCount(), 1)


class FaceExtruderTest(unittest.TestCase):
    def test_box_top_moves_and_its_sides_stretch(self):
        scene = Scene()
        faces = box(scene)
        top = faces["top"]
        extruder, printed = scene.drag(top, (0, 0, 0.5), (0, 0, 0.5))
        self.assertIsNone(extruder.orig_face)
        self.assertIs(extruder.push_face, top)
        self.assertEqual(len(extruder.vertex_list), 4)
        sides = [faces[k] for k in ("front", "back", "left", "right")]
        self.assertEqual(sorted(f.GetID() for f in extruder.need_update[:-1]), sorted(f.GetID() for f in sides))
        self.assertIs(extruder.need_update[-1], top)
        self.assertEqual(extruder.combine_face_ls, [])
        self.assertEqual(printed, "")
        self.assertEqual(sorted(v.p.z for v in top.EnumVertices()), [2, 2, 2, 2])
        self.assertEqual(len(scene.entities(core.CFace)), 6)
        self.assertAlmostEqual(abs(faces["front"].GetPlane().GetNormal().y), 1.0)
        assert_closed_outward(self, scene)
        scene.assert_valid()

    def test_lone_rectangle_becomes_a_closed_box(self):
        scene = Scene()
        (face,) = scene.faces(rect(0, 0, 2, 1))
        extruder, printed = scene.drag(face, (0, 0, 0.25), (0, 0, 0.75))
        self.assertIs(extruder.orig_face, face)
        self.assertIsNot(extruder.push_face, face)
        self.assertEqual(printed, "")
        self.assertEqual((len(scene.entities(core.CFace)), len(scene.entities(core.CEdge))), (6, 12))
        # The grabbed face stays as the bottom, turned downwards.
        self.assertAlmostEqual(face.GetPlane().GetNormal().z, -1.0)
        self.assertEqual(sorted(v.p.z for v in extruder.push_face.EnumVertices()), [1, 1, 1, 1])
        filtered = extruder.filter_set
        self.assertTrue({extruder.push_face, face} <= filtered)
        self.assertTrue(set(extruder.push_face.EnumEdges()) <= filtered)
        assert_closed_outward(self, scene)
        scene.assert_valid()

    def test_pushing_back_through_the_face_flips_and_flips_back(self):
        scene = Scene()
        (face,) = scene.faces(rect(0, 0, 1, 1))
        scene.undo.StartOperation("drag")
        extruder = face_extruder.FaceExtruder()
        extruder.begin(face, scene.model)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            extruder.push(V(0, 0, 1))
            self.assertEqual(out.getvalue(), "")
            extruder.push(V(0, 0, -2))  # the copy crosses the grabbed face's plane
            self.assertEqual(out.getvalue(), "flip\n")
            self.assertAlmostEqual(face.GetPlane().GetNormal().z, 1.0)
            self.assertAlmostEqual(extruder.push_face.GetPlane().GetNormal().z, -1.0)
            extruder.push(V(0, 0, 2))  # and back again
            self.assertEqual(out.getvalue(), "flip\nflip\n")
            extruder.finish()
        scene.undo.CommitOperation()
        self.assertAlmostEqual(face.GetPlane().GetNormal().z, -1.0)
        assert_closed_outward(self, scene)
        scene.assert_valid()

    def test_tilted_neighbour_erases_the_grabbed_face_and_side_faces_absorb_coplanar_neighbours(self):
        # A floor square with a vertical wall along y = 0 and a roof slope
        # rising from x = 1: half of its edges are shared, one neighbour is tilted.
        scene = Scene()
        floor, wall, slope = scene.faces(rect(0, 0, 1, 1),
                                         [(0, 0, 0), (0, 0, -1), (1, 0, -1), (1, 0, 0)],
                                         [(1, 0, 0), (2, 0, 1), (2, 1, 1), (1, 1, 0)])
        extruder, _ = scene.drag(floor, (0, 0, 0.5))
        self.assertTrue(floor.HasDeleted())
        self.assertIsNone(extruder.orig_face)
        self.assertTrue(wall.HasDeleted())  # absorbed by the side face above it
        faces = scene.entities(core.CFace)
        walls = [f for f in faces if abs(abs(f.GetPlane().GetNormal().y) - 1) < 1e-9
                 and min(v.p.y for v in f.EnumVertices()) == 0]
        self.assertEqual(len(walls), 1)
        heights = [v.p.z for v in walls[0].EnumVertices()]
        self.assertEqual((min(heights), max(heights)), (-1, 0.5))
        self.assertFalse(slope.HasDeleted())
        scene.assert_valid()

    def test_few_shared_edges_keep_the_grabbed_face(self):
        # One shared edge of four: tilted, or perpendicular (a merge would be
        # queued, but the grabbed face stays and the merge is dropped).
        for neighbour in ([(1, 0, 0), (2, 0, 1), (2, 1, 1), (1, 1, 0)],
                          [(0, 0, 0), (0, 0, -1), (1, 0, -1), (1, 0, 0)]):
            with self.subTest(neighbour=neighbour):
                scene = Scene()
                floor, other = scene.faces(rect(0, 0, 1, 1), neighbour)
                extruder, _ = scene.drag(floor, (0, 0, 1))
                self.assertIs(extruder.orig_face, floor)
                self.assertFalse(floor.HasDeleted() or other.HasDeleted())
                self.assertEqual(len(scene.entities(core.CFace)), 7)
                scene.assert_valid()

    def test_side_edges_at_curve_vertices_are_soft_and_smooth(self):
        # A half-disc: its arc is one curve of six edges, closed by a chord.
        scene = Scene()
        arc = [(math.cos(math.pi * k / 6), math.sin(math.pi * k / 6), 0.0) for k in range(7)]
        (face,) = scene.faces(arc)
        curve = core.CEntityFactory(scene.model).NewCurve()
        scene.undo.StartOperation("curve")
        for e in face.EnumEdges():
            if abs(e.GetStartVertex().p.y) + abs(e.GetEndVertex().p.y) > 1e-9:
                e.SetCurve(curve)
        scene.undo.CommitOperation()
        extruder, _ = scene.drag(face, (0, 0, 1))
        soft = []
        for e in scene.entities(core.CEdge):
            a, b = e.GetStartVertex().p, e.GetEndVertex().p
            if abs(a.z - b.z) > 0.5:  # a side edge
                soft.append(((round(b.x if b.z == 0 else a.x, 6), round(b.y if b.z == 0 else a.y, 6)),
                             e.IsSoft() and e.IsSmooth()))
        self.assertEqual(len(soft), 7)
        # Inner arc vertices are curve vertices; the arc's two ends are not.
        for (x, y), is_soft in soft:
            self.assertEqual(is_soft, y > 1e-9, (x, y))

    def test_zero_push_refits_every_plane(self):
        scene = Scene()
        faces = box(scene)
        scene.undo.StartOperation("drag")
        extruder = face_extruder.FaceExtruder()
        extruder.begin(faces["top"], scene.model)
        positions = [(v.p.x, v.p.y, v.p.z) for v in extruder.vertex_list]
        for f in extruder.need_update:
            f.SetPlane(core.CPlane(0.6, 0.8, 0.0, 5.0))
        extruder.push(V(0, 0, 0))
        self.assertEqual([(v.p.x, v.p.y, v.p.z) for v in extruder.vertex_list], positions)
        self.assertAlmostEqual(faces["top"].GetPlane().GetNormal().z, 1.0)
        self.assertAlmostEqual(faces["front"].GetPlane().GetNormal().y, -1.0)
        extruder.finish()
        scene.undo.CommitOperation()
        scene.assert_valid()

    def test_out_of_order_and_misplaced_drags_raise_and_change_nothing(self):
        scene = Scene()
        faces = box(scene)
        before = scene.dump()
        extruder = face_extruder.FaceExtruder()
        for call in (lambda: extruder.push(V(0, 0, 1)), extruder.finish):
            with self.assertRaises(RuntimeError):
                call()
        part = core.CComponentDefinition.Load("part", "", "", [], {}, False)
        scene.undo.StartOperation("misplaced")
        (elsewhere,) = Scene().faces(rect(0, 0, 1, 1))
        for face, model, error in ((faces["top"], None, TypeError), (None, scene.model, TypeError),
                                   (elsewhere, scene.model, ValueError)):
            with self.assertRaises(error):
                extruder.begin(face, model)
        scene.undo.CommitOperation()
        # Recording without an open operation: refused before anything is made.
        scene.model.Activate()
        scene.model.EnableUndo()
        with self.assertRaises(RuntimeError):
            face_extruder.FaceExtruder().begin(faces["top"], scene.model)
        self.assertEqual(scene.dump(), before)
        self.assertEqual(len(scene.entities(core.CFace)), 6)
        del part

    def test_a_whole_drag_undoes_and_redoes_exactly(self):
        rng = random.Random(7)
        for seed in range(12):
            scene = Scene()
            kind = seed % 3
            if kind == 0:
                grabbed = scene.faces(rect(0, 0, 1 + rng.random(), 1 + rng.random()))[0]
            else:
                faces = box(scene, height=0.5 + rng.random())
                grabbed = faces["top"] if kind == 1 else faces["front"]
            normal = grabbed.GetPlane().GetNormal()
            before = scene.dump()
            moves = [rng.uniform(-1.5, 1.5) for _ in range(rng.randint(1, 5))]
            scene.drag(grabbed, *[(normal.x * d, normal.y * d, normal.z * d) for d in moves])
            after = scene.dump()
            with self.subTest(seed=seed, kind=kind, moves=moves):
                self.assertNotEqual(after, before)
                scene.undo.Undo()
                self.assertEqual(scene.dump(), before)
                scene.undo.Redo()
                self.assertEqual(scene.dump(), after)
                scene.assert_valid()


if __name__ == "__main__":
    unittest.main()
