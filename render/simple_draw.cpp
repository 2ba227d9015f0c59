/*
 * Emits immediate-mode geometry for faces, edges, guide lines and point markers. The static
 * helpers share the local Vertex, Segment and Square wrappers. ForEachOfType filters a component's
 * entity list by type, and the lambdas then cast each entity to that type.
 */
#include "render/simple_draw.h"

#include <epoxy/gl.h>

#include "entities/edge.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "operations/mesh.h"

namespace {

void Vertex(const CVector3D& p) { glVertex3d(p.x, p.y, p.z); }

void Segment(const CVector3D& a, const CVector3D& b) {
  glBegin(GL_LINES);
  Vertex(a);
  Vertex(b);
  glEnd();
}

// The closed path a → b → c → d → a as one batch of four segments.
void Square(const CVector3D& a, const CVector3D& b, const CVector3D& c, const CVector3D& d) {
  glBegin(GL_LINES);
  // Repeating a at the end lets corner i + 1 close the path back to the start.
  const CVector3D* corners[] = {&a, &b, &c, &d, &a};
  for (int i = 0; i < 4; ++i) {
    Vertex(*corners[i]);
    Vertex(*corners[i + 1]);
  }
  glEnd();
}

template <class Visit>
void ForEachOfType(const CComponent& component, int type, Visit visit) {
  for (int i = 0; i < component.getNumEntities(); ++i) {
    const CEntity* e = component.getEntity(i);
    if (e && e->Type() == type) visit(*e);
  }
}

}  // namespace

void CSimpleDraw::draw_face_by_same_material(std::span<const CFace* const> faces, const CMaterial* /*material*/) {
  for (const CFace* face : faces) draw_single_face(*face);
}

void CSimpleDraw::draw_single_face(const CFace& face) {
  TriangleMesh mesh;
  triangulation::ComputeMesh(face, mesh);
  glBegin(GL_TRIANGLES);
  // The loop runs over the mesh's index list, three entries per triangle. The texture coordinate
  // and normal are set before glVertex because glVertex takes the current ones.
  for (int i = 0; i < 3 * mesh.GetNumTriangles(); ++i) {
    const int k = mesh.GetVertexIndex(i);
    const CVector3D& uv = mesh.GetFrontUV(k);
    const CVector3D& n = mesh.GetNormal(k);
    glTexCoord2d(uv.x, uv.y);
    glNormal3d(n.x, n.y, n.z);
    Vertex(mesh.GetVertex(k));
  }
  glEnd();
}

void CSimpleDraw::draw_edges(const CComponent& component) {
  glBegin(GL_LINES);
  // All edges go into one batch opened before the walk. A skipped edge emits no pair, so the
  // vertex count stays even.
  ForEachOfType(component, kTypeEdge, [](const CEntity& e) {
    const auto& edge = static_cast<const CEdge&>(e);
    if (edge.IsSmooth() || !edge.GetStartVertex() || !edge.GetEndVertex()) return;
    Vertex(edge.GetStartVertex()->Pos());
    Vertex(edge.GetEndVertex()->Pos());
  });
  glEnd();
}

void CSimpleDraw::draw_guide_lines(const CComponent& component, double size) {
  // The stipple state is set outside any glBegin and is disabled afterwards, whatever the caller's
  // earlier setting was.
  glLineStipple(1, 0x0707);
  glEnable(GL_LINE_STIPPLE);
  ForEachOfType(component, kTypeGuideLine, [size](const CEntity& e) {
    const auto& guide = static_cast<const CGuideLine&>(e);
    draw_single_guide_line(guide.orig, guide.dir, size);
  });
  glDisable(GL_LINE_STIPPLE);
}

void CSimpleDraw::draw_single_guide_line(const CVector3D& o, const CVector3D& d, double size) {
  Segment(o, o + d * size);
  Segment(o, o - d * size);
}

void CSimpleDraw::draw_inst(const CComponentInstance* /*instance*/, const CComponentDefinition& definition) {
  // Entities of the definition that are not faces are passed over.
  ForEachOfType(definition, kTypeFace, [](const CEntity& e) { draw_single_face(static_cast<const CFace&>(e)); });
}

void CSimpleDraw::draw_target_with_size(const CVector3D& p, double s) {
  Segment({p.x - s, p.y, p.z}, {p.x + s, p.y, p.z});
  Segment({p.x, p.y - s, p.z}, {p.x, p.y + s, p.z});
  Segment({p.x, p.y, p.z - s}, {p.x, p.y, p.z + s});
}

void CSimpleDraw::draw_diamond_with_size(const CVector3D& p, double s) {
  const double x = p.x, y = p.y, z = p.z;
  // Each square joins four of the six tips at distance s from p. Every tip lies in two squares,
  // and the three squares together give the twelve edges.
  Square({x - s, y, z}, {x, y - s, z}, {x + s, y, z}, {x, y + s, z});
  Square({x - s, y, z}, {x, y, z - s}, {x + s, y, z}, {x, y, z + s});
  Square({x, y - s, z}, {x, y, z - s}, {x, y + s, z}, {x, y, z + s});
}
