"""CEdgeUse, CLoop, CFace and CFaceTextureCoords from Python: a face built
with the Load constructors, identity and class of results, None and index
handling, and a few behaviours as a host sees them."""
import unittest

from brepcore import (CEdge, CEdgeUse, CFace, CFaceTextureCoords, CLoop, CMaterial, CMatrix, CMatrix33, CPlane,
                      CStraightLine, CVector3D, CVertex)


def vertex(x, y, z=0.0):
    return CVertex.Load(CVector3D(x, y, z))


def polygon_loop(points, is_outer=True):
    """A loop through new vertices at the points: one edge and one use per side."""
    vertices = [vertex(*p) for p in points]
    edges = [CEdge.Load(False, vertices[i], vertices[(i + 1) % len(vertices)], False, False)
             for i in range(len(vertices))]
    uses = [CEdgeUse.Load(e, False) for e in edges]
    return CLoop.Load(is_outer, True, uses), uses, edges, vertices


class BuiltFace(unittest.TestCase):
    """A 4 x 4 square in z = 0 with the hole [1, 2] x [1, 2]."""

    def setUp(self):
        self.loop, self.uses, self.edges, self.vertices = polygon_loop([(0, 0), (4, 0), (4, 4), (0, 4)])
        self.hole, self.hole_uses, _, _ = polygon_loop([(1, 1), (1, 2), (2, 2), (2, 1)], is_outer=False)
        self.coords = CFaceTextureCoords.Load(CMatrix33.NewFromScale(2, 2))
        self.face = CFace.Load(False, CPlane(0, 0, 1, 0), [self.loop, self.hole], None, self.coords)


class IdentityTest(BuiltFace):
    def test_results_are_the_same_objects_of_the_most_derived_class(self):
        face, loop, uses = self.face, self.loop, self.uses
        self.assertIs(type(face), CFace)
        self.assertIs(type(loop), CLoop)
        self.assertIs(type(uses[0]), CEdgeUse)
        self.assertIs(type(self.coords), CFaceTextureCoords)
        self.assertIs(face.GetOuterLoop(), loop)
        self.assertIs(face.GetInnerLoop(1), self.hole)
        self.assertIs(face.GetLoop(0), loop)
        self.assertIs(face.GetTextureCoords(), self.coords)
        self.assertIs(loop.GetParentFace(), face)
        self.assertIs(loop.GetEdgeUseHead(), uses[0])
        self.assertIs(uses[0].Next(), uses[1])
        self.assertIs(uses[0].Prev(), uses[3])
        self.assertIs(uses[2].GetParentLoop(), loop)
        self.assertIs(uses[2].GetParentFace(), face)
        self.assertIs(uses[2].GetEdge(), self.edges[2])
        self.assertIs(uses[2].GetStartVertex(), self.vertices[2])
        self.assertIs(uses[2].GetEndVertex(), self.vertices[3])
        self.assertIs(self.edges[1].GetEdgeUseHead(), uses[1])
        self.assertEqual(list(face.EnumLoops()), [loop, self.hole])
        self.assertEqual(list(loop.EnumEdgeUse()), uses)

    def test_face_made_by_load(self):
        self.assertEqual((self.face.GetNumLoops(), self.loop.GetEdgeCount()), (2, 4))
        self.assertFalse(self.face.IsHide())
        self.assertIsNone(self.face.GetMaterial())
        self.assertFalse(self.hole.IsOuterLoop())
        self.assertTrue(CFace.Load(True, CPlane(), [], None, None).IsHide())


class NoneAndIndexTest(BuiltFace):
    def test_none_is_refused_where_the_kernel_needs_an_entity(self):
        calls = [
            lambda: self.face.AddLoop(None),
            lambda: self.loop.AddEdgeUseToTail(None),
            lambda: self.loop.RemoveEdgeUse(None),
            lambda: self.face.RemoveLoop(None),
            lambda: self.uses[0].LinkEdge(None),
            lambda: CEdgeUse.Load(None, False),
            lambda: CLoop.Load(True, True, [None]),
            lambda: CFace.Load(False, CPlane(), [None], None, None),
            lambda: CFaceTextureCoords.Load(None),
            # Cutting a cycle or a partner ring open would leave walks nowhere to go.
            lambda: self.uses[0].SetNext(None),
            lambda: self.uses[0].SetPrev(None),
            lambda: self.uses[0].SetPartners(None),
        ]
        for call in calls:
            with self.assertRaises(TypeError):
                call()

    def test_links_that_may_be_null_accept_none(self):
        material = CMaterial.Load("red", CVector3D(1, 0, 0), False, 1.0, None)
        self.face.SetMaterial(material)
        self.assertIs(self.face.GetMaterial(), material)
        self.face.SetMaterial(None)
        self.assertIsNone(self.face.GetMaterial())
        self.face.SetTextureCoords(None)
        self.assertIsNone(self.face.GetTextureCoords())

        use = CEdgeUse.Load(CEdge.Load(False, vertex(0, 0), vertex(1, 0), False, False), False)
        use.SetParentLoop(None)
        self.assertIsNone(use.GetParentLoop())
        self.assertIsNone(use.GetParentFace())
        self.hole.SetEdgeUseHead(None)
        self.hole.SetParentFace(None)
        self.assertIsNone(self.hole.GetEdgeUseHead())
        self.assertIsNone(self.hole.GetParentFace())
        self.assertEqual(self.hole.GetEdgeCount(), 0)

    def test_loop_indices_out_of_range_raise_index_error(self):
        for call in (lambda: self.face.GetLoop(2), lambda: self.face.GetInnerLoop(-1),
                     lambda: CFace.Load(False, CPlane(), [], None, None).GetOuterLoop()):
            with self.assertRaises(IndexError):
                call()


