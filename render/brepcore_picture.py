"""Renders a model file to a PNG picture without a screen.

    python3.8 -m brepcore_picture model.arc out.png [--size WxH] [--view DX,DY,DZ]

`write_picture(model, path, size, view)` does the same for a model already
loaded. The model is loaded with model_archive into a fresh brepcore.CModel and drawn
with CSimpleDraw into an offscreen OpenGL context (offscreen_gl: EGL without
a surface, Mesa's software rasterizer): lit faces in their material colours,
every edge that is not smooth as a dark line, instances placed by their
transforms. The camera is orthographic, looks along --view (from the viewer
towards the model; default from the front right, above) with +Z up, and
frames the whole model. Loading a large file reports its progress on stderr.
"""
import argparse
import ctypes
import math
import os
import pickle
import struct
import sys
import zlib

DEFAULT_SIZE = (640, 480)
DEFAULT_VIEW = (-1.0, 1.6, -1.1)
BACKGROUND = (0.93, 0.95, 0.98)
FACE_COLOUR = (0.82, 0.84, 0.88)  # faces without a material
EDGE_COLOUR = (0.1, 0.1, 0.1)
PROGRESS_FROM_BYTES = 1 << 20     # files from this size on report their progress
MAX_NESTING = 32                  # instances inside instances deeper than this are not drawn


class UsageError(Exception):
    """A command-line value that cannot be used."""


def parse_size(text):
    parts = text.lower().split("x")
    if len(parts) != 2 or not all(p.isdigit() for p in parts):
        raise argparse.ArgumentTypeError("size must be WIDTHxHEIGHT, e.g. 640x480: %r" % text)
    width, height = int(parts[0]), int(parts[1])
    if not (1 <= width <= 8192 and 1 <= height <= 8192):
        raise argparse.ArgumentTypeError("width and height must be between 1 and 8192: %r" % text)
    return width, height


def parse_view(text):
    try:
        d = tuple(float(p) for p in text.split(","))
    except ValueError:
        d = ()
    if len(d) != 3 or not all(math.isfinite(c) for c in d):
        raise argparse.ArgumentTypeError("view must be three numbers DX,DY,DZ: %r" % text)
    if math.sqrt(sum(c * c for c in d)) < 1e-9:
        raise argparse.ArgumentTypeError("the view direction must not be zero: %r" % text)
    return d


def parser():
    p = argparse.ArgumentParser(
        prog="python3.8 -m brepcore_picture",
        description="Renders a model file to a PNG picture (no screen needed).")
    p.add_argument("model", help="the model file to draw")
    p.add_argument("picture", help="the PNG file to write")
    p.add_argument("--size", type=parse_size, default=DEFAULT_SIZE, metavar="WxH",
                   help="picture size in pixels (default %dx%d)" % DEFAULT_SIZE)
    p.add_argument("--view", type=parse_view, default=DEFAULT_VIEW, metavar="DX,DY,DZ",
                   help="direction the camera looks along (default %g,%g,%g)" % DEFAULT_VIEW)
    return p


# ---- PNG --------------------------------------------------------------------

def png_bytes(rgba, width, height):
    """An RGB PNG of RGBA pixels given bottom row first (as glReadPixels reads them)."""
    stride = width * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = rgba[y * stride:(y + 1) * stride]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[0::4], row[1::4], row[2::4]
        rows.append(b"\0" + bytes(rgb))  # filter type 0 per row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8 bits, RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6))
            + chunk(b"IEND", b""))


# ---- loading ----------------------------------------------------------------

class Progress:
    """Prints "loading NAME: P%" on stderr as the load advances, on one line."""

    def __init__(self, name, stream=None):
        self.name, self.stream, self.shown = name, stream or sys.stderr, -1

    def __call__(self, done, total):
        percent = 100 * done // total if total else 100
        if percent != self.shown:
            self.shown = percent
            self.stream.write("\rloading %s: %3d%%" % (self.name, percent))
            self.stream.flush()

    def close(self):
        if self.shown >= 0:
            self.stream.write("\n")
            self.stream.flush()


