"""How kernel-owned entities behave in Python: identity, most-derived
results, the class tree, live views, retired wrappers of destroyed entities,
iteration, and materials, textures and bitmaps."""
import gc
import unittest

import brepcore
from brepcore import (CDib, CDrawingElement, CEdge, CEdgeUse, CEntity, CFace, CGuideLine, CLoop, CMaterial, CPlane,
                      CTexture, CVector3D, CVertex, EntityIterator)


def square_face():
    """A unit square face built with the Load constructors."""
    vertices = [CVertex.Load(CVector3D(x, y, 0)) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
    edges = [CEdge.Load(False, vertices[i], vertices[(i + 1) % 4], False, False) for i in range(4)]
    loop = CLoop.Load(True, True, [CEdgeUse.Load(e, False) for e in edges])
    return CFace.Load(False, CPlane(), [loop], None, None), edges, vertices


class ClassTreeTest(unittest.TestCase):
    def test_hierarchy(self):
        for cls, base in [(CDrawingElement, CEntity), (CEdge, CDrawingElement), (CFace, CDrawingElement),
                          (CGuideLine, CDrawingElement), (CVertex, CEntity), (CEdgeUse, CEntity), (CLoop, CEntity),
                          (CMaterial, CEntity), (CTexture, CEntity), (CDib, CEntity),
                          (brepcore.CArcCurve, brepcore.CCurve), (brepcore.CFaceTextureCoords, CEntity)]:
            self.assertEqual(cls.__bases__, (base,), cls.__name__)
        self.assertEqual(brepcore.CEnumEdgeFace.__bases__, (EntityIterator,))

    def test_entities_have_no_python_constructor(self):
        with self.assertRaises(TypeError):
            CEntity()


class IdentityTest(unittest.TestCase):
    def test_same_entity_same_object_most_derived_class(self):
        face, edges, vertices = square_face()
        use = edges[0].GetEdgeUseHead()
        loop = use.GetParentLoop()
        self.assertIs(loop, face.GetOuterLoop())
        self.assertIs(type(use.GetParentFace()), CFace)
        self.assertIs(use.GetParentFace(), face)
        self.assertIs(vertices[0].GetEdgeByIndex(0), edges[0])
        # Results through a base-class method come back as the most derived class.
        self.assertIs(type(list(face.EnumEdges())[0]), CEdge)

    def test_consecutive_identifiers(self):
        a = CMaterial.Load("a", CVector3D(), False, 1.0, None)
        b = CMaterial.Load("b", CVector3D(), False, 1.0, None)
        self.assertEqual(b.GetID(), a.GetID() + 1)
        dib = CDib.Load(bytearray(b"x"))
        texture = CTexture.Load("t", 1.0, 1.0, dib)
        material = CMaterial.Load("m", CVector3D(), False, 1.0, texture)
        self.assertEqual([texture.GetID(), material.GetID()], [dib.GetID() + 1, dib.GetID() + 2])

    def test_unregistered_results_and_arguments(self):
        material = CMaterial.Load("m", CVector3D(), False, 1.0, None)
        with self.assertRaises(TypeError):
            material.GetClass()
        with self.assertRaises(TypeError):
            material.TestClass(None)
        self.assertEqual(material.GetClassName(), "CEntity")
        self.assertEqual(CGuideLine.Load(CVector3D(), CVector3D(1, 0, 0)).GetClassName(), "CEntity")

    def test_exchange_data_needs_the_same_kind(self):
        face, edges, vertices = square_face()
        with self.assertRaises(TypeError):
            vertices[0].ExchangeData(edges[0])
        guide = CGuideLine.Load(CVector3D(), CVector3D(1, 0, 0))
        guide.SetHide(True)
        snapshot = guide.MakeCopy()
        self.assertIs(type(snapshot), CDrawingElement)
        guide.SetHide(False)
        other = CGuideLine.Load(CVector3D(), CVector3D(0, 1, 0))
        with self.assertRaises(ValueError):
            other.ExchangeData(snapshot)  # a snapshot of another entity
        guide.ExchangeData(snapshot)
        self.assertTrue(guide.IsHide())

    def test_enumeration_after_destruction_raises(self):
        face, edges, vertices = square_face()
        uses = edges[0].EnumEdgeUse()
        face.FastDelete()
        with self.assertRaises(RuntimeError):
            next(uses)

    def test_adopted_needs_an_owning_wrapper(self):
        material = CMaterial.Load("m", CVector3D(), False, 1.0, None)
        with self.assertRaises(RuntimeError):
            material.Adopted()
        self.assertEqual(material.name, "m")  # unchanged and still usable
        with self.assertRaises(TypeError):
            CEntity.HasDeleted(5)


class RetiredWrapperTest(unittest.TestCase):
    def test_destroyed_entity_raises_instead_of_crashing(self):
        vertex = CVertex.Load(CVector3D(1, 2, 3))
        view = vertex.p
        vertex.DeleteThis()
        self.assertTrue(vertex.HasDeleted())
        for call in (vertex.GetID, vertex.Pos, lambda: vertex.p, lambda: view.x, lambda: setattr(view, "x", 1.0)):
            with self.assertRaises(ReferenceError) as caught:
                call()
            self.assertIn("deleted", str(caught.exception))
        with self.assertRaises(ReferenceError):
            CEdge.Load(False, vertex, CVertex.Load(CVector3D()), False, False)

    def test_new_entity_at_a_reused_address_gets_a_new_wrapper(self):
        retired = []
        for _ in range(50):
            vertex = CVertex.Load(CVector3D())
            vertex.DeleteThis()
            retired.append(vertex)
            fresh = CVertex.Load(CVector3D(5, 0, 0))
            self.assertIsNot(fresh, vertex)
            self.assertEqual(fresh.Pos().x, 5)
            fresh.DeleteThis()

    def test_deletion_cascade_retires_every_wrapper(self):
        dib = CDib.Load(bytearray(b"abc"))
        texture = CTexture.Load("t", 1.0, 1.0, dib)
        material = CMaterial.Load("m", CVector3D(1, 0, 0), False, 1.0, texture)
        color = material.color
        material.FastDelete()
        for entity in (dib, texture, material):
            self.assertTrue(entity.HasDeleted())
        with self.assertRaises(ReferenceError):
            dib.GetLength()
        with self.assertRaises(ReferenceError):
            color.x

    def test_iterator_over_a_destroyed_entity_raises(self):
        face, edges, vertices = square_face()
        it = face.EnumEdgeUse()
        next(it)
        face.DeleteByUndoManager()  # nothing is recorded: destroyed at once
        with self.assertRaises(ReferenceError):
            next(it)


class ViewAndIteratorTest(unittest.TestCase):
    def test_live_view_keeps_owner_alive(self):
        material = CMaterial.Load("m", CVector3D(0, 0, 0), False, 0.5, None)
        color = material.color
        color.x = 1.0
        self.assertEqual(material.color.x, 1.0)
        del material
        gc.collect()
        self.assertEqual(color.x, 1.0)

    def test_iteration_protocol(self):
        face, edges, vertices = square_face()
        it = face.EnumEdges()
        self.assertIsInstance(it, EntityIterator)
        self.assertIs(iter(it), it)
        self.assertEqual(list(it), edges)
        for _ in range(2):
            with self.assertRaises(StopIteration):
                next(it)
        self.assertEqual(list(brepcore.CEnumEdgeFace(face)), edges)
        self.assertEqual(len(list(brepcore.CEnumEdgeUseFace(face))), 4)
        self.assertEqual(list(brepcore.CEnumEdgeVertex(vertices[0])), [edges[0], edges[3]])
        with self.assertRaises(TypeError):
            brepcore.CEnumEdgeFace(None)


class MaterialTest(unittest.TestCase):
    def test_material_fields(self):
        material = CMaterial.Load("红", CVector3D(1, 0, 0), False, 0.5, None)
        self.assertIsNone(material.GetTexture())
        self.assertEqual((material.name, material.use_opacity, material.opacity), ("红", False, 0.5))
        material.SetName("blue")
        self.assertEqual(material.name, "blue")
        texture = CTexture.Load("wood.png", 2.0, 0.0, None)
        material.SetTexture(texture)
        self.assertIs(material.GetTexture(), texture)
        material.SetTexture(None)
        self.assertIsNone(material.GetTexture())
        self.assertEqual((texture.GetName(), texture.size_u, texture.size_v), ("wood.png", 2.0, 0.0))
        self.assertIsNone(texture.GetDib())

    def test_bitmap_bytes_are_copied(self):
        empty = CDib.Load(bytearray())
        self.assertEqual(empty.GetLength(), 0)
        self.assertEqual(empty.GetData(), bytearray())
        data = bytearray(b"\x01\x02\x03\x04")
        dib = CDib.Load(data)
        data[0] = 9
        first, second = dib.GetData(), dib.GetData()
        self.assertEqual(first, bytearray(b"\x01\x02\x03\x04"))
        self.assertIsNot(first, second)
        self.assertIsInstance(first, bytearray)
        for bad in (b"\x01", "text", None, [1, 2]):
            with self.assertRaises(TypeError):
                CDib.Load(bad)

    def test_none_is_refused_where_a_material_is_needed(self):
        with self.assertRaises(TypeError):
            CMaterial.Load("m", None, False, 1.0, None)
        with self.assertRaises(TypeError):
            CTexture.Load("t", 1.0, 1.0, 5)


if __name__ == "__main__":
    unittest.main()
