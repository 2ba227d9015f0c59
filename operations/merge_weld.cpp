// Phases 4 to 6 of the merge: welding and splitting, duplicate edges, curves.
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
#include "operations/merge_run.h"
#include "operations/surgery.h"
#include "operations/vertex_octree.h"

using namespace merge_detail;

void MergeRun::MergeVertex(CVertex* keep, CVertex* gone) {
  if (keep == gone || !keep->Pos().IsEqul(gone->Pos())) return;
  RecordChange(keep);
  std::vector<CEdge*> edges;
  for (int i = 0; i < gone->GetEdgeCount(); ++i) edges.push_back(gone->GetEdgeByIndex(i));
  for (CEdge* e : edges) {
    const bool start = e->GetStartVertex() == gone;
    e->DisconnectVertex(gone);
    if (start)
      e->ConnectStartToVertex(keep, false);
    else
      e->ConnectEndToVertex(keep, false);
  }
  // The emptied vertex leaves the component's vertex list, where keep takes its place.
  IUndoManager* journal = RecordingOn() ? Active().activeUndoManager : nullptr;
  if (component_->HasVertex(gone)) {
    component_->RemoveVertex(gone, journal);
    component_->AddVertex(keep, journal);
  }
  emptied_.push_back(gone);
}

// Phase 4: welding coinciding vertices and splitting edges at vertices on them.
bool MergeRun::WeldAndSplit() {
  VertexOctree<CVertex> tree;
  bool changed = false;
  for (CEntity* c : candidates_) {
    if (c->Type() != kTypeEdge) continue;
    auto* e = static_cast<CEdge*>(c);
    for (bool start : {true, false}) {
      CVertex* v = start ? e->GetStartVertex() : e->GetEndVertex();
      if (!v) continue;
      CVertex* k = tree.FindOrInsert(v);
      if (k == v) continue;
      MergeVertex(k, v);
      Insert(affectedVertices_, k);
      changed = true;
    }
  }
  for (CVertex* v : Live<CVertex>(newEntities_, kTypeVertex)) {
    CVertex* k = tree.FindOrInsert(v);
    if (k == v) continue;
    MergeVertex(k, v);
    Insert(affectedVertices_, v);
  }
  // The vertices near each edge, in tree order. A piece split off an edge
  // looks only at those of the edge it came from: every vertex that can lie
  // on the piece lies near that edge (within a generous bound), and keeps its
  // tree order, so the piece meets the same vertices in the same order as a
  // query of its own would give, without a query over its whole box.
  // The pieces of one edge never split at a vertex twice: vertices within
  // the tolerance of each other and of each other's pieces would otherwise
  // split them round and round.
  struct NearList {
    std::shared_ptr<const std::vector<CVertex*>> vertices;
    std::shared_ptr<std::unordered_set<const CVertex*>> splitAt;
  };
  std::unordered_map<const CEdge*, NearList> inherited;
  std::vector<CVertex*> found, inBox;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (candidates_[i]->Type() != kTypeEdge) continue;
    auto* e = static_cast<CEdge*>(candidates_[i]);
    if (!Connected(e)) continue;
    CBoundingBox box = e->GetBoundingBox();
    box.Grow(EPS);
    NearList nearE;
    if (auto it = inherited.find(e); it != inherited.end()) {
      nearE = it->second;
    } else {
      found.clear();
      tree.Query(box, found);
      if (found.size() <= 2) continue;  // its own ends only
      auto list = std::make_shared<std::vector<CVertex*>>();
      const CVector3D a = e->GetStartVertex()->Pos(), b = e->GetEndVertex()->Pos();
      for (CVertex* v : found) {
        const CVector3D p = v->Pos();
        const double t = std::clamp(CEdge::ProjectPointToEdge(p, a, b), 0.0, 1.0);
        if ((p - (a + (b - a) * t)).Length2() <= 64 * EPS * 64 * EPS) list->push_back(v);
      }
      nearE = {std::move(list), std::make_shared<std::unordered_set<const CVertex*>>()};
    }
    inBox.clear();
    for (CVertex* v : *nearE.vertices)
      if (box.Contains(v->Pos())) inBox.push_back(v);
    for (CVertex* v : inBox) {
      if (e->HasVertex(v) || !e->IsPointOn(v->Pos())) continue;
      // Only between the ends: a point just beyond an end lies "on" the edge
      // within the tolerance too, and two such points near one end would
      // split each other's pieces without end.
      const double at = CEdge::ProjectPointToEdge(v->Pos(), e->GetStartVertex()->Pos(), e->GetEndVertex()->Pos());
      if (!(at > 0 && at < 1) || !nearE.splitAt->insert(v).second) continue;
      CEdge* n = surgery::SplitByVertex(e, v);
      component_->AddEntity(n);
      Insert(newEntities_, n);
      candidates_.push_back(n);
      inherited[n] = nearE;
      Insert(affectedVertices_, v);
      changed = true;
      Report(std::make_shared<CMergeEventSplitEdge>(e, n, v));
    }
  }
  // Octree vertices left without edges (crossings that split nothing,
  // vertices welded away) go; the merge made them or was handed them.
  for (CVertex* v : tree.Vertices())
    if (v->GetEdgeCount() == 0 && v->GetID() > 0) emptied_.push_back(v);
  return changed;
}

