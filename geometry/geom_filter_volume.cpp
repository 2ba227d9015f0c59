/*
 * Tests points, segments and boxes against the five bounding planes, each test stopping at the
 * first plane that rejects.
 */
#include "geometry/geom_filter_volume.h"

bool CGeomFilterVolume::TestPoint(const CVector3D& p) const {
  for (const CPlane& plane : planes_)
    if (!(plane.ProjPoint(p) >= 0)) return false;
  return true;
}

bool CGeomFilterVolume::TestEdge(const CVector3D& p0, const CVector3D& p1) const {
  CVector3D a = p0, b = p1;
  for (const CPlane& plane : planes_)
    if (plane.ClipEdge(a, b) == -1) return false;
  return true;
}

bool CGeomFilterVolume::TestBoundingBox(const CBoundingBox& box) const {
  for (const CPlane& plane : planes_)
    if (plane.TestBoundingBox(box) == 2) return false;
  return true;
}

int CGeomFilterVolume::TestBoundingBox_2(const CBoundingBox& box) const {
  bool inside = true;
  for (const CPlane& plane : planes_) {
    const int side = plane.TestBoundingBox(box);
    if (side == 2) return 0;
    // A touching or crossing plane (3) rules out the answer 1.
    inside = inside && side == 1;
  }
  return inside ? 1 : 2;
}

void CGeomFilterVolume::Transform(const CMatrix& m) {
  for (CPlane& plane : planes_) plane = m.TransformPlaneNormalize(plane);
}
