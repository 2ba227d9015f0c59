"""An OpenGL context without a screen, for tests and examples.

brepcore draws into whatever context its host made current and never makes
one itself. Scripts that have no window use this module instead: EGL on
Mesa's surfaceless platform gives a desktop OpenGL (compatibility profile)
context, made current with no surface; `OffscreenContext` renders into a
framebuffer object of the requested size and reads it back. `gl` resolves
the few OpenGL entry points a script needs through eglGetProcAddress.

Mesa's software rasterizer (llvmpipe) is chosen unless the environment says
otherwise, so pictures are the same on every machine.
"""
import ctypes
import os
from typing import Any, Dict, List, Tuple

os.environ.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")

EGL_PLATFORM_SURFACELESS_MESA = 0x31DD
EGL_NONE = 0x3038
EGL_SURFACE_TYPE = 0x3033
EGL_PBUFFER_BIT = 0x0001
EGL_RENDERABLE_TYPE = 0x3040
EGL_OPENGL_BIT = 0x0008
EGL_OPENGL_API = 0x30A2

GL_TRIANGLES = 0x0004
GL_LINES = 0x0001
GL_FEEDBACK = 0x1C01
GL_RENDER = 0x1C00
GL_3D = 0x0601
GL_3D_COLOR_TEXTURE = 0x0603
GL_PASS_THROUGH_TOKEN = 0x0700
GL_POINT_TOKEN = 0x0701
GL_LINE_TOKEN = 0x0702
GL_POLYGON_TOKEN = 0x0703
GL_LINE_RESET_TOKEN = 0x0707
GL_PROJECTION = 0x1701
GL_MODELVIEW = 0x1700
GL_LINE_STIPPLE = 0x0B24
GL_LINE_STIPPLE_PATTERN = 0x0B25
GL_LINE_STIPPLE_REPEAT = 0x0B26
GL_CURRENT_NORMAL = 0x0B02
GL_CURRENT_TEXTURE_COORDS = 0x0B03
GL_COLOR_BUFFER_BIT = 0x4000
GL_DEPTH_BUFFER_BIT = 0x0100
GL_DEPTH_TEST = 0x0B71
GL_LIGHTING = 0x0B50
GL_LIGHT0 = 0x4000
GL_COLOR_MATERIAL = 0x0B57
GL_NORMALIZE = 0x0BA1
GL_POLYGON_OFFSET_FILL = 0x8037
GL_POSITION = 0x1203
GL_RGBA = 0x1908
GL_RGBA8 = 0x8058
GL_DEPTH_COMPONENT24 = 0x81A6
GL_UNSIGNED_BYTE = 0x1401
GL_FRAMEBUFFER = 0x8D40
GL_RENDERBUFFER = 0x8D41
GL_COLOR_ATTACHMENT0 = 0x8CE0
GL_DEPTH_ATTACHMENT = 0x8D00
GL_FRAMEBUFFER_COMPLETE = 0x8CD5
GL_VERSION = 0x1F02
GL_ARRAY_BUFFER = 0x8892
GL_ELEMENT_ARRAY_BUFFER = 0x8893
GL_BUFFER_SIZE = 0x8764
GL_BUFFER_USAGE = 0x8765
GL_STATIC_DRAW = 0x88E4
GL_VERTEX_ARRAY = 0x8074
GL_NORMAL_ARRAY = 0x8075
GL_TEXTURE_COORD_ARRAY = 0x8078
GL_FRONT_FACE = 0x0B46
GL_CW = 0x0900
GL_CCW = 0x0901
GL_CULL_FACE = 0x0B44
GL_CURRENT_COLOR = 0x0B00
GL_FRONT = 0x0404
GL_BACK = 0x0405
GL_AMBIENT = 0x1200
GL_DIFFUSE = 0x1201
GL_TEXTURE_2D = 0x0DE1
GL_TEXTURE_BINDING_2D = 0x8069
GL_TEXTURE_MATRIX = 0x0BA8
GL_MATRIX_MODE = 0x0BA0
GL_BLEND = 0x0BE2
GL_SRC_ALPHA = 0x0302
GL_ONE_MINUS_SRC_ALPHA = 0x0303

_egl = ctypes.CDLL("libEGL.so.1")
_egl.eglGetProcAddress.restype = ctypes.c_void_p
_egl.eglGetProcAddress.argtypes = [ctypes.c_char_p]
_egl.eglGetCurrentContext.restype = ctypes.c_void_p
_egl.eglInitialize.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
_egl.eglBindAPI.argtypes = [ctypes.c_uint]
_egl.eglChooseConfig.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_void_p),
                                 ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)]
