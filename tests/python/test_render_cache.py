"""Render caches, materials and filtered instances in a real OpenGL context
without a screen (EGL, Mesa's surfaceless platform, llvmpipe). Uploaded
buffers are read back with glGetBufferSubData; what a pass draws is read in
feedback mode (positions, colours and texture coordinates)."""
import ctypes
import gc
import os
import struct
import subprocess
import sys
import textwrap
import unittest

import offscreen_gl
from offscreen_gl import gl
from brepcore import (CBaseMaterial, CComponentDefinition, CComponentInstance, CEdge, CEdgeGroup, CEdgeUse, CFace,
                      CFaceGroup, CFilteredInstance, CGeomFilterVolume, CLoop, CMaterial, CMaterialGroup, CMatrix,
                      CModel, CModelCache, CPlane, CTexture, CVBOCache, CVector3D, CVertex, InstanceInfo,
                      init_opengl)

SIZE = 64     # framebuffer pixels
EXTENT = 8.0  # model units from the centre to each side of the view (and in depth)
SCALE = SIZE / (2 * EXTENT)
KIND = offscreen_gl.GL_3D_COLOR_TEXTURE


def square(x0, y0, x1, y1, hidden=False):
    """A face over the rectangle on z = 0, counter-clockwise seen from +z, and its edges."""
    corners = [CVertex.Load(CVector3D(x, y, 0)) for x, y in ((x0, y0), (x1, y0), (x1, y1), (x0, y1))]
    edges = [CEdge.Load(False, corners[i], corners[(i + 1) % 4], False, False) for i in range(4)]
    loop = CLoop.Load(True, True, [CEdgeUse.Load(e, False) for e in edges])
    face = CFace.Load(False, CPlane(0, 0, 1, 0), [loop], None, None)
    face.SetHide(hidden)
    return face, edges


def moved(dx=0.0, dy=0.0, scale=1.0, mirror=False):
    """The placement p' = scale·(R·p + (dx, dy, 0)), R mirroring x when asked."""
    m = CMatrix()
    m.Scale(scale)
    m.SetRow(3, CVector3D(dx, dy, 0))
    if mirror:
        m.set(0, 0, -1.0)
    m.TestMatrix()
    return m


def colour(r, g, b, opacity=None):
    return CMaterial.Load("c", CVector3D(r, g, b), opacity is not None, 1.0 if opacity is None else opacity, None)


def base_material(kind=0, m=None, gl_tex=0):
    material = CBaseMaterial()
    material.type, material.m, material.gl_tex = kind, m, gl_tex
    return material


def model_point(window):
    x, y, z = window
    return (round(x / SCALE - EXTENT, 3), round(y / SCALE - EXTENT, 3), round((1 - 2 * z) * EXTENT, 3))


def emitted(draw):
    """What draw() emits: (token, [(model point, rgba, (s, t))])."""
    out = []
    for token, vertices in offscreen_gl.feedback(draw, size=1 << 16, kind=KIND):
        out.append((token, [(model_point(v[:3]), tuple(round(c, 3) for c in v[3:7]), (round(v[7], 3), round(v[8], 3)))
                            for v in vertices]))
    return out


def triangle_points(draw):
    """The triangles draw() emits, each as its three model points in order."""
    tokens = emitted(draw)
    assert all(token == "polygon" and len(v) == 3 for token, v in tokens), tokens
    return [tuple(p for p, _, _ in v) for _, v in tokens]


def covered(triangles):
    """The x, y extent of the triangles' corners."""
    xs = [p[0] for t in triangles for p in t]
    ys = [p[1] for t in triangles for p in t]
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def live_buffers():
    return {name for name in range(1, 512) if gl.glIsBuffer(name)}


