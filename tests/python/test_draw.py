"""CSimpleDraw and init_opengl in a real OpenGL context without a screen
(EGL, Mesa's surfaceless platform, llvmpipe). What each helper emits is read
exactly in feedback mode; stippling and filled faces are read back as pixels."""
import ctypes
import os
import struct
import subprocess
import sys
import tempfile
import textwrap
import unittest

import offscreen_gl
from offscreen_gl import gl
from brepcore import (CComponentDefinition, CComponentInstance, CEdge, CEdgeUse, CFace, CGuideLine, CLoop, CMatrix,
                      CModel, CPlane, CSimpleDraw, CVector3D, CVertex, init_opengl)

SIZE = 64     # framebuffer pixels
EXTENT = 8.0  # model units from the centre to each side of the view (and in depth)
SCALE = SIZE / (2 * EXTENT)


def loop_through(points, is_outer=True):
    vertices = [CVertex.Load(CVector3D(*p)) for p in points]
    edges = [CEdge.Load(False, vertices[i], vertices[(i + 1) % len(vertices)], False, False)
             for i in range(len(vertices))]
    return CLoop.Load(is_outer, True, [CEdgeUse.Load(e, False) for e in edges])


def face(plane, *loops):
    return CFace.Load(False, CPlane(*plane), [loop_through(points, k == 0) for k, points in enumerate(loops)],
                      None, None)


def edge(a, b):
    return CEdge.Load(False, CVertex.Load(CVector3D(*a)), CVertex.Load(CVector3D(*b)), False, False)


def model_point(window):
    """Model coordinates of a window position under the test's orthographic view."""
    x, y, z = window
    return (round(x / SCALE - EXTENT, 4), round(y / SCALE - EXTENT, 4), round((1 - 2 * z) * EXTENT, 4))


def emitted(draw, kind=offscreen_gl.GL_3D):
    """What draw() emits, as (token, [model points]) or, with texture
    coordinates, (token, [(model point, (s, t))])."""
    out = []
    for token, vertices in offscreen_gl.feedback(draw, kind=kind):
        if kind == offscreen_gl.GL_3D:
            out.append((token, [model_point(v) for v in vertices]))
        else:
            out.append((token, [(model_point(v[:3]), (round(v[7], 4), round(v[8], 4))) for v in vertices]))
    return out


def segments(draw):
    tokens = emitted(draw)
    assert all(token == "line" for token, _ in tokens), tokens
    return [tuple(points) for _, points in tokens]


def current(name, count):
    values = (ctypes.c_double * count)()
    gl.glGetDoublev(name, values)
    return tuple(round(v, 6) for v in values)


class DrawingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.context = offscreen_gl.OffscreenContext(SIZE, SIZE)
        assert init_opengl() is True
        gl.glMatrixMode(offscreen_gl.GL_PROJECTION)
        gl.glLoadIdentity()
        gl.glOrtho(-EXTENT, EXTENT, -EXTENT, EXTENT, -EXTENT, EXTENT)
        gl.glMatrixMode(offscreen_gl.GL_MODELVIEW)
        gl.glLoadIdentity()

    @classmethod
    def tearDownClass(cls):
        cls.context.close()

    def test_target(self):
        self.assertEqual(segments(lambda: CSimpleDraw.draw_target_with_size(CVector3D(1, 2, 3), 1.5)), [
            ((-0.5, 2, 3), (2.5, 2, 3)), ((1, 0.5, 3), (1, 3.5, 3)), ((1, 2, 1.5), (1, 2, 4.5))])

    def test_diamond(self):
        x, y, z, s = 1, -2, 3, 2

        def square(a, b, c, d):
            return [(a, b), (b, c), (c, d), (d, a)]

        expected = (square((x - s, y, z), (x, y - s, z), (x + s, y, z), (x, y + s, z)) +
                    square((x - s, y, z), (x, y, z - s), (x + s, y, z), (x, y, z + s)) +
                    square((x, y - s, z), (x, y, z - s), (x, y + s, z), (x, y, z + s)))
        self.assertEqual(segments(lambda: CSimpleDraw.draw_diamond_with_size(CVector3D(x, y, z), s)), expected)

    def test_single_guide_line_uses_the_direction_as_given(self):
        cases = [
            ((1, 1, 0), (1, 0, 0), 2.0, [((1, 1, 0), (3, 1, 0)), ((1, 1, 0), (-1, 1, 0))]),
            ((1, 1, 0), (0, 2, 0), 1.5, [((1, 1, 0), (1, 4, 0)), ((1, 1, 0), (1, -2, 0))]),
            ((1, 1, 1), (0, 0, 1), 0.0, [((1, 1, 1), (1, 1, 1)), ((1, 1, 1), (1, 1, 1))]),
        ]
        for origin, direction, size, expected in cases:
            with self.subTest(direction=direction, size=size):
                self.assertEqual(segments(lambda: CSimpleDraw.draw_single_guide_line(
                    CVector3D(*origin), CVector3D(*direction), size)), expected)

    def test_edges_skip_smooth_ones(self):
        plain, hidden, soft, smooth = (edge((0, k, 0), (1, k, 0)) for k in range(4))
        hidden.SetHide(True)
        soft.SetSoft(True)
        smooth.SetSmooth(True)
        cut = edge((0, 5, 0), (1, 5, 0))
        cut.DisconnectVertex(cut.GetStartVertex())  # no segment left to draw
        guide = CGuideLine.Load(CVector3D(), CVector3D(1, 0, 0))
        component = CComponentDefinition.Load("d", "", "", [hidden, smooth, guide, soft, cut, plain], {}, False)
        self.assertEqual(segments(lambda: CSimpleDraw.draw_edges(component)), [
            ((0, 1, 0), (1, 1, 0)), ((0, 2, 0), (1, 2, 0)), ((0, 0, 0), (1, 0, 0))])

    def test_guide_lines_are_stippled(self):
        guides = [CGuideLine.Load(CVector3D(0, 0.1, 0), CVector3D(1, 0, 0)),
                  CGuideLine.Load(CVector3D(0, -3, 0), CVector3D(0, 1, 0))]
        component = CComponentDefinition.Load("d", "", "", [guides[0], edge((0, 0, 0), (1, 0, 0)), guides[1]],
                                              {}, False)
        self.assertEqual(segments(lambda: CSimpleDraw.draw_guide_lines(component, 4.0)), [
            ((0, 0.1, 0), (4, 0.1, 0)), ((0, 0.1, 0), (-4, 0.1, 0)),
            ((0, -3, 0), (0, 1, 0)), ((0, -3, 0), (0, -7, 0))])
        pattern, repeat = ctypes.c_int(), ctypes.c_int()
        gl.glGetIntegerv(offscreen_gl.GL_LINE_STIPPLE_PATTERN, ctypes.byref(pattern))
        gl.glGetIntegerv(offscreen_gl.GL_LINE_STIPPLE_REPEAT, ctypes.byref(repeat))
        self.assertEqual((pattern.value, repeat.value), (0x0707, 1))
        self.assertFalse(gl.glIsEnabled(offscreen_gl.GL_LINE_STIPPLE))

        # The horizontal line across the picture, read back: three pixels on,
        # five off, all along (the pattern's bits from the lowest).
        across = CGuideLine.Load(CVector3D(-EXTENT, 0.1, 0), CVector3D(1, 0, 0))
        gl.glClear(offscreen_gl.GL_COLOR_BUFFER_BIT)
        CSimpleDraw.draw_guide_lines(CComponentDefinition.Load("d", "", "", [across], {}, False), 2 * EXTENT)
        row = int((0.1 + EXTENT) * SCALE)
        pixels = self.context.read_rgba()[row * SIZE * 4:(row + 1) * SIZE * 4]
        lit = "".join("x" if pixels[4 * i] else "." for i in range(SIZE))
        self.assertEqual(lit, "xxx....." * (SIZE // 8))

    def test_single_face_emits_its_triangles_with_texture_coordinates_and_normals(self):
        # A mirrored square: normal -z, so u = -x; the fan (0, 1, 2), (0, 2, 3).
        square = face((0, 0, -1, 0), [(0, 0, 0), (0, 2, 0), (2, 2, 0), (2, 0, 0)])
        corner = [((0, 0, 0), (0, 0)), ((0, 2, 0), (0, 2)), ((2, 2, 0), (-2, 2)), ((2, 0, 0), (-2, 0))]
        drawn = emitted(lambda: CSimpleDraw.draw_single_face(square), offscreen_gl.GL_3D_COLOR_TEXTURE)
        self.assertEqual(drawn, [("polygon", [corner[0], corner[1], corner[2]]),
                                 ("polygon", [corner[0], corner[2], corner[3]])])
        self.assertEqual(current(offscreen_gl.GL_CURRENT_NORMAL, 3), (0, 0, -1))

    def test_face_list_draws_each_face_and_refuses_other_entities_first(self):
        a = face((0, 0, 1, 0), [(0, 0, 0), (1, 0, 0), (0, 1, 0)])
        b = face((0, 0, 1, 0), [(2, 0, 0), (3, 0, 0), (2, 1, 0)])
        both = emitted(lambda: CSimpleDraw.draw_face_by_same_material([a, b], None))
        self.assertEqual(both, emitted(lambda: (CSimpleDraw.draw_single_face(a), CSimpleDraw.draw_single_face(b))))
        self.assertEqual(len(both), 2)

        def refused():
            for faces in ([a, edge((0, 0, 0), (1, 0, 0))], [a, None], [a, 5]):
                with self.assertRaises(TypeError):
                    CSimpleDraw.draw_face_by_same_material(faces, None)
        self.assertEqual(emitted(refused), [])

    def test_instance_draws_the_faces_of_its_definition(self):
        a = face((0, 0, 1, 0), [(0, 0, 0), (1, 0, 0), (0, 1, 0)])
        b = face((0, 0, 1, 0), [(2, 0, 0), (3, 0, 0), (2, 1, 0)])
        definition = CComponentDefinition.Load("d", "", "", [a, edge((5, 5, 0), (6, 5, 0)), b], {}, False)
        instance = CComponentInstance.Load(False, "i", CMatrix(), None, definition, False, False)
        self.assertEqual(emitted(lambda: CSimpleDraw.draw_inst(instance, definition)),
                         emitted(lambda: CSimpleDraw.draw_face_by_same_material([a, b], None)))

        def refused():
            top = CModel().GetTopComponent()
            for args in ((instance, top), (instance, a), (instance, None), (definition, definition)):
                with self.assertRaises(TypeError):
                    CSimpleDraw.draw_inst(*args)
        self.assertEqual(emitted(refused), [])

    def test_filled_face_leaves_its_hole_empty(self):
        holed = face((0, 0, 1, 0), [(-6, -6, 0), (6, -6, 0), (6, 6, 0), (-6, 6, 0)],
                     [(-2, -2, 0), (-2, 2, 0), (2, 2, 0), (2, -2, 0)])
        gl.glClearColor(0, 0, 0, 1)
        gl.glClear(offscreen_gl.GL_COLOR_BUFFER_BIT)
        gl.glColor3d(1, 1, 1)
        CSimpleDraw.draw_single_face(holed)
        pixels = self.context.read_rgba()

        def lit(x, y):  # model x, y
            column, row = int((x + EXTENT) * SCALE), int((y + EXTENT) * SCALE)
            return pixels[4 * (row * SIZE + column)] == 255

        self.assertEqual([lit(x, y) for x, y in ((0, 0), (-4, 0), (4, 4), (0, -5), (7, 0), (-7, -7))],
                         [False, True, True, True, False, False])


class StartUpTest(unittest.TestCase):
    """init_opengl is process-wide: each sequence runs in an interpreter of its own."""

    def run_script(self, body):
        script = textwrap.dedent("""
            import offscreen_gl
            from brepcore import CSimpleDraw, CVector3D, init_opengl

            def draws():  # how many segments the target marker emits, or the error it raises
                def draw():
                    CSimpleDraw.draw_target_with_size(CVector3D(), 1)
                try:
                    if not offscreen_gl.context_is_current():
                        draw()
                        return "drawn without a context"
                    return len(offscreen_gl.feedback(draw))
                except RuntimeError:
                    return "RuntimeError"
            """) + textwrap.dedent(body)
        result = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env=dict(os.environ), timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        return result.stdout.decode().split()

    def test_helpers_raise_until_init_opengl_finds_a_current_context(self):
        out = self.run_script("""
            from brepcore import CComponentDefinition, CSimpleDraw as D
            component = CComponentDefinition.Load("d", "", "", [], {}, False)
            calls = [lambda: D.draw_face_by_same_material([], None), lambda: D.draw_edges(component),
                     lambda: D.draw_guide_lines(component, 1.0),
                     lambda: D.draw_single_guide_line(CVector3D(), CVector3D(1, 0, 0), 1.0),
                     lambda: D.draw_inst(None, component), lambda: D.draw_target_with_size(CVector3D(), 1.0),
                     lambda: D.draw_diamond_with_size(CVector3D(), 1.0)]
            refused = 0
            for call in calls:
                try:
                    call()
                except RuntimeError:
                    refused += 1
            print(refused, init_opengl(), refused == len(calls))
            context = offscreen_gl.OffscreenContext()
            print(draws())             # current, but init_opengl has not seen it
            print(init_opengl(), draws())
            context.close()
            print(draws())             # no context current any more
            print(init_opengl(), draws())
            with offscreen_gl.OffscreenContext():
                print(draws())         # current again, but init_opengl last found none
            """)
        self.assertEqual(out, ["7", "True", "True", "RuntimeError", "True", "3", "RuntimeError", "True",
                               "RuntimeError", "RuntimeError"])


class ExampleTest(unittest.TestCase):
    def test_draw_box_writes_a_png(self):
        example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "draw_box.py")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "box.png")
            run = subprocess.run([sys.executable, example, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 universal_newlines=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(path, "rb") as picture:
                head = picture.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(head[12:16], b"IHDR")
        self.assertEqual(struct.unpack(">II", head[16:24]), (480, 360))


if __name__ == "__main__":
    unittest.main()
