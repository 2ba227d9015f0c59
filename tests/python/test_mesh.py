"""TriangleMesh, CFace.ComputeMesh and UVHelper as a host sees them: the
lists of a mesh, range and argument checks, and the texture projection with
a material's texture size. The mesh geometry itself is checked in the kernel
tests (tests/kernel/mesh_test.cpp)."""
import unittest

from brepcore import (CEdge, CEdgeUse, CFace, CFaceTextureCoords, CLoop, CMaterial, CMatrix, CMatrix33, CPlane,
                      CTexture, CVector3D, CVertex, TriangleMesh, UVHelper)


def loop_through(points, is_outer=True, is_convex=True):
    vertices = [CVertex.Load(CVector3D(*p)) for p in points]
    edges = [CEdge.Load(False, vertices[i], vertices[(i + 1) % len(vertices)], False, False)
             for i in range(len(vertices))]
    return CLoop.Load(is_outer, is_convex, [CEdgeUse.Load(e, False) for e in edges])


def holed_square():
    """The square [0, 4]² in z = 0 with the hole [1, 2]² running clockwise."""
    return CFace.Load(False, CPlane(0, 0, 1, 0),
                      [loop_through([(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)]),
                       loop_through([(1, 1, 0), (1, 2, 0), (2, 2, 0), (2, 1, 0)], is_outer=False)], None, None)


def xyz(v):
    return (round(v.x, 9), round(v.y, 9), round(v.z, 9))


def triangles(mesh):
    return [tuple(mesh.GetVertexIndex(3 * i + k) for k in range(3)) for i in range(mesh.GetNumTriangles())]


class TriangleMeshTest(unittest.TestCase):
    def test_new_mesh_is_empty(self):
        mesh = TriangleMesh()
        self.assertEqual((mesh.GetNumTriangles(), mesh.GetNumVertexIndices(), mesh.GetNumVertices()), (0, 0, 0))

    def test_face_with_a_hole(self):
        mesh = TriangleMesh()
        holed_square().ComputeMesh(mesh)
        self.assertEqual(mesh.GetNumVertices(), 8)
        self.assertEqual([xyz(mesh.GetVertex(i)) for i in (0, 4)], [(0, 0, 0), (1, 1, 0)])  # outer loop first
        self.assertEqual({xyz(mesh.GetNormal(i)) for i in range(8)}, {(0, 0, 1)})
        self.assertEqual(xyz(mesh.GetFrontUV(2)), (4, 4, 1))
        self.assertEqual(mesh.GetNumTriangles(), 8)
        self.assertEqual(mesh.GetNumVertexIndices(), 24)
        self.assertTrue(all(0 <= k < 8 for t in triangles(mesh) for k in t))

    def test_results_are_copies(self):
        mesh = TriangleMesh()
        holed_square().ComputeMesh(mesh)
        mesh.GetVertex(0).x = 99
        self.assertEqual(mesh.GetVertex(0).x, 0)

    def test_getters_out_of_range_raise_index_error(self):
        mesh = TriangleMesh()
        holed_square().ComputeMesh(mesh)
        getters = [(mesh.GetTriangle, 8), (mesh.GetVertexIndex, 24), (mesh.GetVertex, 8), (mesh.GetNormal, 8),
                   (mesh.GetFrontUV, 8)]
        for getter, count in getters:
            for index in (count, -1, 2 ** 31 - 1):
                with self.subTest(getter=getter.__name__, index=index), self.assertRaises(IndexError):
                    getter(index)
        for getter in (TriangleMesh().GetVertex, TriangleMesh().GetTriangle):
            with self.assertRaises(IndexError):
                getter(0)

    def test_triangle_record_is_not_a_python_type(self):
        mesh = TriangleMesh()
        holed_square().ComputeMesh(mesh)
        with self.assertRaises(TypeError):
            mesh.GetTriangle(0)

    def test_bad_arguments(self):
        face = holed_square()
        for call in (lambda: face.ComputeMesh(None), lambda: face.ComputeMesh(CMatrix()),
                     lambda: CFace.ComputeMesh(None, TriangleMesh()), lambda: TriangleMesh().GetVertex("0")):
            with self.assertRaises(TypeError):
                call()
        face.DeleteByUndoManager()  # nothing records: destroyed at once
        with self.assertRaises(ReferenceError):
            face.ComputeMesh(TriangleMesh())


class UVHelperTest(unittest.TestCase):
    """The face x = 5 with normal +x: S = +y, T = +z, the point (5, 2, 3) at (s, t) = (2, 3)."""

    def setUp(self):
        self.face = CFace.Load(False, CPlane(1, 0, 0, -5),
                               [loop_through([(5, 0, 0), (5, 1, 0), (5, 1, 1), (5, 0, 1)])], None, None)
        self.material = CMaterial.Load("m", CVector3D(1, 1, 1), False, 1.0, CTexture.Load("t", 2.0, 4.0, None))
        self.point = CVector3D(5, 2, 3)

    def test_texture_size_scales_the_projection(self):
        self.assertEqual(xyz(UVHelper(self.face, self.material).ProjVertex(self.point)), (1, 0.75, 1))
        self.assertEqual(xyz(UVHelper(self.face, None).ProjVertex(self.point)), (2, 3, 1))
        self.assertEqual(xyz(UVHelper(self.face, None).ProjToFace(self.point)), (2, 3, 0))

    def test_compute_replaces_both_matrices(self):
        uv = UVHelper(self.face, None)
        self.face.SetTextureCoords(CFaceTextureCoords.Load(CMatrix33.NewFromScale(2, 2)))
        uv.Compute(self.face, self.material, True, False)
        self.assertEqual(xyz(uv.ProjVertex(self.point)), (0.5, 0.375, 1))

    def test_matrices(self):
        uv = UVHelper(self.face, self.material)
        face_space = uv.ComputeProjectionToFaceSpace(self.face)
        self.assertIsInstance(face_space, CMatrix)
        self.assertEqual(xyz(face_space.Transform(self.point)), (2, 3, 0))
        texture_space = uv.ComputeProjectionToTextureSpace(self.face, self.material)
        self.assertEqual([round(v, 9) for v in texture_space.GetData()], [0.5, 0, 0, 0, 0.25, 0, 0, 0, 1])
        self.assertEqual(uv.ComputeProjectionToTextureSpace(self.face, None).GetData(), CMatrix33().GetData())

    def test_st_vector_writes_the_callers_vectors(self):
        uv = UVHelper(self.face, None)
        s, t = CVector3D(), CVector3D()
        self.assertIsNone(uv.ComputeSTVector(CVector3D(0, 0, -1), s, t))
        self.assertEqual((xyz(s), xyz(t)), ((-1, 0, 0), (0, 1, 0)))
        # The normal may be one of the outputs.
        n = CVector3D(1, 0, 0)
        uv.ComputeSTVector(n, n, t)
        self.assertEqual((xyz(n), xyz(t)), ((0, 1, 0), (0, 0, 1)))

    def test_bad_arguments(self):
        for call in (lambda: UVHelper(None, None), lambda: UVHelper(self.face, self.face),
                     lambda: UVHelper(self.face, None).ProjVertex(None),
                     lambda: UVHelper(self.face, None).ComputeSTVector(CVector3D(), None, CVector3D())):
            with self.assertRaises(TypeError):
                call()
        self.material.FastDelete()
        with self.assertRaises(ReferenceError):
            UVHelper(self.face, self.material)


if __name__ == "__main__":
    unittest.main()
