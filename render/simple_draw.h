#pragma once

// Immediate-mode drawing of faces, edges, guide lines, instances and point
// markers, for previews, highlights and markers.
//
// The helpers only emit geometry (glBegin/glEnd with vertices, normals and
// texture coordinates): colour, line width, lighting, material and matrices
// are the caller's. Only draw_guide_lines changes state: it sets the line
// stipple pattern and enables stippling for its lines. Every helper needs a
// current desktop OpenGL context found by init_opengl (DrawingContextCurrent).

#include <span>

#include "geometry/vector.h"

class CComponent;
class CComponentDefinition;
class CComponentInstance;
class CFace;
class CMaterial;

class CSimpleDraw {
 public:
  // Each face with draw_single_face, in order. The material is the caller's
  // to bind; it is not used here.
  static void draw_face_by_same_material(std::span<const CFace* const> faces, const CMaterial* material);
  // The face's triangles (its mesh, made for this call) as GL_TRIANGLES,
  // each vertex with its texture coordinates (u, v) and normal.
  static void draw_single_face(const CFace& face);
  // Every edge of the component's entity list that is not smooth (hidden and
  // soft ones included) as one GL_LINES batch. An edge that has lost a vertex
  // has no segment to draw and is passed over.
  static void draw_edges(const CComponent& component);
  // Every guide line of the component with draw_single_guide_line, stippled
  // (factor 1, pattern 0x0707).
  static void draw_guide_lines(const CComponent& component, double size);
  // Two GL_LINES batches: o to o + d·size, then o to o − d·size (d as given).
  static void draw_single_guide_line(const CVector3D& o, const CVector3D& d, double size);
  // Every face of the definition with draw_single_face; the instance's
  // placement is the caller's to apply.
  static void draw_inst(const CComponentInstance* instance, const CComponentDefinition& definition);
  // A three-axis cross of half-size s at p: three GL_LINES batches.
  static void draw_target_with_size(const CVector3D& p, double s);
  // The twelve edges of an octahedron of radius s around p: a square on its
  // corner in each coordinate plane through p, one GL_LINES batch each.
  static void draw_diamond_with_size(const CVector3D& p, double s);
};