def load(path):
    """The model in the file, in a new brepcore.CModel."""
    import brepcore
    import model_archive

    model = brepcore.CModel()
    progress = Progress(os.path.basename(path)) if os.path.getsize(path) >= PROGRESS_FROM_BYTES else None
    try:
        if progress is None:
            loaded = model_archive.load_kelvo_model(model, path)
        else:
            loaded = model_archive.load_kelvo_model(model, path, progress=progress)
    finally:
        if progress is not None:
            progress.close()
    if loaded is None:
        raise UsageError("no such model file: %s" % path)
    return model


# ---- drawing ----------------------------------------------------------------

def normalised(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def camera(view):
    """Right, up and backwards axes of a camera looking along view with +Z up
    (+Y up when looking straight up or down)."""
    forward = normalised(view)
    up = (0.0, 0.0, 1.0) if abs(forward[2]) < 0.999 else (0.0, 1.0, 0.0)
    right = normalised(cross(forward, up))
    up = cross(right, forward)
    return right, up, tuple(-c for c in forward)


def box_corners(box):
    if box.min_x > box.max_x or box.min_y > box.max_y or box.min_z > box.max_z:
        return [(-1.0, -1.0, -1.0), (1.0, 1.0, 1.0)]  # an empty model: a view around the origin
    return [(x, y, z) for x in (box.min_x, box.max_x) for y in (box.min_y, box.max_y)
            for z in (box.min_z, box.max_z)]


def colour_of(material, default):
    if material is None:
        return default
    c = material.color
    return (c.x, c.y, c.z)


def matrix_values(m):
    """A placement p' = scale * (R p + T) as OpenGL's column-major 4x4 matrix
    (the placement keeps R row by row in rows 0 to 2 and T in row 3)."""
    if m.is_identity:
        return (ctypes.c_double * 16)(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    s = m.scale
    values = []
    for column in range(3):
        values += [s * m.get(row, column) for row in range(3)] + [0.0]
    values += [s * m.get(3, k) for k in range(3)] + [1.0]
    return (ctypes.c_double * 16)(*values)


def draw_component(component, default_colour, depth, gl, brepcore):
    faces_by_material = {}
    instances = []
    for e in component.EnumEntities():
        kind = type(e)
        if kind is brepcore.CFace:
            if not e.IsHide():
                faces_by_material.setdefault(e.GetMaterial(), []).append(e)
        elif kind is brepcore.CComponentInstance:
            if not e.IsHide() and e.GetDefinition() is not None:
                instances.append(e)
    for material, faces in faces_by_material.items():
        gl.glColor3d(*colour_of(material, default_colour))
        brepcore.CSimpleDraw.draw_face_by_same_material(faces, material)
    gl.glDisable(GL_LIGHTING)
    gl.glColor3d(*EDGE_COLOUR)
    brepcore.CSimpleDraw.draw_edges(component)
    gl.glEnable(GL_LIGHTING)
    if depth >= MAX_NESTING:
        return
    for inst in instances:
        gl.glPushMatrix()
        gl.glMultMatrixd(matrix_values(inst.GetTransform()))
        draw_component(inst.GetDefinition(), colour_of(inst.GetMaterial(), default_colour), depth + 1, gl, brepcore)
        gl.glPopMatrix()


GL_LIGHTING = 0x0B50
GL_LIGHT1 = 0x4001
GL_LIGHT_MODEL_TWO_SIDE = 0x0B52
GL_FRONT_AND_BACK = 0x0408


def render(model, width, height, view):
    """The model drawn into a width x height picture: RGBA bytes, bottom row first."""
    import brepcore
    import offscreen_gl
    from offscreen_gl import gl

    top = model.GetTopComponent()
    top.ComputeBoundingBox()
    corners = box_corners(top.GetBoundingBox())
    right, up, back = camera(view)
    xs = [dot(p, right) for p in corners]
    ys = [dot(p, up) for p in corners]
    zs = [dot(p, back) for p in corners]
    centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
    half_w, half_h = (max(xs) - min(xs)) / 2, (max(ys) - min(ys)) / 2
    half_w, half_h = max(half_w, half_h * width / height, 1e-6), max(half_h, half_w * height / width, 1e-6)
    margin = 1.08
    depth = max(max(zs) - min(zs), 1e-6)

    with offscreen_gl.OffscreenContext(width, height) as context:
        brepcore.init_opengl()
        gl.glClearColor(*BACKGROUND, 1)
        gl.glClear(offscreen_gl.GL_COLOR_BUFFER_BIT | offscreen_gl.GL_DEPTH_BUFFER_BIT)
        gl.glMatrixMode(offscreen_gl.GL_PROJECTION)
        gl.glLoadIdentity()
        gl.glOrtho(centre[0] - half_w * margin, centre[0] + half_w * margin,
                   centre[1] - half_h * margin, centre[1] + half_h * margin,
                   -max(zs) - depth, -min(zs) + depth)
        gl.glMatrixMode(offscreen_gl.GL_MODELVIEW)
        gl.glLoadIdentity()
        # A light from over the viewer's left shoulder and a weaker one from
        # the right, placed in eye space, so that no side of a box is black.
        gl.glLightfv(offscreen_gl.GL_LIGHT0, offscreen_gl.GL_POSITION, (ctypes.c_float * 4)(-1, 1.5, 2, 0))
        gl.glLightfv(GL_LIGHT1, offscreen_gl.GL_POSITION, (ctypes.c_float * 4)(1.5, -0.5, 1, 0))
        gl.glLightfv(GL_LIGHT1, offscreen_gl.GL_DIFFUSE, (ctypes.c_float * 4)(0.45, 0.45, 0.45, 1))
        # World to eye: the rows of the rotation are the camera's axes.
        gl.glMultMatrixd((ctypes.c_double * 16)(right[0], up[0], back[0], 0, right[1], up[1], back[1], 0,
                                                right[2], up[2], back[2], 0, 0, 0, 0, 1))
        gl.glEnable(offscreen_gl.GL_DEPTH_TEST)
        gl.glEnable(offscreen_gl.GL_LIGHT0)
        gl.glEnable(GL_LIGHT1)
        gl.glEnable(offscreen_gl.GL_COLOR_MATERIAL)
        gl.glEnable(offscreen_gl.GL_NORMALIZE)  # placements may scale
        gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1)
        # Faces pushed back a little so that their edges win the depth test.
        gl.glEnable(offscreen_gl.GL_POLYGON_OFFSET_FILL)
        gl.glPolygonOffset(1, 1)
        gl.glLineWidth(1.5)
        gl.glEnable(GL_LIGHTING)
        draw_component(top, FACE_COLOUR, 0, gl, brepcore)
        return context.read_rgba()


def write_picture(model, path, size=DEFAULT_SIZE, view=DEFAULT_VIEW):
    """Draws a loaded model (a brepcore.CModel) into a PNG file of size
    (width, height) pixels, looking along view."""
    width, height = size
    rgba = render(model, width, height, view)
    with open(path, "wb") as out:
        out.write(png_bytes(rgba, width, height))


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    # A view such as -1,1.6,-1.1 starts with a minus sign: keep it with its option.
    for i in range(len(argv) - 1):
        if argv[i] == "--view" and argv[i + 1].startswith("-"):
            argv[i:i + 2] = ["--view=" + argv[i + 1]]
            break
    args = parser().parse_args(argv)
    try:
        if not os.path.isfile(args.model):
            raise UsageError("no such model file: %s" % args.model)
        write_picture(load(args.model), args.picture, args.size, args.view)
    except UsageError as e:
        parser().error(str(e))
    except pickle.UnpicklingError as e:
        sys.stderr.write("brepcore_picture: not a model file: %s\n" % e)
        return 1
    except (OSError, ValueError, TypeError, RuntimeError, EOFError) as e:
        sys.stderr.write("brepcore_picture: %s: %s\n" % (type(e).__name__, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
