/*
 * Runs a merge of new entities into a component: CMergeController only forwards to a MergeRun it
 * owns, and MergeRun::Compute walks fixed phases over shared state. FindCandidates adds the edges
 * of the new faces and gathers the drawing elements nearby, and the optional callback sees these
 * before anything changes. Intersect makes vertices where edges cross, later phases weld, split
 * and find faces, and ReleaseEmptied deletes the vertices left without edges. Events go to the
 * manager only when one is given.
 */
#include "operations/merge.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity_pool.h"
#include "entities/face.h"
#include "entities/face_projection.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/spatial_index.h"
#include "operations/erase.h"
#include "operations/edge_octree.h"
#include "operations/merge_run.h"
#include "operations/surgery.h"
#include "operations/vertex_octree.h"

using namespace merge_detail;

// -- events ------------------------------------------------------------------

CMergeEventSplitEdge::CMergeEventSplitEdge(CEdge* o, CEdge* n, CVertex* v) : orig(o), new_edge(n), split_vertex(v) {}
CMergeEventSplitFace::CMergeEventSplitFace(CFace* o, CFace* n, CEdge* se, CEdge* ee, CVertex* sv, CVertex* ev)
    : orig(o), new_face(n), start_edge(se), end_edge(ee), start_vertex(sv), end_vertex(ev) {}
CMergeEventFindFace::CMergeEventFindFace(CFace* f) : new_face(f) {}
CMergeEventFaceAddHole::CMergeEventFaceAddHole(CFace* f, CLoop* l) : face(f), new_loop(l) {}
CMergeEventFaceRemoveHole::CMergeEventFaceRemoveHole(CFace* f, CLoop* l) : face(f), remove_loop(l) {}
CMergeEventFaceCombineTwoLoop::CMergeEventFaceCombineTwoLoop(CFace* f, CLoop* l1, CLoop* l2)
    : face(f), loop1(l1), loop2(l2) {}

// -- the controller ---------------------------------------------------------

CMergeController::CMergeController(CComponent* component, const std::vector<CEntity*>& entities,
                                   CMergeEventManager* manager)
    : run_(std::make_unique<MergeRun>(component, entities, manager)) {}

CMergeController::~CMergeController() = default;

void CMergeController::Compute(const std::function<void(const std::vector<CEntity*>&)>& beforeChange) {
  run_->Compute(beforeChange);
}

int CMergeController::ContainmentChanges() const { return run_->ContainmentChanges(); }

// -- the run ----------------------------------------------------------------

MergeRun::MergeRun(CComponent* component, const std::vector<CEntity*>& entities, CMergeEventManager* manager)
    : component_(component), events_(manager) {
  // Null entries are skipped, and the rest are keyed by ID.
  for (CEntity* e : entities)
    if (e) Insert(newEntities_, e);
}


// try_emplace keeps the first entity stored under an ID, so a later one with the same ID is not
// added.
void MergeRun::Insert(EntitySet& set, CEntity* e) { set.try_emplace(e->GetID(), e); }



void MergeRun::Report(std::shared_ptr<CMergeEvent> event) {
  if (events_) events_->AddEvent(std::move(event));
}

void MergeRun::Compute(const std::function<void(const std::vector<CEntity*>&)>& beforeChange) {
  FindCandidates();
  if (beforeChange) {
    std::vector<CEntity*> involved = candidates_;
    for (const auto& [id, e] : newEntities_)
      if (Alive(id, e)) involved.push_back(e);
    beforeChange(involved);
  }
  Intersect();
  // Duplicate edges are removed only when WeldAndSplit returns true.
  if (WeldAndSplit()) RemoveDuplicateEdges();
  SplitCurves();
  FindFaces();
  ReleaseEmptied();
}

// Phases 1 and 2: the extent of the new geometry, and the drawing elements near it.
void MergeRun::FindCandidates() {
  // The face edges are collected here and added to newEntities_ after the loop, because the loop
  // is walking that set.
  std::vector<CEntity*> faceEdges;
  for (const auto& [id, e] : newEntities_) {
    if (!Alive(id, e)) continue;
    if (e->Type() == kTypeFace) {
      auto* face = static_cast<CFace*>(e);
      for (const CLoop* loop : LoopsOf(face))
        for (const CEdgeUse* u : Cycle(loop))
          if (CEdge* edge = u->GetEdge()) {
            newBox_.ExtendOther(edge->GetBoundingBox());
            faceEdges.push_back(edge);
          }
    } else if (e->Type() == kTypeEdge) {
      newBox_.ExtendOther(static_cast<CEdge*>(e)->GetBoundingBox());
    }
  }
  // Growing the box lets elements within EPS of the new geometry count as near.
  newBox_.Grow(EPS);
  for (CEntity* e : faceEdges) Insert(newEntities_, e);
  for (CEntity* e : component_->SpatialIndex().Overlapping(newBox_)) {
    if (!e->IsDrawingElement()) continue;
    const CBoundingBox box = e->GetBoundingBox();
    // Each element the index returns is checked again against its own box. candidateBox_ grows to
    // hold every kept candidate and later becomes the octree's root box.
    if (!box.CompareIntersect(newBox_)) continue;
    candidates_.push_back(e);
    candidateBox_.ExtendOther(box);
  }
}

// Phase 3: proper crossings of new edges with the edges near them.
void MergeRun::Intersect() {
  EdgeOctree tree(candidateBox_);
  for (CEntity* e : candidates_)
    if (e->Type() == kTypeEdge && Connected(static_cast<CEdge*>(e))) tree.Insert(static_cast<CEdge*>(e));
  // A new edge is marked visited before its query, so it never meets itself, and a later new edge
  // that finds it skips it, so each pair is tested once.
  std::unordered_set<const CEdge*> visited;
  std::vector<CVertex*> made;
  std::vector<CEdge*> near;
  for (CEdge* e : Live<CEdge>(newEntities_, kTypeEdge)) {
    visited.insert(e);
    if (!Connected(e)) continue;
    CBoundingBox box = e->GetBoundingBox();
    box.Grow(EPS);
    near.clear();
    tree.Query(box, near);
    for (CEdge* w : near) {
      if (visited.count(w) || !Connected(w)) continue;
      CVector3D point;
      // Only a result of 1 makes a vertex, and every other result is skipped.
      if (CEdge::ComputeEdgeIntersect(e->GetStartVertex()->Pos(), e->GetEndVertex()->Pos(), w->GetStartVertex()->Pos(),
                                      w->GetEndVertex()->Pos(), point) != 1)
        continue;
      auto* v = new CVertex(point);
      RecordNew(v);
      made.push_back(v);
      Report(std::make_shared<CMergeEventIntersect>(point));
    }
  }
  // The made vertices join newEntities_ only after the loop, which walks the edges of that set.
  for (CVertex* v : made) Insert(newEntities_, v);
}

// Vertices the merge left without edges are released, not leaked.
void MergeRun::ReleaseEmptied() {
  // With recording off, no undo manager is passed when a vertex leaves the component.
  IUndoManager* journal = RecordingOn() ? Active().activeUndoManager : nullptr;
  std::unordered_set<CVertex*> done;
  for (CVertex* v : emptied_) {
    // A vertex is skipped if it was already seen, is no longer live in the pool, has an ID of zero
    // or less, or holds edges again.
    if (!done.insert(v).second || !entity_pool::Live(v) || v->GetID() <= 0 || v->GetEdgeCount() != 0) continue;
    if (component_->HasVertex(v)) component_->RemoveVertex(v, journal);
    v->DeleteByUndoManager();
  }
}
