#pragma once

// The merge's working state and its phases, shared by the files that hold
// them: merge.cpp (the controller, candidates, intersections), merge_weld.cpp
// (welding, splitting, duplicates, curves), merge_faces.cpp (face finding)
// and merge_containment.cpp (faces inside faces).

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "base/flat_map.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity_pool.h"
#include "entities/traversal.h"
#include "geometry/bounding_box.h"
#include "geometry/plane.h"
#include "geometry/tolerances.h"
#include "geometry/vector.h"
#include "operations/face_grid.h"
#include "operations/merge.h"

class MergeRun {
 public:
  MergeRun(CComponent* component, const std::vector<CEntity*>& entities, CMergeEventManager* manager);
  void Compute(const std::function<void(const std::vector<CEntity*>&)>& beforeChange);
  int ContainmentChanges() const { return containmentChanges_; }

 private:
  // A set ordered by entity identifier: the identifier at insertion is the
  // key, so an entity deleted during the merge keeps its place.
  using EntitySet = std::map<int32_t, CEntity*>;
  struct PathRecord {
    CEdge* edge;
    bool reversed;
  };

  static void Insert(EntitySet& set, CEntity* e);
  static bool Alive(int32_t id, CEntity* e);
  template <class T>
  std::vector<T*> Live(const EntitySet& set, int type) const;
  void Report(std::shared_ptr<CMergeEvent> event);

  void FindCandidates();
  void Intersect();
  bool WeldAndSplit();
  void MergeVertex(CVertex* keep, CVertex* gone);
  void RemoveDuplicateEdges();
  void SplitCurves();
  void FindFaces();
  bool TrySplitFace(CEdge* e);
  std::vector<CEdge*> PathToBoundary(CFace* face, CVertex* from, const std::vector<CEdge*>& taken);
  void FindFacesFromEdge(CEdge* seed);
  void CollectPlanes(CEdge* seed, CEdge* edge, CVertex* vertex, std::vector<CPlane>& planes);
  CFace* TraceLoop(const CPlane& plane, CEdge* seed);
  bool LeadsIntoTree(const CPlane& plane, CEdge* f, CVertex* w);
  CEdge* ChooseNextEdge(const CPlane& plane, CVertex* w, CEdge* g, double& total);
  CFace* MakeFaceFromPath(const CPlane& plane);
  int ResolveContainment(CFace* f);
  void ReleaseEmptied();

  CComponent* component_;
  CMergeEventManager* events_;
  EntitySet newEntities_;
  CBoundingBox newBox_, candidateBox_;
  std::vector<CEntity*> candidates_;
  EntitySet affectedVertices_, affectedEdges_;
  int containmentChanges_ = 0;
  // Vertices left without edges, released at the end.
  std::vector<CVertex*> emptied_;

  // Face finding's scratch (merge_faces.cpp), kept from seed to seed so that
  // it allocates once.
  // Walks that closed turning the wrong way (around the outside), by plane:
  // the directions along them whose start vertex the walk passes once. A
  // walk started along one of them is the same walk again (the edges do not
  // change while faces are found), so it fails the same way.
  // Also by plane, what LeadsIntoTree found beyond each edge, by the edge and
  // the end it looks from. Keys are edge identifier * 2 + reversed.
  struct PlaneMemo {
    CPlane plane;
    FlatMap<uint64_t, bool, UINT64_MAX> outsideStarts;  // each maps to true
    FlatMap<uint64_t, bool, UINT64_MAX> intoTree;
  };
  struct Way {  // an edge ChooseNextEdge may take, with its turn
    double angle;
    CEdge* edge;
  };
  struct FaceFinding {
    std::vector<PathRecord> path;  // the walk under way
    // The edges on it: an edge is on the current walk when it maps to walkEpoch.
    FlatMap<const CEdge*, uint32_t, nullptr> onPath;
    uint32_t walkEpoch = 0;
    // CollectPlanes' marks: an edge is marked for the current seed when it
    // maps to seedEpoch (a new seed takes a new number instead of clearing).
    FlatMap<const CEdge*, uint32_t, nullptr> planeVisited;
    uint32_t seedEpoch = 0;
    std::vector<std::pair<CEdge*, CVertex*>> planeTodo;  // and its walk: the edge come by, the vertex reached
    size_t faceCuts = 0;  // faces split and loops joined by chains so far
    std::vector<PlaneMemo> planeMemos;
    std::vector<Way> ways;                                  // ChooseNextEdge's, reused
    std::vector<CVertex*> treeSeen;                         // LeadsIntoTree's remembered vertices
    std::vector<std::pair<CVertex*, CEdge*>> treeQueue;     // and its queue: vertex, edge it came by
  } find_;
  PlaneMemo& MemoFor(const CPlane& plane);

  // The faces made so far (by face finding and face splits), added to the
  // component at the end, and their grid for containment.
  struct Made {
    std::vector<CFace*> faces;
    FaceGrid near;
  } made_;
  void NoteMade(CFace* f);
};

// An entity of a set that neither the merge nor anything else has deleted.
inline bool MergeRun::Alive(int32_t id, CEntity* e) { return entity_pool::Live(e) && e->GetID() == id && id > 0; }

template <class T>
std::vector<T*> MergeRun::Live(const EntitySet& set, int type) const {
  std::vector<T*> out;
  for (const auto& [id, e] : set)
    if (Alive(id, e) && e->Type() == type) out.push_back(static_cast<T*>(e));
  return out;
}

namespace merge_detail {

inline bool Connected(const CEdge* e) { return e->GetStartVertex() && e->GetEndVertex(); }

inline int UseCount(const CEdge* e) { return static_cast<int>(Ring(e).size()); }

// The angle turning from a to b about n, in (-pi, pi].
inline double TurnAngle(CVector3D a, CVector3D b, const CVector3D& n) {
  const double d = a.Dot(b);
  double angle = d >= 1 ? 0 : d <= -1 ? std::numbers::pi : std::acos(d);
  if (a.Cross(b).Dot(n) < 0) angle = -angle;
  return angle;
}

inline CVector3D Unit(CVector3D v) {
  v.Normalize();
  return v;
}

inline uint64_t StartKey(const CEdge* e, bool reversed) { return static_cast<uint64_t>(e->GetID()) * 2 + reversed; }

inline bool OnPlane(const CPlane& p, const CVector3D& x) { return std::fabs(p.GetNormal().Dot(x) + p.w) < EPS; }

inline CPlane Reversed(const CPlane& p) { return CPlane(-p.x, -p.y, -p.z, -p.w); }

}  // namespace merge_detail
