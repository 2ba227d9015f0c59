"""Draws a model through the render caches into an offscreen OpenGL context
and writes the picture to a PNG file.

    cmake --build build --target draw_cached       # writes build/examples/cached.png
    PYTHONPATH=build/python python3.8 examples/draw_cached.py [picture.png]

The box of draw_box.py, its sides in an opaque paint and its lid in glass, is
cached with its edges in one CVBOCache. A small flag shape lives in a
component definition with a cache of its own and is placed twice, once
mirrored; CFilteredInstance finds both placements in the view volume and
draws them through the definition's cache with their own transform and
material. The host's passes run in order: faces with the default material,
opaque materials, edges (unlit), then transparent materials blended with
depth writes off.
"""
import ctypes
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import offscreen_gl  # noqa: E402
from offscreen_gl import gl  # noqa: E402
from brepcore import (CBaseMaterial, CComponentDefinition, CComponentInstance, CEdge, CEdgeGroup, CEdgeUse,  # noqa: E402
                      CFace, CFaceGroup, CFilteredInstance, CGeomFilterVolume, CLoop, CMaterial, CMaterialGroup,
                      CMatrix, CModel, CPlane, CVBOCache, CVector3D, CVertex, init_opengl)
import draw_box  # noqa: E402
from draw_box import build_box, write_png  # noqa: E402

WIDTH, HEIGHT = draw_box.WIDTH, draw_box.HEIGHT
GL_DEPTH_WRITEMASK_OFF = 0


def colour_material(name, rgb, opacity=None):
    material = CMaterial.Load(name, CVector3D(*rgb), opacity is not None, 1.0 if opacity is None else opacity, None)
    render = CBaseMaterial()
    render.type, render.m = 1, material
    return material, render


def build_flag(model):
    """A definition holding one L-shaped face standing in the x-z plane, and its edges."""
    outline = [(0, 0), (0.5, 0), (0.5, 0.25), (0.2, 0.25), (0.2, 0.8), (0, 0.8)]
    corners = [CVertex.Load(CVector3D(x, 0, z)) for x, z in outline]
    edges = [CEdge.Load(False, corners[i], corners[(i + 1) % len(corners)], False, False)
             for i in range(len(corners))]
    loop = CLoop.Load(True, True, [CEdgeUse.Load(e, False) for e in edges])
    face = CFace.Load(False, CPlane(0, -1, 0, 0), [loop], None, None)
    definition = CComponentDefinition.Load("flag", "", "", [face, *edges], {}, False)
    model.addDefinition(definition)
    return definition, face, edges


def place(component, definition, dx, dy, mirror=False):
    transform = CMatrix()
    transform.SetRow(3, CVector3D(dx, dy, 0))
    if mirror:
        transform.set(0, 0, -1.0)  # mirrored in x
    transform.TestMatrix()
    component.AddEntity(CComponentInstance.Load(False, "flag", transform, None, definition, False, False))


def view_volume(extent):
    """Everything within extent of the origin, planes facing inwards."""
    return CGeomFilterVolume(CPlane(1, 0, 0, extent), CPlane(-1, 0, 0, extent), CPlane(0, 1, 0, extent),
                             CPlane(0, -1, 0, extent), CPlane(0, 0, -1, extent))


def set_view():
    draw_box.set_view(1.6)
    gl.glEnable(offscreen_gl.GL_NORMALIZE)
    for state in (offscreen_gl.GL_VERTEX_ARRAY, offscreen_gl.GL_NORMAL_ARRAY, offscreen_gl.GL_TEXTURE_COORD_ARRAY):
        gl.glEnableClientState(state)


def draw(box_cache, instances):
    set_view()
    # Faces lit by their materials (Bind sets the lighting material), pushed
    # back a little so that edges win the depth test.
    gl.glEnable(offscreen_gl.GL_LIGHTING)
    gl.glEnable(offscreen_gl.GL_LIGHT0)
    gl.glEnable(offscreen_gl.GL_POLYGON_OFFSET_FILL)
    gl.glPolygonOffset(1, 1)
    CBaseMaterial().Bind()  # the host's default material for pass 0
    for number in (0, 1):
        box_cache.Draw(number)
        instances.DrawPass(number)
    gl.glDisable(offscreen_gl.GL_LIGHTING)
    gl.glDisable(offscreen_gl.GL_POLYGON_OFFSET_FILL)
    gl.glLineWidth(2)
    gl.glColor3d(0.1, 0.1, 0.1)
    box_cache.Draw(2)
    instances.DrawPass(2)  # black edges, green for the selected placement
    # Transparent faces last, blended over what is there, not hiding each other.
    gl.glEnable(offscreen_gl.GL_LIGHTING)
    gl.glEnable(offscreen_gl.GL_BLEND)
    gl.glBlendFunc(offscreen_gl.GL_SRC_ALPHA, offscreen_gl.GL_ONE_MINUS_SRC_ALPHA)
    gl.glDepthMask(GL_DEPTH_WRITEMASK_OFF)
    box_cache.Draw(3)
    instances.DrawPass(3)
    gl.glDepthMask(1)
    gl.glDisable(offscreen_gl.GL_BLEND)
    gl.glDisable(offscreen_gl.GL_LIGHTING)


def render():
    """The picture as RGBA bytes, bottom row first."""
    model = CModel()
    model.Activate()
    model.EnableUndo()
    top = build_box(model)
    definition, flag_face, flag_edges = build_flag(model)
    undo = model.UndoManager()
    undo.StartOperation("flags")
    place(top, definition, 1.3, 0.2)
    place(top, definition, -0.3, 0.2, mirror=True)
    undo.CommitOperation()

    paint, paint_render = colour_material("paint", (0.85, 0.55, 0.25))
    glass, glass_render = colour_material("glass", (0.2, 0.45, 0.95), opacity=0.45)
    flag_paint, flag_render = colour_material("flag", (0.2, 0.7, 0.3))
    for material in (paint, glass, flag_paint):
        model.addMaterial(material)
    box_faces = [e for e in top.EnumEntities() if isinstance(e, CFace)]
    lid = max(box_faces, key=lambda f: f.GetPlane().z)  # the side facing +z
    box_edges = [e for e in top.EnumEntities() if isinstance(e, CEdge)]

    with offscreen_gl.OffscreenContext(WIDTH, HEIGHT) as context:
        init_opengl()  # once the context is current
        box_cache, flag_cache = CVBOCache(), CVBOCache()
        box_cache.Build([CMaterialGroup([CFaceGroup([f for f in box_faces if f is not lid], CMatrix())], paint_render),
                         CMaterialGroup([CFaceGroup([lid], CMatrix())], glass_render)],
                        [CEdgeGroup(box_edges, CMatrix())])
        flag_cache.Build([CMaterialGroup([CFaceGroup([flag_face], CMatrix())], None)],
                         [CEdgeGroup(flag_edges, CMatrix())])
        instances = CFilteredInstance()
        instances.DoFilter(top, view_volume(10))
        for record in instances.EnumInstances():
            record.model_cache, record.material = flag_cache, flag_render
        instances.EnumInstances()[0].is_selected = True
        draw(box_cache, instances)
        rgba = context.read_rgba()
        box_cache.Clear()  # the buffers go while their context is current
        flag_cache.Clear()
    model.Release()
    model.Deactivate()
    return rgba


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "cached.png"
    write_png(path, render(), WIDTH, HEIGHT)
    print("wrote", path)


if __name__ == "__main__":
    main()
