#pragma once

// Triangulation of planar polygons with holes and self-crossings: the one
// place that knows which triangulators run: a sweep of our own for simple
// contours, GLU's tessellator for the rest.

#include <span>
#include <vector>

#include "geometry/vector.h"

// Triangulates the region that the contours enclose under the odd winding
// rule (a point is inside when a ray from it crosses the contours an odd
// number of times). `points` holds every contour's points one after another;
// contourSizes[k] of them belong to contour k. The plane of projection is
// derived from the points, and the triangles turn the way the contours
// enclose the most area (counter-clockwise about a face normal for an outer
// loop that runs counter-clockwise and holes that run clockwise).
//
// Appends three point numbers per triangle to `triangles`. Numbers below
// points.size() name input points; where contours cross, the tessellator
// makes points of its own, appended to `added` and numbered points.size(),
// points.size() + 1, ... in the order of `added`.
//
// Returns false when it fails (out of memory, points that are not finite or
// beyond the tessellator's coordinate range); nothing is appended then.
bool TessellateOddWinding(std::span<const CVector3D> points, std::span<const int> contourSizes,
                          std::vector<int>& triangles, std::vector<CVector3D>& added);

// The same through the general tessellator alone, which also takes crossing
// and touching contours (quadratic for many holes or comb-like outlines):
// what TessellateOddWinding falls back to, for comparison.
bool TessellateOddWindingGeneral(std::span<const CVector3D> points, std::span<const int> contourSizes,
                                 std::vector<int>& triangles, std::vector<CVector3D>& added);
