/*
 * A construction line entity kept as a point and a direction; GetStraightLine hands both to the
 * geometry layer as a CStraightLine.
 */
#pragma once

#include "entities/entity.h"
#include "geometry/straight_line.h"

// A construction line through orig along dir.
class CGuideLine : public CDrawingElement {
 public:
  CGuideLine() = default;
  CGuideLine(const CVector3D& o, const CVector3D& d) : orig(o), dir(d) {}
  static CGuideLine* Load(const CVector3D& o, const CVector3D& d) { return new CGuideLine(o, d); }

  int Type() const override { return kTypeGuideLine; }
  CStraightLine GetStraightLine() const { return {orig, dir}; }

  CVector3D orig;
  CVector3D dir;
};
