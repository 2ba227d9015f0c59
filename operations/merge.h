#pragma once

// The merge: after new edges and faces have joined a component, it makes the
// component a consistent boundary representation again. New edges are
// intersected with the edges near them, coinciding vertices are welded,
// edges are split at vertices lying on them, duplicate edges are removed,
// curves are split where new edges branch off, faces are cut along new
// chains, new faces are found along closed cycles of coplanar edges, and
// faces inside other coplanar faces become their holes. Each change can be
// reported as an event.

#include <functional>
#include <memory>
#include <vector>

#include "entities/entity_ref.h"
#include "geometry/vector.h"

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

class MergeRun;

// Merges new entities into a component. The phases live in the merge_*.cpp
// files; this class only runs them.
class CMergeController {
 public:
  CMergeController(CComponent* component, const std::vector<CEntity*>& entities, CMergeEventManager* manager);
  ~CMergeController();
  // beforeChange, when given, sees the candidates and the new entities
  // before anything changes; it may throw to stop the merge there.
  void Compute(const std::function<void(const std::vector<CEntity*>&)>& beforeChange = {});
  // How many faces became or stopped being holes of others.
  int ContainmentChanges() const;

 private:
  std::unique_ptr<MergeRun> run_;
};
