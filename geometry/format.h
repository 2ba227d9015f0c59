#pragma once

#include <string>

#include "geometry/geometry.h"

// Readable text forms of the value types ("CVector3D(1, 2, 3)"), with every
// number in its shortest round-trip spelling; used in diagnostics and by the
// binding's __repr__.
std::string FormatNumber(double v);
std::string ToString(const CVector2D& v);
std::string ToString(const CVector3D& v);
std::string ToString(const CPlane& p);
std::string ToString(const CBoundingBox& b);
std::string ToString(const CMatrix33& m);
std::string ToString(const CMatrix& m);
std::string ToString(const CStraightLine& l);
std::string ToString(const CCircle3d& c);
std::string ToString(const CArc3d& a);
