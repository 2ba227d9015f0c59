"""Draws a box with CSimpleDraw into an offscreen OpenGL context and writes
the picture to a PNG file.

    cmake --build build --target draw_box          # writes build/examples/box.png
    PYTHONPATH=build/python python3.8 examples/draw_box.py [picture.png]

A host draws into the context of its own window; without a screen this
script makes one with EGL (offscreen_gl, built beside the extension modules).
The box is built as a host builds geometry: corner vertices, shared edges and
one face per side, made by the entity factory inside an undo operation.
"""
import ctypes
import sys

import offscreen_gl
from offscreen_gl import gl
from brepcore import CEntityFactory, CFace, CModel, CSimpleDraw, CVector3D, init_opengl

WIDTH, HEIGHT = 480, 360

# Corner k of the unit cube sits at (k & 1, k >> 1 & 1, k >> 2 & 1); each side
# lists its corners counter-clockwise seen from outside, so its normal points out.
SIDES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]


def build_box(model):
    undo = model.UndoManager()
    undo.StartOperation("box")
    factory = CEntityFactory(model)
    corners = [factory.NewVertex(CVector3D(k & 1, k >> 1 & 1, k >> 2 & 1)) for k in range(8)]
    edges = {}
    for ring in SIDES:
        loop = factory.NewLoop()
        for start, end in zip(ring, ring[1:] + ring[:1]):
            key = (min(start, end), max(start, end))
            if key not in edges:
                edges[key] = factory.NewEdge(corners[key[0]], corners[key[1]], False)
            loop.AddEdgeUseToTail(factory.NewEdgeUse(edges[key], start > end))
        face = factory.NewFace()
        face.AddLoop(loop)
        face.UpdatePlane()
    top = model.GetTopComponent()
    top.BatchAdd(factory)
    undo.CommitOperation()
    return top


def faces_of(component):
    return [e for e in component.EnumEntities() if isinstance(e, CFace)]


def set_view(extent):
    """Clears the picture and looks down at the unit cube from the front right,
    extent model units from the centre to the top and bottom edges."""
    gl.glClearColor(0.93, 0.95, 0.98, 1)
    gl.glClear(offscreen_gl.GL_COLOR_BUFFER_BIT | offscreen_gl.GL_DEPTH_BUFFER_BIT)
    gl.glMatrixMode(offscreen_gl.GL_PROJECTION)
    gl.glLoadIdentity()
    gl.glOrtho(-extent * WIDTH / HEIGHT, extent * WIDTH / HEIGHT, -extent, extent, -10, 10)
    gl.glMatrixMode(offscreen_gl.GL_MODELVIEW)
    gl.glLoadIdentity()
    # A light from over the viewer's left shoulder, placed in eye space.
    gl.glLightfv(offscreen_gl.GL_LIGHT0, offscreen_gl.GL_POSITION, (ctypes.c_float * 4)(-1, 1.5, 2, 0))
    gl.glRotated(-60, 1, 0, 0)  # look down at the box from the front right
    gl.glRotated(-35, 0, 0, 1)
    gl.glTranslated(-0.5, -0.5, -0.5)
    gl.glEnable(offscreen_gl.GL_DEPTH_TEST)


def draw(component):
    set_view(1.2)

    # Faces lit in the material colour, pushed back a little so that their
    # edges win the depth test.
    gl.glEnable(offscreen_gl.GL_LIGHTING)
    gl.glEnable(offscreen_gl.GL_LIGHT0)
    gl.glEnable(offscreen_gl.GL_COLOR_MATERIAL)
    gl.glEnable(offscreen_gl.GL_POLYGON_OFFSET_FILL)
    gl.glPolygonOffset(1, 1)
    gl.glColor3d(0.85, 0.55, 0.25)
    CSimpleDraw.draw_face_by_same_material(faces_of(component), None)
    gl.glDisable(offscreen_gl.GL_POLYGON_OFFSET_FILL)
    gl.glDisable(offscreen_gl.GL_LIGHTING)

    gl.glLineWidth(2)
    gl.glColor3d(0.1, 0.1, 0.1)
    CSimpleDraw.draw_edges(component)
    # A marker on the top corner nearest the viewer, over everything.
    gl.glDisable(offscreen_gl.GL_DEPTH_TEST)
    gl.glColor3d(0.8, 0.1, 0.1)
    CSimpleDraw.draw_diamond_with_size(CVector3D(1, 0, 1), 0.08)


def write_png(path, rgba, width, height):
    """Writes RGBA rows, bottom row first (as glReadPixels gives them), with libpng."""
    png = ctypes.CDLL("libpng16.so.16")

    class Image(ctypes.Structure):  # png_image of libpng's simplified API
        _fields_ = [("opaque", ctypes.c_void_p), ("version", ctypes.c_uint32), ("width", ctypes.c_uint32),
                    ("height", ctypes.c_uint32), ("format", ctypes.c_uint32), ("flags", ctypes.c_uint32),
                    ("colormap_entries", ctypes.c_uint32), ("warning_or_error", ctypes.c_uint32),
                    ("message", ctypes.c_char * 64)]

    png.png_image_write_to_file.argtypes = [ctypes.POINTER(Image), ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p,
                                            ctypes.c_int32, ctypes.c_void_p]
    image = Image(version=1, width=width, height=height, format=3)  # PNG_IMAGE_VERSION, PNG_FORMAT_RGBA
    # A negative row stride tells libpng the bottom row comes first.
    if not png.png_image_write_to_file(ctypes.byref(image), path.encode(), 0, rgba, -width * 4, None):
        raise RuntimeError("libpng: " + image.message.decode())


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "box.png"
    model = CModel()
    model.Activate()
    model.EnableUndo()
    top = build_box(model)
    with offscreen_gl.OffscreenContext(WIDTH, HEIGHT) as context:
        init_opengl()  # once the context is current
        draw(top)
        write_png(path, context.read_rgba(), WIDTH, HEIGHT)
    model.Release()
    model.Deactivate()
    print("wrote", path)


if __name__ == "__main__":
    main()