def buffer_contents(name, fmt):
    gl.glBindBuffer(offscreen_gl.GL_ARRAY_BUFFER, name)
    size, usage = ctypes.c_int(), ctypes.c_int()
    gl.glGetBufferParameteriv(offscreen_gl.GL_ARRAY_BUFFER, offscreen_gl.GL_BUFFER_SIZE, ctypes.byref(size))
    gl.glGetBufferParameteriv(offscreen_gl.GL_ARRAY_BUFFER, offscreen_gl.GL_BUFFER_USAGE, ctypes.byref(usage))
    data = ctypes.create_string_buffer(size.value)
    gl.glGetBufferSubData(offscreen_gl.GL_ARRAY_BUFFER, 0, size.value, data)
    gl.glBindBuffer(offscreen_gl.GL_ARRAY_BUFFER, 0)
    values = struct.unpack("<%d%s" % (size.value // 4, fmt), data.raw)
    return usage.value, [round(v, 4) for v in values] if fmt == "f" else list(values)


def floats(name, count):
    values = (ctypes.c_float * count)()
    gl.glGetFloatv(name, values)
    return tuple(round(v, 4) for v in values)


def material_state(face, name):
    values = (ctypes.c_float * 4)()
    gl.glGetMaterialfv(face, name, values)
    return tuple(round(v, 4) for v in values)


def front_face():
    value = ctypes.c_int()
    gl.glGetIntegerv(offscreen_gl.GL_FRONT_FACE, ctypes.byref(value))
    return value.value


class CacheTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.context = offscreen_gl.OffscreenContext(SIZE, SIZE)
        assert init_opengl() is True
        gl.glMatrixMode(offscreen_gl.GL_PROJECTION)
        gl.glLoadIdentity()
        gl.glOrtho(-EXTENT, EXTENT, -EXTENT, EXTENT, -EXTENT, EXTENT)
        gl.glMatrixMode(offscreen_gl.GL_MODELVIEW)
        gl.glLoadIdentity()
        for state in (offscreen_gl.GL_VERTEX_ARRAY, offscreen_gl.GL_NORMAL_ARRAY,
                      offscreen_gl.GL_TEXTURE_COORD_ARRAY):
            gl.glEnableClientState(state)

    @classmethod
    def tearDownClass(cls):
        gc.collect()
        cls.context.close()

    def setUp(self):
        gl.glDisable(offscreen_gl.GL_CULL_FACE)
        gl.glColor4f(0.5, 0.5, 0.5, 1.0)


class VBOCacheTest(CacheTestCase):
    def test_build_uploads_interleaved_faces_ranges_by_material_and_edges(self):
        plain, edges = square(0, 0, 1, 1)
        red, transparent = colour(1, 0, 0), colour(0, 0, 1, opacity=0.25)
        opaque_face, _ = square(2, 0, 3, 1)
        clear_face, _ = square(4, 0, 5, 2)
        hidden_face, _ = square(6, 0, 7, 1, hidden=True)
        edges[1].SetSoft(True)
        edges[2].SetHide(True)
        edges[3].SetSmooth(True)  # smooth but not soft: still drawn
        groups = [CMaterialGroup([CFaceGroup([plain, hidden_face], CMatrix())], None),
                  CMaterialGroup([CFaceGroup([opaque_face], CMatrix())], base_material(1, red)),
                  CMaterialGroup([CFaceGroup([clear_face], CMatrix())], base_material(1, transparent))]
        cache = CVBOCache()
        before = live_buffers()
        cache.Build(groups, [CEdgeGroup(edges, moved(1, 2, scale=2))])
        vertex, index, edge = sorted(live_buffers() - before)

        usage, data = buffer_contents(vertex, "f")
        self.assertEqual(usage, offscreen_gl.GL_STATIC_DRAW)
        vertices = [tuple(data[i:i + 8]) for i in range(0, len(data), 8)]
        self.assertEqual(len(vertices), 12)  # three quads; the hidden face is not there
        # x, y, z, normal, u, v: texture coordinates follow the face's frame on z = 0.
        self.assertIn((0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0), vertices[:4])
        self.assertIn((5.0, 2.0, 0.0, 0.0, 0.0, 1.0, 5.0, 2.0), vertices[8:])
        usage, indices = buffer_contents(index, "I")
        self.assertEqual((usage, len(indices)), (offscreen_gl.GL_STATIC_DRAW, 18))
        self.assertEqual([sorted(set(indices[k:k + 6])) for k in (0, 6, 12)], [[0, 1, 2, 3], [4, 5, 6, 7],
                                                                               [8, 9, 10, 11]])
        # Edges mapped by the placement, scale·(p + T); the soft and the hidden one left out.
        usage, ends = buffer_contents(edge, "f")
        self.assertEqual((usage, ends), (offscreen_gl.GL_STATIC_DRAW,
                                         [2, 4, 0, 4, 4, 0, 2, 6, 0, 2, 4, 0]))

        self.assertEqual([cache.HasGeomtry(p) for p in range(4)], [True] * 4)
        self.assertEqual(covered(triangle_points(lambda: cache.Draw(0))), (0, 0, 1, 1))
        drawn = emitted(lambda: cache.Draw(1))
        self.assertEqual(covered([[p for p, _, _ in v] for _, v in drawn]), (2, 0, 3, 1))
        self.assertEqual({c for _, v in drawn for _, c, _ in v}, {(1, 0, 0, 1)})
        drawn = emitted(lambda: cache.Draw(3))
        self.assertEqual(covered([[p for p, _, _ in v] for _, v in drawn]), (4, 0, 5, 2))
        self.assertEqual({c for _, v in drawn for _, c, _ in v}, {(0, 0, 1, 0.25)})
        self.assertEqual({(t, u) for _, v in drawn for (x, y, _), _, t in v for u in [(x, y)]},
                         {((4, 0), (4, 0)), ((5, 0), (5, 0)), ((5, 2), (5, 2)), ((4, 2), (4, 2))})
        lines = emitted(lambda: cache.Draw(2))
        self.assertEqual(sorted(tuple(p for p, _, _ in v) for _, v in lines),
                         [((2, 4, 0), (4, 4, 0)), ((2, 6, 0), (2, 4, 0))])

    def test_mirrored_placement_reverses_each_triangle(self):
        face, _ = square(1, 1, 3, 2)
        cache = CVBOCache()
        before = live_buffers()
        cache.Build([CMaterialGroup([CFaceGroup([face], CMatrix()), CFaceGroup([face], moved(mirror=True))], None)],
                    [])
        vertex, index = sorted(live_buffers() - before)
        self.assertEqual([CFaceGroup([], m).test_matrix_mirror() for m in (CMatrix(), moved(mirror=True))],
                         [False, True])
        _, indices = buffer_contents(index, "I")
        plain, mirrored = indices[:6], indices[6:]
        self.assertEqual(mirrored, [i + 4 for k in (0, 3) for i in reversed(plain[k:k + 3])])
        _, data = buffer_contents(vertex, "f")
        self.assertEqual([tuple(data[i:i + 3]) for i in range(32, 64, 8)],
                         [(-x, y, 0) for x, y in ((1, 1), (3, 1), (3, 2), (1, 2))])
        self.assertTrue(all(data[i + 5] == 1.0 for i in range(0, 64, 8)))  # normals stay unit (0, 0, 1)
        # Seen from +z the mirrored copy winds the same way as the original.
        gl.glEnable(offscreen_gl.GL_CULL_FACE)
        self.assertEqual(len(triangle_points(lambda: cache.Draw(0))), 4)

    def test_ranges_empty_groups_and_rebuilds(self):
        first, _ = square(0, 0, 1, 1)
        second, _ = square(2, 2, 3, 3)
        hidden, edges = square(4, 4, 5, 5, hidden=True)
        for e in edges:
            e.SetSoft(True)
        cache = CVBOCache()
        before = live_buffers()
        # Only hidden faces and soft edges: nothing to upload, nothing to draw.
        cache.Build([CMaterialGroup([CFaceGroup([hidden], CMatrix())], base_material(1, colour(1, 0, 0)))],
                    [CEdgeGroup(edges, CMatrix())])
        self.assertEqual((live_buffers() - before, [cache.HasGeomtry(p) for p in range(4)]), (set(), [False] * 4))
        self.assertEqual([emitted(lambda: cache.Draw(p)) for p in range(4)], [[]] * 4)
        # A later group without material replaces the earlier one's range.
        cache.Build([CMaterialGroup([CFaceGroup([first], CMatrix())], None),
                     CMaterialGroup([CFaceGroup([second], CMatrix())], None)], [])
        built = live_buffers() - before
        self.assertEqual(len(built), 2)
        self.assertEqual(covered(triangle_points(lambda: cache.Draw(0))), (2, 2, 3, 3))
        self.assertEqual([cache.HasGeomtry(p) for p in range(4)], [True, False, False, False])
        cache.Build([], [])
        self.assertEqual((live_buffers() & built, [cache.HasGeomtry(p) for p in range(4)]), (set(), [False] * 4))
        cache.Build([CMaterialGroup([CFaceGroup([first], CMatrix())], None)], [])
        cache.Clear()
        self.assertEqual((live_buffers() - before, cache.HasGeomtry(0)), (set(), False))
        # Destroying a cache while a context is current deletes its buffers.
        cache.Build([CMaterialGroup([CFaceGroup([first], CMatrix())], None)], [])
        self.assertEqual(len(live_buffers() - before), 2)
        del cache
        gc.collect()
        self.assertEqual(live_buffers() - before, set())


class MaterialTest(CacheTestCase):
    def bound_state(self, material):
        # Distinct state first, so that a material that binds nothing shows it.
        gl.glColor4f(0.1, 0.2, 0.3, 0.4)
        material.Bind()
        state = (floats(offscreen_gl.GL_CURRENT_COLOR, 4),
                 material_state(offscreen_gl.GL_FRONT, offscreen_gl.GL_DIFFUSE),
                 material_state(offscreen_gl.GL_BACK, offscreen_gl.GL_DIFFUSE),
                 material_state(offscreen_gl.GL_FRONT, offscreen_gl.GL_AMBIENT),
                 bool(gl.glIsEnabled(offscreen_gl.GL_TEXTURE_2D)))
        gl.glDisable(offscreen_gl.GL_TEXTURE_2D)
        return state

    def test_bind_by_type(self):
        white = (1.0, 1.0, 1.0, 1.0)
        default = (white, white, (0.8, 1.0, 0.8, 1.0), white, False)
        half_green = (0.0, 0.5, 0.0, 0.5)
        untextured = colour(0, 0.5, 0)
        cases = [
            (base_material(0), default),
            (base_material(0, colour(1, 0, 0)), default),
            (base_material(1, colour(0, 0.5, 0, opacity=0.5)), (half_green, half_green, half_green, half_green,
                                                                   False)),
            (base_material(1), default),                # colour without a material
            (base_material(2, untextured, gl_tex=5), default),  # texture kind, material without texture
            (base_material(9, untextured), ((0.1, 0.2, 0.3, 0.4),) + default[1:]),  # binds nothing
        ]
        for material, expected in cases:
            with self.subTest(type=material.type):
                self.assertEqual(self.bound_state(material), expected)
        self.assertEqual([(m.IsOpacity(), m.IsDefault()) for m, _ in cases[:3]],
                         [(False, True), (False, True), (True, False)])

    def test_texture_material(self):
        name = ctypes.c_uint()
        gl.glGenTextures(1, ctypes.byref(name))
        texture = CTexture.Load("t", 2.0, 4.0, None)
        material = base_material(2, CMaterial.Load("t", CVector3D(1, 0, 0), False, 1.0, texture), gl_tex=name.value)
        white = (1.0, 1.0, 1.0, 1.0)
        self.assertEqual(self.bound_state(material)[:2], (white, white))
        material.Bind()
        binding = ctypes.c_int()
        gl.glGetIntegerv(offscreen_gl.GL_TEXTURE_BINDING_2D, ctypes.byref(binding))
        matrix = floats(offscreen_gl.GL_TEXTURE_MATRIX, 16)
        mode = ctypes.c_int()
        gl.glGetIntegerv(offscreen_gl.GL_MATRIX_MODE, ctypes.byref(mode))
        self.assertEqual((bool(gl.glIsEnabled(offscreen_gl.GL_TEXTURE_2D)), binding.value, matrix[0], matrix[5],
                          mode.value), (True, name.value, 0.5, 0.25, offscreen_gl.GL_MODELVIEW))
        gl.glDisable(offscreen_gl.GL_TEXTURE_2D)
        gl.glDeleteTextures(1, ctypes.byref(name))


class FilteredInstanceTest(CacheTestCase):
    def setUp(self):
        super().setUp()
        self.model = CModel()
        self.top = self.model.GetTopComponent()
        face, edges = square(0, 0, 1, 1)
        self.definition = CComponentDefinition.Load("d", "", "", [face] + edges, {}, False)
        self.model.addDefinition(self.definition)
        self.cache = CVBOCache()
        self.cache.Build([CMaterialGroup([CFaceGroup([face], CMatrix())], None)], [CEdgeGroup(edges, CMatrix())])

    def place(self, transform, hidden=False):
        inst = CComponentInstance.Load(hidden, "i", transform, None, self.definition, False, False)
        self.top.AddEntity(inst)
        return inst

    @staticmethod
    def view_volume():
        """The box |x|, |y| <= 4 (and z <= 4), inward normals."""
        return CGeomFilterVolume(CPlane(1, 0, 0, 4), CPlane(-1, 0, 0, 4), CPlane(0, 1, 0, 4), CPlane(0, -1, 0, 4),
                                 CPlane(0, 0, -1, 4))

    def test_do_filter_appends_visible_instances_and_keeps_records_in_place(self):
        plain = self.place(moved(-3, -3))
        mirrored = self.place(moved(2, 0, mirror=True))
        self.place(moved(0, 0), hidden=True)
        self.place(moved(6, 6))  # outside the volume
        straddling = self.place(moved(3.5, 0))
        filtered = CFilteredInstance()
        self.assertEqual(filtered.EnumInstances(), [])
        filtered.DoFilter(self.top, self.view_volume())
        first = filtered.EnumInstances()
        self.assertEqual([(r.inst, r.is_mirror, r.model_cache, r.material, r.is_selected) for r in first],
                         [(plain, False, None, None, False), (mirrored, True, None, None, False),
                          (straddling, False, None, None, False)])
        first[0].is_selected = True
        filtered.DoFilter(self.top, self.view_volume())
        again = filtered.EnumInstances()
        self.assertEqual([r.inst for r in again], [plain, mirrored, straddling] * 2)
        self.assertIs(again[0], first[0])
        self.assertTrue(again[0].is_selected)
        del filtered, again
        gc.collect()
        self.assertEqual([r.inst for r in first], [plain, mirrored, straddling])

    def test_draw_passes(self):
        default = base_material(0)
        glass = base_material(1, colour(0, 0, 1, opacity=0.5))
        filtered = CFilteredInstance()
        self.place(moved(-3, -3))
        self.place(moved(2, 0, scale=2))
        filtered.DoFilter(self.top, self.view_volume())
        for record, material in zip(filtered.EnumInstances(), (default, glass)):
            record.model_cache, record.material = self.cache, material
        filtered.EnumInstances()[1].is_selected = True

        def drawn(pass_number):
            out = emitted(lambda: filtered.DrawPass(pass_number))
            return covered([[p for p, _, _ in v] for _, v in out]), {c for _, v in out for _, c, _ in v}

        # Instance placement: (2, 0) then scale 2 puts the unit square at (4, 0)-(6, 2).
        self.assertEqual(drawn(0), ((-3, -3, -2, -2), {(0.5, 0.5, 0.5, 1)}))  # no material bound
        self.assertEqual(drawn(1), ((4, 0, 6, 2), {(0, 0, 1, 0.5)}))
        self.assertEqual(drawn(3), ((4, 0, 6, 2), {(0, 0, 1, 0.5)}))
        out = emitted(lambda: filtered.DrawPass(2))
        self.assertEqual([c for _, v in out for _, c, _ in v], [(0, 0, 0, 1)] * 8 + [(0, 1, 0, 1)] * 8)

    def test_mirrored_instance_winds_clockwise_while_drawn(self):
        filtered = CFilteredInstance()
        self.place(moved(mirror=True))
        filtered.DoFilter(self.top, self.view_volume())
        record = filtered.EnumInstances()[0]
        record.model_cache, record.material = self.cache, base_material(0)
        gl.glEnable(offscreen_gl.GL_CULL_FACE)
        self.assertEqual(covered(triangle_points(lambda: filtered.DrawPass(0))), (-1, 0, 0, 1))
        self.assertEqual(front_face(), offscreen_gl.GL_CCW)
        record.is_mirror = False  # drawn with counter-clockwise fronts, the reversed triangles face away
        self.assertEqual(triangle_points(lambda: filtered.DrawInst(record, 0)), [])


class LifetimeAndErrorTest(CacheTestCase):
    """What a careless script can do: drop objects a cache still uses, keep
    references a later call would move, destroy entities, pass bad numbers."""

    def test_caches_and_records_keep_what_they_name_alive(self):
        face, _ = square(0, 0, 1, 1)
        cache = CVBOCache()
        cache.Build([CMaterialGroup([CFaceGroup([face], CMatrix())], base_material(1, colour(1, 0, 0)))], [])
        record = InstanceInfo()
        record.model_cache, record.material = CVBOCache(), base_material(1, colour(0, 1, 0))
        gc.collect()
        drawn = emitted(lambda: cache.Draw(1))
        self.assertEqual({c for _, v in drawn for _, c, _ in v}, {(1, 0, 0, 1)})
        self.assertIsInstance(record.model_cache, CVBOCache)
        self.assertEqual(record.material.type, 1)
        record.material = None
        self.assertIsNone(record.material)

    def test_pass_numbers_and_missing_record_fields(self):
        model = CModel()
        face, edges = square(0, 0, 1, 1)
        definition = CComponentDefinition.Load("d", "", "", [face], {}, False)
        model.addDefinition(definition)
        inst = CComponentInstance.Load(False, "i", CMatrix(), None, definition, False, False)
        model.GetTopComponent().AddEntity(inst)
        cache = CVBOCache()
        cache.Build([CMaterialGroup([CFaceGroup([face], CMatrix())], None)], [])
        filtered = CFilteredInstance()
        filtered.DoFilter(model.GetTopComponent(), FilteredInstanceTest.view_volume())
        filtered.DoFilter(model.GetTopComponent(), FilteredInstanceTest.view_volume())
        ready, unset = filtered.EnumInstances()
        ready.model_cache, ready.material = cache, base_material(0)
        for call in (cache.HasGeomtry, cache.Draw, filtered.DrawPass, lambda p: filtered.DrawInst(ready, p)):
            for bad in (-1, 4):
                with self.assertRaises(IndexError):
                    call(bad)
        unset.model_cache = cache

        def refused():
            with self.assertRaisesRegex(ValueError, "material"):
                filtered.DrawPass(0)
        # Checked before anything is drawn: the complete first record is not drawn either.
        self.assertEqual(offscreen_gl.feedback(refused), [])
        with self.assertRaisesRegex(ValueError, "inst"):
            filtered.DrawInst(InstanceInfo(), 0)
        blank = InstanceInfo()
        blank.inst = inst
        with self.assertRaisesRegex(ValueError, "model_cache"):
            filtered.DrawInst(blank, 0)
        for bad in (lambda: CMaterialGroup([None], None), lambda: cache.Build([None], []),
                    lambda: cache.Build([], [None]), lambda: CFaceGroup([face, None], CMatrix()),
                    lambda: CEdgeGroup([face], CMatrix()), lambda: filtered.DoFilter(None, CGeomFilterVolume()),
                    lambda: CModelCache()):
            with self.assertRaises(TypeError):
                bad()

    def test_destroyed_entities(self):
        model = CModel()
        top = model.GetTopComponent()
        face, edges = square(0, 0, 1, 1)
        for e in [face] + edges:
            top.AddEntity(e)
        definition = CComponentDefinition.Load("d", "", "", [], {}, False)
        model.addDefinition(definition)
        inst = CComponentInstance.Load(False, "i", CMatrix(), None, definition, False, False)
        top.AddEntity(inst)
        red = colour(1, 0, 0)
        model.addMaterial(red)
        material = base_material(1, red)
        faces, edge_group = CFaceGroup([face], CMatrix()), CEdgeGroup(edges, CMatrix())
        cache = CVBOCache()
        cache.Build([CMaterialGroup([faces], None)], [edge_group])
        filtered = CFilteredInstance()
        filtered.DoFilter(top, FilteredInstanceTest.view_volume())
        record = filtered.EnumInstances()[0]
        record.model_cache, record.material = cache, material

        face.Erase(top)
        edges[0].Erase(top)
        inst.Erase(top)
        for build in (lambda: cache.Build([CMaterialGroup([faces], None)], []),
                      lambda: cache.Build([], [edge_group])):
            with self.assertRaises(ReferenceError):
                build()
        self.assertTrue(cache.HasGeomtry(0))  # a refused build leaves the cache as it was
        for call in (lambda: record.inst, lambda: filtered.DrawPass(0), lambda: filtered.DrawInst(record, 0)):
            with self.assertRaises(ReferenceError):
                call()
        model.Release()
        with self.assertRaises(ReferenceError):
            material.m
        gl.glColor4f(0.1, 0.2, 0.3, 0.4)
        material.Bind()  # the material is gone: the default kind is bound
        self.assertEqual(floats(offscreen_gl.GL_CURRENT_COLOR, 4), (1, 1, 1, 1))
        self.assertFalse(material.IsOpacity())


class NoContextTest(unittest.TestCase):
    def test_drawing_without_a_context_raises(self):
        script = textwrap.dedent("""
            from brepcore import CBaseMaterial, CFilteredInstance, CVBOCache, InstanceInfo, init_opengl
            cache = CVBOCache()
            calls = [lambda: cache.Build([], []), lambda: cache.Draw(0), lambda: CBaseMaterial().Bind(),
                     lambda: CFilteredInstance().DrawPass(0)]
            refused = 0
            for call in calls:
                try:
                    call()
                except RuntimeError:
                    refused += 1
            cache.Clear()  # nothing to delete: no context needed
            print(init_opengl(), refused, cache.HasGeomtry(0))
            """)
        result = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env=dict(os.environ), timeout=120)
        self.assertEqual(result.stdout.decode().split(), ["True", "4", "False"], result.stdout.decode())


class ExampleTest(unittest.TestCase):
    def test_cached_drawing_shows_materials_glass_edges_and_both_placements(self):
        examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
        script = textwrap.dedent("""
            import draw_cached
            rgba = draw_cached.render()
            width = draw_cached.WIDTH
            kinds = set()
            for i in range(0, len(rgba), 4):
                r, g, b = rgba[i], rgba[i + 1], rgba[i + 2]
                side = "left" if (i // 4) % width < width // 2 else "right"
                if r > 120 and 60 < g < r - 30 and b < 90:
                    kinds.add("paint")
                elif b > r + 30 and b > g + 10 and r > 40:
                    kinds.add("glass")
                elif g > r + 40 and g > b + 40:
                    kinds.add("flag " + side)
                elif r < 40 and g < 40 and b < 40:
                    kinds.add("edge")
            print(" ".join(sorted(kinds)))
            """)
        run = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True, timeout=120, cwd=examples,
                             env=dict(os.environ, PYTHONPATH=os.pathsep.join([examples] + sys.path)))
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("edge flag left flag right glass paint", run.stdout)


if __name__ == "__main__":
    unittest.main()
