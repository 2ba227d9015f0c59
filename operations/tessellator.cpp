#include "operations/tessellator.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "operations/sweep_triangulator.h"

namespace {

// The GLU tessellator refuses coordinates beyond this (GLU_TESS_MAX_COORD).
constexpr double kMaxCoord = 1e150;

// What the callbacks fill. Vertex data pointers carry point number + 1, so
// that no point is the null pointer the tessellator reads as "no data".
struct Output {
  size_t inputCount = 0;
  std::vector<int>* triangles = nullptr;
  std::vector<CVector3D>* added = nullptr;
  bool failed = false;
};

void* Tag(size_t number) { return reinterpret_cast<void*>(static_cast<uintptr_t>(number + 1)); }
int Number(void* tag) { return static_cast<int>(reinterpret_cast<uintptr_t>(tag) - 1); }

// The callbacks run inside C code: no exception may leave them.
void GLAPIENTRY OnVertex(void* vertex, void* data) noexcept {
  auto* out = static_cast<Output*>(data);
  if (out->failed) return;
  try {
    out->triangles->push_back(Number(vertex));
  } catch (...) {
    out->failed = true;
  }
}

void GLAPIENTRY OnCombine(GLdouble coords[3], void* /*vertices*/[4], GLfloat /*weights*/[4], void** result,
                          void* data) noexcept {
  auto* out = static_cast<Output*>(data);
  *result = Tag(out->inputCount + out->added->size());
  if (out->failed) return;
  try {
    out->added->emplace_back(coords[0], coords[1], coords[2]);
  } catch (...) {
    out->failed = true;
  }
}

void GLAPIENTRY OnError(GLenum /*error*/, void* data) noexcept { static_cast<Output*>(data)->failed = true; }

// With an edge-flag callback the tessellator emits separate triangles only
// (no fans or strips); the flags themselves are not needed.
void GLAPIENTRY OnEdgeFlag(GLboolean /*flag*/, void* /*data*/) noexcept {}

using Callback = void(GLAPIENTRY*)();

struct TessDeleter {
  void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

bool Representable(const CVector3D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.x) <= kMaxCoord &&
         std::fabs(p.y) <= kMaxCoord && std::fabs(p.z) <= kMaxCoord;
}

}  // namespace

bool TessellateOddWinding(std::span<const CVector3D> points, std::span<const int> contourSizes,
                          std::vector<int>& triangles, std::vector<CVector3D>& added) {
  for (const CVector3D& p : points)
    if (!Representable(p)) return false;
  // Simple, disjoint contours go through the sweep, in O(n log n); GLU takes
  // what the sweep refuses (crossing or touching contours, coinciding
  // points), making points of its own where contours cross.
  if (TriangulateSweep(points, contourSizes, triangles)) return true;
  return TessellateOddWindingGeneral(points, contourSizes, triangles, added);
}

bool TessellateOddWindingGeneral(std::span<const CVector3D> points, std::span<const int> contourSizes,
                                 std::vector<int>& triangles, std::vector<CVector3D>& added) {
  for (const CVector3D& p : points)
    if (!Representable(p)) return false;
  std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
  if (!tess) return false;

  const size_t trianglesBefore = triangles.size(), addedBefore = added.size();
  Output out{points.size(), &triangles, &added};
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess.get(), 0, 0, 0);  // derived from the points
  gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
  gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
  gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));

  gluTessBeginPolygon(tess.get(), &out);
  size_t next = 0;
  for (int size : contourSizes) {
    gluTessBeginContour(tess.get());
    for (int k = 0; k < size && next < points.size(); ++k, ++next) {
      GLdouble coords[3] = {points[next].x, points[next].y, points[next].z};
      gluTessVertex(tess.get(), coords, Tag(next));  // the coordinates are copied
    }
    gluTessEndContour(tess.get());
  }
  gluTessEndPolygon(tess.get());

  // Whole triangles only, whatever went wrong on the way.
  if (out.failed || (triangles.size() - trianglesBefore) % 3 != 0) {
    triangles.resize(trianglesBefore);
    added.resize(addedBefore);
    return false;
  }
  return true;
}
