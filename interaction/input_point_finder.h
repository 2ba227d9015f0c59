#pragma once

#include <optional>
#include <vector>

#include "geometry/geometry.h"
#include "interaction/pick_helper.h"

// Snaps the point under the cursor to what a small pick finds there, in a
// fixed order of preference: end points and midpoints of edges, the model
// origin, crossings of inference lines, the model axes and the axes through
// reference points, points on edges and guide lines, the picked face, and
// last a plane through the reference point chosen by the camera direction.
// Position() is always a finite point.
class CInputPointFinder {
 public:
  enum SnapType {
    kOnAxis = 1,
    kEndPoint = 2,
    kIntersection = 3,
    kOnGuideLine = 4,
    kMidPoint = 5,
    kOnEdge = 6,
    kOnFace = 7,
    kOnRefPointAxis = 8,
    kOnRefAxis = 9,
    kAxisCrossing = 10,
    kOnFallbackPlane = 11,
    kReset = 100,
  };
  // Kinds of inference lines: 5, 6 and 8 in the list kept between calls;
  // 0, 1 and 2 only in the axis search.
  enum LineKind { kOriginAxis = 0, kRefAxis = 1, kRefPointAxis = 2, kEdgeLine = 5, kGuideLine = 6, kRefArgAxis = 8 };

  struct InferenceLine {
    CStraightLine line;
    double value;  // the edge's length for an edge line
    int kind;
    int index;     // the axis for axis lines
    EntityRef entity;
  };

  // The marker Draw shows for the last result.
  struct Marker {
    CVector3D point;
    float color[3];
    bool dashedLine;  // from refLinePoint to point
    CVector3D lineFrom;
    float lineColor[3];
  };

  explicit CInputPointFinder(IView* view) : pick_(view) {}

  // Always true. A call into the host that throws leaves the finder reset.
  bool Inference(int x, int y, IEntityFilter* filter, const std::optional<CVector3D>& ref);
  const CVector3D& Position() const { return snapPoint_; }
  void Reset();
  void AddRefPoint(const CVector3D& p) {
    CallGuard guard(busy_);
    refPoints_.push_back(p);
  }
  // The marker of the last result, or nothing for snap types without one.
  std::optional<Marker> GetMarker() const;

  int snap_type() const { return snapType_; }
  // Whether the last result names an entity (snap_to reads null once it is destroyed).
  bool HasSnapTo() const { return hasSnapTo_; }
  const EntityRef& snap_to() const { return snapTo_; }
  int snap_to_id() const { return snapToId_; }
  CPickHelper& pick_helper() { return pick_; }

 private:
  void ResetState();
  void Snap(int type, const CVector3D& p, CEntity* to = nullptr);
  bool SnapToPicked();
  bool SnapToCrossings();
  bool SnapToAxes(const std::optional<CVector3D>& ref);
  bool SnapToLine(const InferenceLine& line);
  bool SnapToGuideLine(const InferenceLine& line);
  bool SnapToLines();
  void SnapToFace();
  void SnapToFallbackPlane(const std::optional<CVector3D>& ref);
  // The point of a line nearest to the pick ray; none when they are parallel
  // or the result is not finite.
  std::optional<CVector3D> NearestToRay(const CStraightLine& line) const;
  // The crossing of two lines (the midpoint of their closest points, when
  // they come within the tolerance) inside the pick volume.
  std::optional<CVector3D> CrossingInVolume(const CStraightLine& a, const CStraightLine& b) const;

  CPickHelper pick_;
  bool busy_ = false;
  int snapType_ = 0;
  EntityRef snapTo_;
  bool hasSnapTo_ = false;
  int snapToId_ = 0;
  CVector3D snapPoint_;
  // The face of the last pick: its camera-facing plane and its own plane,
  // both in the active component's coordinates.
  EntityRef snapFace_;
  bool hasSnapFace_ = false;
  CPlane snapFacePlane_, snapFaceOwnPlane_;
  CVector3D refLinePoint_;
  std::vector<CVector3D> refPoints_;
  std::vector<InferenceLine> inferenceLines_;
};
