#pragma once

// The merge: after new edges and faces have joined a component, it makes the
// component a consistent boundary representation again. New edges are
// intersected with the edges near them, coinciding vertices are welded,
// edges are split at vertices lying on them, duplicate edges are removed,
// curves are split where new edges branch off, faces are cut along new
// chains, new faces are found along closed cycles of coplanar edges, and
// faces inside other coplanar faces become their holes. Each change can be
// reported as an event.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "entities/entity_ref.h"
#include "geometry/bounding_box.h"
#include "geometry/plane.h"
#include "geometry/vector.h"
#include "model/flat_map.h"

class CComponent;
class CEdge;
class CEntity;
class CFace;
class CLoop;
class CVertex;

class CMergeEvent {
 public:
  enum EventType { None_ = 0, IntersectPoint = 1, SplitEdge = 2, SplitFace = 3, FindFace = 4, FaceAddHole = 5,
                   FaceRemoveHole = 6, FaceCombineTwoLoop = 7 };
  virtual ~CMergeEvent() = default;
  virtual int GetEventType() const = 0;
};

class CMergeEventIntersect : public CMergeEvent {
 public:
  explicit CMergeEventIntersect(const CVector3D& p) : point(p) {}
  int GetEventType() const override { return IntersectPoint; }
  CVector3D point;
};

class CMergeEventSplitEdge : public CMergeEvent {
 public:
  CMergeEventSplitEdge(CEdge* o, CEdge* n, CVertex* v);
  int GetEventType() const override { return SplitEdge; }
  EntityRef orig, new_edge, split_vertex;
};

class CMergeEventSplitFace : public CMergeEvent {
 public:
  CMergeEventSplitFace(CFace* o, CFace* n, CEdge* se, CEdge* ee, CVertex* sv, CVertex* ev);
  int GetEventType() const override { return SplitFace; }
  EntityRef orig, new_face, start_edge, end_edge, start_vertex, end_vertex;
};

class CMergeEventFindFace : public CMergeEvent {
 public:
  explicit CMergeEventFindFace(CFace* f);
  int GetEventType() const override { return FindFace; }
  EntityRef new_face;
};

class CMergeEventFaceAddHole : public CMergeEvent {
 public:
  CMergeEventFaceAddHole(CFace* f, CLoop* l);
  int GetEventType() const override { return FaceAddHole; }
  EntityRef face, new_loop;
};

class CMergeEventFaceRemoveHole : public CMergeEvent {
 public:
  CMergeEventFaceRemoveHole(CFace* f, CLoop* l);
  int GetEventType() const override { return FaceRemoveHole; }
  EntityRef face, remove_loop;
};

class CMergeEventFaceCombineTwoLoop : public CMergeEvent {
 public:
  CMergeEventFaceCombineTwoLoop(CFace* f, CLoop* l1, CLoop* l2);
  int GetEventType() const override { return FaceCombineTwoLoop; }
  EntityRef face, loop1, loop2;
};

class CMergeEventManager {
 public:
  void AddEvent(std::shared_ptr<CMergeEvent> event) { events_.push_back(std::move(event)); }
  const std::vector<std::shared_ptr<CMergeEvent>>& GetEvents() const { return events_; }

 private:
  std::vector<std::shared_ptr<CMergeEvent>> events_;
};

class CMergeController {
 public:
  CMergeController(CComponent* component, const std::vector<CEntity*>& entities, CMergeEventManager* manager);
  ~CMergeController();
  // beforeChange, when given, sees the candidates and the new entities
  // before anything changes; it may throw to stop the merge there.
  void Compute(const std::function<void(const std::vector<CEntity*>&)>& beforeChange = {});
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
  std::vector<CFace*> madeFaces_;            // by phase 7, added to the component at its end
  // The made faces by their boxes (as made: a face only shrinks while faces
  // are found), so that each new face meets only those near it.
  class FaceGrid {
   public:
    void Add(CFace* f);
    // Made faces whose box as made overlaps box, in the order they were made.
    std::vector<CFace*> Near(const CBoundingBox& box) const;

   private:
    bool Cells(const CBoundingBox& box, int64_t c[6]) const;
    void Place(uint32_t index);
    double cellSize_ = 0;
    std::vector<CFace*> faces_;
    std::vector<CBoundingBox> boxes_;  // as made
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
    std::vector<uint32_t> big_;
    size_t sizedFor_ = 0;  // faces there were when the cell size was last chosen
  };
  FaceGrid madeNear_;
  void NoteMade(CFace* f);
  std::vector<CVertex*> emptied_;            // vertices left without edges, released at the end
  std::vector<PathRecord> path_;             // the face finder's walk
  // The edges on it: an edge is on the current walk when it maps to walkEpoch_.
  FlatMap<const CEdge*, uint32_t, nullptr> onPath_;
  uint32_t walkEpoch_ = 0;
  // CollectPlanes' marks: an edge is marked for the current seed when it
  // maps to seedEpoch_ (a new seed takes a new number instead of clearing).
  FlatMap<const CEdge*, uint32_t, nullptr> planeVisited_;
  uint32_t seedEpoch_ = 0;
  std::vector<std::pair<CEdge*, CVertex*>> planeTodo_;  // and its walk: the edge come by, the vertex reached
  size_t faceCuts_ = 0;  // faces split and loops joined by chains so far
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
  std::vector<PlaneMemo> planeMemos_;
  PlaneMemo& MemoFor(const CPlane& plane);
  struct Way {  // an edge ChooseNextEdge may take, with its turn
    double angle;
    CEdge* edge;
  };
  std::vector<Way> ways_;  // ChooseNextEdge's, reused
  std::vector<CVertex*> treeSeen_;                         // LeadsIntoTree's remembered vertices
  std::vector<std::pair<CVertex*, CEdge*>> treeQueue_;     // and its queue: vertex, edge it came by
};