_egl.eglCreateContext.restype = ctypes.c_void_p
_egl.eglCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32)]
_egl.eglMakeCurrent.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
_egl.eglDestroyContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_egl.eglTerminate.argtypes = [ctypes.c_void_p]

_d, _f, _i, _u, _p = ctypes.c_double, ctypes.c_float, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p
# name: (result, arguments)
_SIGNATURES: Dict[str, Tuple[Any, List[Any]]] = {
    "glGetString": (ctypes.c_char_p, [_u]),
    "glGetError": (_u, []),
    "glFeedbackBuffer": (None, [_i, _u, ctypes.POINTER(_f)]),
    "glRenderMode": (_i, [_u]),
    "glPassThrough": (None, [_f]),
    "glViewport": (None, [_i, _i, _i, _i]),
    "glMatrixMode": (None, [_u]),
    "glLoadIdentity": (None, []),
    "glOrtho": (None, [_d] * 6),
    "glRotated": (None, [_d] * 4),
    "glTranslated": (None, [_d] * 3),
    "glPushMatrix": (None, []),
    "glPopMatrix": (None, []),
    "glMultMatrixd": (None, [ctypes.POINTER(_d)]),
    "glLightModeli": (None, [_u, _i]),
    "glEnable": (None, [_u]),
    "glDisable": (None, [_u]),
    "glIsEnabled": (ctypes.c_ubyte, [_u]),
    "glGetIntegerv": (None, [_u, ctypes.POINTER(_i)]),
    "glGetDoublev": (None, [_u, ctypes.POINTER(_d)]),
    "glColor3d": (None, [_d] * 3),
    "glLineWidth": (None, [_f]),
    "glPolygonOffset": (None, [_f, _f]),
    "glLightfv": (None, [_u, _u, ctypes.POINTER(_f)]),
    "glClearColor": (None, [_f] * 4),
    "glClear": (None, [_u]),
    "glFinish": (None, []),
    "glReadPixels": (None, [_i, _i, _i, _i, _u, _u, _p]),
    "glGenFramebuffers": (None, [_i, ctypes.POINTER(_u)]),
    "glBindFramebuffer": (None, [_u, _u]),
    "glDeleteFramebuffers": (None, [_i, ctypes.POINTER(_u)]),
    "glGenRenderbuffers": (None, [_i, ctypes.POINTER(_u)]),
    "glBindRenderbuffer": (None, [_u, _u]),
    "glRenderbufferStorage": (None, [_u, _u, _i, _i]),
    "glDeleteRenderbuffers": (None, [_i, ctypes.POINTER(_u)]),
    "glFramebufferRenderbuffer": (None, [_u, _u, _u, _u]),
    "glCheckFramebufferStatus": (_u, [_u]),
    "glGetFloatv": (None, [_u, ctypes.POINTER(_f)]),
    "glGetMaterialfv": (None, [_u, _u, ctypes.POINTER(_f)]),
    "glColor4f": (None, [_f] * 4),
    "glFrontFace": (None, [_u]),
    "glBlendFunc": (None, [_u, _u]),
    "glDepthMask": (None, [ctypes.c_ubyte]),
    "glEnableClientState": (None, [_u]),
    "glDisableClientState": (None, [_u]),
    "glIsBuffer": (ctypes.c_ubyte, [_u]),
    "glBindBuffer": (None, [_u, _u]),
    "glGetBufferParameteriv": (None, [_u, _u, ctypes.POINTER(_i)]),
    "glGetBufferSubData": (None, [_u, ctypes.c_ssize_t, ctypes.c_ssize_t, _p]),
    "glGenTextures": (None, [_i, ctypes.POINTER(_u)]),
    "glDeleteTextures": (None, [_i, ctypes.POINTER(_u)]),
}


class _GL:
    """OpenGL entry points by name, resolved on first use."""

    def __getattr__(self, name):
        result, arguments = _SIGNATURES[name]
        address = _egl.eglGetProcAddress(name.encode())
        if not address:
            raise AttributeError("no OpenGL entry point " + name)
        function = ctypes.CFUNCTYPE(result, *arguments)(address)
        setattr(self, name, function)
        return function


gl = _GL()


def context_is_current():
    return bool(_egl.eglGetCurrentContext())