class BehaviourTest(BuiltFace):
    def test_ray_test_point_writes_the_callers_point(self):
        hit = CVector3D(9, 9, 9)
        self.assertTrue(self.face.RayTestPoint(CStraightLine(CVector3D(3, 0.5, 1), CVector3D(0, 0, -1)), hit))
        self.assertEqual(hit.ToTuple(), (3.0, 0.5, 0.0))
        through_hole = CStraightLine(CVector3D(1.5, 1.5, 1), CVector3D(0, 0, -1))
        self.assertFalse(self.face.RayTest(through_hole))
        moved = CMatrix()
        moved.Translate(-1, 0, 0)
        self.assertTrue(self.face.RayTestWithMatrix(through_hole, moved))

    def test_plane_fitting_flip_and_box(self):
        self.face.SetPlane(CPlane(1, 0, 0, 0))
        self.assertTrue(self.face.UpdatePlane())
        self.assertEqual((self.face.GetPlane().z, self.face.GetPlane().w), (1.0, 0.0))
        self.face.Flip()
        self.assertEqual(self.face.GetPlane().z, -1.0)
        self.assertLess(self.loop.ComputeDirection(CVector3D(0, 0, 1)), 0)
        self.assertTrue(self.loop.TestOrientation(CVector3D(0, 0, -1)))
        box = self.face.GetBoundingBox()
        self.assertEqual((box.min_x, box.max_x, box.max_y), (0.0, 4.0, 4.0))

    def test_is_edge_on_face(self):
        a, b = vertex(3, 0.5), vertex(3, 3.5)
        inside = CEdge.Load(False, a, b, False, False)
        self.assertTrue(self.face.IsEdgeOnFace(a, inside, inside, b))
        self.assertFalse(self.face.IsEdgeOnFace(self.vertices[0], self.edges[0], self.edges[0], self.vertices[1]))

    def test_partners_and_removing_a_loop(self):
        other = CEdgeUse.Load(self.edges[0], True)
        self.assertEqual(self.uses[0].PartnersCount(), 2)
        self.assertIs(self.uses[0].Partner(), other)
        self.assertIsNone(self.uses[0].GetPartnerFace())  # the partner is in no loop yet
        CFace.Load(False, CPlane(0, 0, -1, 0), [CLoop.Load(True, True, [other])], None, None)
        self.assertIs(other.GetPartnerFace(), self.face)
        self.assertEqual(list(other.EnumPartners()), [self.uses[0]])

        self.face.RemoveLoop(self.hole)
        self.assertEqual(self.face.GetNumLoops(), 1)
        self.assertTrue(self.hole.HasDeleted())
        self.assertTrue(self.hole_uses[0].HasDeleted())


    def test_loop_adopts_a_cycle_linked_by_hand(self):
        _, _, edges, _ = polygon_loop([(5, 0), (6, 0), (6, 1)])
        uses = [CEdgeUse.Load(e, False) for e in edges]
        for i, u in enumerate(uses):
            u.SetNext(uses[(i + 1) % 3])
            u.SetPrev(uses[i - 1])
        loop = CLoop.Load(True, True, [])
        loop.SetEdgeUseHead(uses[1])
        loop.UpdateEdgeUseParent()
        self.assertEqual([u.GetParentLoop() for u in uses], [loop] * 3)
        self.assertEqual(list(loop.EnumEdgeUse()), uses[1:] + uses[:1])
        loop.SetEdgeUseHead(uses[0])  # a use the loop owns already
        self.assertEqual(list(loop.EnumEdgeUse()), uses)

        # Another loop's use stays refused, and the message names that loop.
        for owned, owner in ((self.uses[2], self.loop), (uses[0], loop)):
            with self.assertRaisesRegex(ValueError, "^the edge use belongs to CLoop %d$" % owner.GetID()):
                self.hole.SetEdgeUseHead(owned)
        self.assertIs(self.hole.GetEdgeUseHead(), self.hole_uses[0])


if __name__ == "__main__":
    unittest.main()