// Phase 5: edges joining the same two vertices become one.
void MergeRun::RemoveDuplicateEdges() {
  affectedEdges_.clear();
  for (CVertex* v : Live<CVertex>(affectedVertices_, kTypeVertex))
    for (int i = 0; i < v->GetEdgeCount(); ++i) Insert(affectedEdges_, v->GetEdgeByIndex(i));
  std::vector<CEdge*> marked;
  std::unordered_set<const CEdge*> isMarked;
  for (CEdge* e : Live<CEdge>(affectedEdges_, kTypeEdge)) {
    if (isMarked.count(e) || !Connected(e)) continue;
    CVertex* s = e->GetStartVertex();
    std::vector<CEdge*> at;
    for (int i = 0; i < s->GetEdgeCount(); ++i) at.push_back(s->GetEdgeByIndex(i));
    for (CEdge* e2 : at) {
      if (e2 == e || isMarked.count(e2) || !Connected(e2)) continue;
      const bool same = (e2->GetStartVertex() == e->GetStartVertex() && e2->GetEndVertex() == e->GetEndVertex()) ||
                        (e2->GetStartVertex() == e->GetEndVertex() && e2->GetEndVertex() == e->GetStartVertex());
      if (!same) continue;
      // Relinking a use takes it out of e2's ring: the ring is copied first.
      for (CEdgeUse* u : ToVector(Ring(e2))) {
        CVertex* start = u->GetStartVertex();
        u->DelinkEdge();
        u->LinkEdge(e);
        if (u->IsEdgeReversed() != (start == e->GetEndVertex())) u->Reverse();
      }
      marked.push_back(e2);
      isMarked.insert(e2);
    }
  }
  for (CEdge* e2 : marked) {
    const int32_t id = e2->GetID();
    affectedEdges_.erase(id);
    EraseElement(e2, component_);
  }
}

// Phase 6: curves split where new edges branch off.
void MergeRun::SplitCurves() {
  std::vector<CCurve*> work;
  for (CEntity* c : candidates_) {
    // Candidates the earlier phases deleted may be freed already.
    if (!entity_pool::Live(c) || c->GetID() <= 0 || c->Type() != kTypeEdge) continue;
    CCurve* k = static_cast<CEdge*>(c)->GetCurve();
    if (k && std::find(work.begin(), work.end(), k) == work.end()) work.push_back(k);
  }
  for (size_t i = 0; i < work.size() && i < 4096; ++i) {
    CCurve* curve = work[i];
    if (!entity_pool::Live(curve) || curve->GetID() <= 0) continue;
    std::vector<CVertex*> vertices;
    curve->GetVertices(vertices);
    for (CVertex* v : vertices) {
      if (v->GetEdgeCount() <= 2) continue;
      CEdge* first = nullptr;
      CEdge* second = nullptr;
      for (int j = 0; j < v->GetEdgeCount(); ++j) {
        CEdge* e = v->GetEdgeByIndex(j);
        if (e->GetCurve() != curve) continue;
        (first ? second : first) = e;
        if (second) break;
      }
      if (!first || !second) continue;
      curve->Split(v, first, second);
      if (first->GetCurve() != second->GetCurve()) {
        work.push_back(first->GetCurve());
        work.push_back(second->GetCurve());
        break;
      }
    }
  }
}
