#pragma once

// Triangulation of planar polygons with holes in O(n log n): a plane sweep
// splits the region into pieces monotone in the sweep direction, and each
// piece is triangulated in linear time.

#include <span>
#include <vector>

#include "geometry/vector.h"

// Triangulates the region that the contours enclose under the odd winding
// rule, for contours that are simple and disjoint: no contour crosses or
// touches itself or another one, no two points coincide, every contour has at
// least three points. The contours may run either way; which ones bound holes
// follows from their nesting. `points` and `contourSizes` are read as by
// TessellateOddWinding, and the triangles turn the same way (counter-clockwise
// about the normal for which the contours, as given, enclose positive area).
//
// Appends three input point numbers per triangle and returns true. Returns
// false, appending nothing, for input it does not handle (crossing or
// touching contours, coinciding points, degenerate contours or normals), or
// when its result fails its own checks: every triangle turns
// counter-clockwise with positive area, there are n + 2h - 2k of them for n
// points, h holes and k outer contours, and their areas add up to the
// region's within a relative 1e-9.
bool TriangulateSweep(std::span<const CVector3D> points, std::span<const int> contourSizes,
                      std::vector<int>& triangles);