class OffscreenContext:
    """A desktop OpenGL context current on this thread, drawing into a
    width x height framebuffer object (RGBA colour and a depth buffer).
    Use it as a context manager, or call `close`."""

    def __init__(self, width=64, height=64):
        get_display = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p)(
            _egl.eglGetProcAddress(b"eglGetPlatformDisplayEXT"))
        self.display = get_display(EGL_PLATFORM_SURFACELESS_MESA, None, None)
        if not self.display or not _egl.eglInitialize(self.display, None, None):
            raise RuntimeError("EGL: no surfaceless display")
        if not _egl.eglBindAPI(EGL_OPENGL_API):
            raise RuntimeError("EGL: desktop OpenGL is not available")
        attributes = (ctypes.c_int32 * 5)(EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                          EGL_NONE)
        config, count = ctypes.c_void_p(), ctypes.c_int32()
        if not _egl.eglChooseConfig(self.display, attributes, ctypes.byref(config), 1, ctypes.byref(count)) \
                or count.value < 1:
            raise RuntimeError("EGL: no configuration for desktop OpenGL")
        self.context = _egl.eglCreateContext(self.display, config, None, None)
        if not self.context or not _egl.eglMakeCurrent(self.display, None, None, self.context):
            raise RuntimeError("EGL: cannot make a desktop OpenGL context current")
        self.width, self.height = width, height
        self._framebuffer, self._renderbuffers = ctypes.c_uint(), (ctypes.c_uint * 2)()
        gl.glGenFramebuffers(1, ctypes.byref(self._framebuffer))
        gl.glBindFramebuffer(GL_FRAMEBUFFER, self._framebuffer)
        gl.glGenRenderbuffers(2, self._renderbuffers)
        for renderbuffer, storage, attachment in ((self._renderbuffers[0], GL_RGBA8, GL_COLOR_ATTACHMENT0),
                                                  (self._renderbuffers[1], GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT)):
            gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer)
            gl.glRenderbufferStorage(GL_RENDERBUFFER, storage, width, height)
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer)
        if gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE:
            raise RuntimeError("framebuffer incomplete")
        gl.glViewport(0, 0, width, height)

    def read_rgba(self):
        """The framebuffer as bytes, RGBA, bottom row first."""
        gl.glFinish()
        pixels = ctypes.create_string_buffer(self.width * self.height * 4)
        gl.glReadPixels(0, 0, self.width, self.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels)
        return pixels.raw

    def close(self):
        if self.context:
            gl.glDeleteFramebuffers(1, ctypes.byref(self._framebuffer))
            gl.glDeleteRenderbuffers(2, self._renderbuffers)
            _egl.eglMakeCurrent(self.display, None, None, None)
            _egl.eglDestroyContext(self.display, self.context)
            _egl.eglTerminate(self.display)
            self.context = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def feedback(draw, size=4096, kind=GL_3D):
    """Runs draw() in feedback mode and returns what it emitted as a list of
    (token, vertices): token is "point", "line" or "polygon", each vertex a
    tuple of the values `kind` gives (window x, y, z for GL_3D). A pass-through
    marker m shows as ("pass", m)."""
    per_vertex = {GL_3D: 3, GL_3D_COLOR_TEXTURE: 11}[kind]
    buffer = (ctypes.c_float * size)()
    gl.glFeedbackBuffer(size, kind, buffer)
    gl.glRenderMode(GL_FEEDBACK)
    try:
        draw()
    finally:
        count = gl.glRenderMode(GL_RENDER)
    if count < 0:
        raise RuntimeError("feedback buffer overflow")
    values, out, i = list(buffer[:count]), [], 0

    def take(n):
        return [tuple(values[i + 1 + k * per_vertex:i + 1 + (k + 1) * per_vertex]) for k in range(n)]

    while i < count:
        token = int(values[i])
        if token == GL_PASS_THROUGH_TOKEN:
            out.append(("pass", values[i + 1]))
            i += 2
        elif token == GL_POINT_TOKEN:
            out.append(("point", take(1)))
            i += 1 + per_vertex
        elif token in (GL_LINE_TOKEN, GL_LINE_RESET_TOKEN):
            out.append(("line", take(2)))
            i += 1 + 2 * per_vertex
        elif token == GL_POLYGON_TOKEN:
            n = int(values[i + 1])
            i += 1
            out.append(("polygon", take(n)))
            i += 1 + n * per_vertex
        else:
            raise RuntimeError("unexpected feedback token %#x" % token)
    return out
