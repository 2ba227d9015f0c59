#include "operations/merge.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "entities/bounded_walk.h"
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
#include "operations/spatial_index.h"
#include "operations/surgery.h"
#include "operations/vertex_octree.h"

// -- events ------------------------------------------------------------------

CMergeEventSplitEdge::CMergeEventSplitEdge(CEdge* o, CEdge* n, CVertex* v) : orig(o), new_edge(n), split_vertex(v) {}
CMergeEventSplitFace::CMergeEventSplitFace(CFace* o, CFace* n, CEdge* se, CEdge* ee, CVertex* sv, CVertex* ev)
    : orig(o), new_face(n), start_edge(se), end_edge(ee), start_vertex(sv), end_vertex(ev) {}
CMergeEventFindFace::CMergeEventFindFace(CFace* f) : new_face(f) {}
CMergeEventFaceAddHole::CMergeEventFaceAddHole(CFace* f, CLoop* l) : face(f), new_loop(l) {}
CMergeEventFaceRemoveHole::CMergeEventFaceRemoveHole(CFace* f, CLoop* l) : face(f), remove_loop(l) {}
CMergeEventFaceCombineTwoLoop::CMergeEventFaceCombineTwoLoop(CFace* f, CLoop* l1, CLoop* l2)
    : face(f), loop1(l1), loop2(l2) {}

namespace {

constexpr double kTol = 0.001;
constexpr double kPi = 3.14159265358979323846;

bool BoxEmpty(const CBoundingBox& b) { return b.min_x > b.max_x || b.min_y > b.max_y || b.min_z > b.max_z; }

void Widen(CBoundingBox& b, double w) {
  if (b.min_x <= b.max_x) b.min_x -= w, b.max_x += w;
  if (b.min_y <= b.max_y) b.min_y -= w, b.max_y += w;
  if (b.min_z <= b.max_z) b.min_z -= w, b.max_z += w;
}

bool Overlaps(const CBoundingBox& a, const CBoundingBox& b) {
  return !BoxEmpty(a) && !BoxEmpty(b) && a.max_x >= b.min_x && a.min_x <= b.max_x && a.max_y >= b.min_y &&
         a.min_y <= b.max_y && a.max_z >= b.min_z && a.min_z <= b.max_z;
}

// Whether box holds q, boundaries included.
bool Holds(const CBoundingBox& box, const CVector3D& q) {
  return q.x >= box.min_x && q.x <= box.max_x && q.y >= box.min_y && q.y <= box.max_y && q.z >= box.min_z &&
         q.z <= box.max_z;
}

bool Connected(const CEdge* e) { return e->GetStartVertex() && e->GetEndVertex(); }

template <class Visit>
void ForEachUse(const CEdge* e, Visit visit) {
  WalkChain(e->GetEdgeUseHead(), [](CEdgeUse* u) { return u->Partner(); }, [&](CEdgeUse* u) {
    visit(u);
    return false;
  });
}

template <class Visit>
void ForEachInCycle(CEdgeUse* head, Visit visit) {
  WalkChain(head, [](CEdgeUse* u) { return u->Next(); }, [&](CEdgeUse* u) {
    visit(u);
    return false;
  });
}

int UseCount(const CEdge* e) {
  int n = 0;
  ForEachUse(e, [&n](CEdgeUse*) { ++n; });
  return n;
}

// A region octree over edges: each edge sits in the deepest node whose box
// wholly holds the edge's box (at most nine levels down).
class EdgeOctree {
 public:
  explicit EdgeOctree(const CBoundingBox& box) { root_.box = box; }

  void Insert(CEdge* e) {
    const CBoundingBox box = e->GetBoundingBox();
    Node* node = &root_;
    for (int depth = 0; depth < 9; ++depth) {
      const CVector3D c = Centre(node->box);
      const int a = Octant(box.GetMins(), c);
      if (a != Octant(box.GetMaxs(), c)) break;
      if (!node->child[a]) {
        node->child[a] = std::make_unique<Node>();
        node->child[a]->box = ChildBox(node->box, c, a);
      }
      node = node->child[a].get();
    }
    node->edges.push_back({e, box});
  }

  void Query(const CBoundingBox& box, std::vector<CEdge*>& out) const {
    std::vector<const Node*> stack = {&root_};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      for (const auto& [e, b] : node->edges)
        if (b.CompareIntersectWithEPS(box, kTol)) out.push_back(e);
      for (int i = 7; i >= 0; --i)
        if (node->child[i] && node->child[i]->box.CompareIntersectWithEPS(box, kTol)) stack.push_back(node->child[i].get());
    }
  }

 private:
  struct Node {
    CBoundingBox box;
    std::vector<std::pair<CEdge*, CBoundingBox>> edges;
    std::unique_ptr<Node> child[8];
  };
  static CVector3D Centre(const CBoundingBox& b) {
    return {(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2, (b.min_z + b.max_z) / 2};
  }
  static int Octant(const CVector3D& p, const CVector3D& c) {
    return (p.x > c.x ? 4 : 0) | (p.y > c.y ? 2 : 0) | (p.z > c.z ? 1 : 0);
  }
  static CBoundingBox ChildBox(const CBoundingBox& b, const CVector3D& c, int octant) {
    CBoundingBox r = b;
    (octant & 4 ? r.min_x : r.max_x) = c.x;
    (octant & 2 ? r.min_y : r.max_y) = c.y;
    (octant & 1 ? r.min_z : r.max_z) = c.z;
    return r;
  }
  Node root_;
};

double TurnAngle(CVector3D a, CVector3D b, const CVector3D& n) {
  const double d = a.Dot(b);
  double angle = d >= 1 ? 0 : d <= -1 ? kPi : std::acos(d);
  if (a.Cross(b).Dot(n) < 0) angle = -angle;
  return angle;
}

CVector3D Unit(CVector3D v) {
  v.Normalize();
  return v;
}

uint64_t StartKey(const CEdge* e, bool reversed) { return static_cast<uint64_t>(e->GetID()) * 2 + reversed; }

bool OnPlane(const CPlane& p, const CVector3D& x) { return std::fabs(p.GetNormal().Dot(x) + p.w) < kTol; }

CPlane Reversed(const CPlane& p) { return CPlane(-p.x, -p.y, -p.z, -p.w); }

}  // namespace

// -- the controller ---------------------------------------------------------

CMergeController::CMergeController(CComponent* component, const std::vector<CEntity*>& entities,
                                   CMergeEventManager* manager)
    : component_(component), events_(manager) {
  for (CEntity* e : entities)
    if (e) Insert(newEntities_, e);
}

CMergeController::~CMergeController() = default;

void CMergeController::Insert(EntitySet& set, CEntity* e) { set.try_emplace(e->GetID(), e); }

// An entity of a set that neither the merge nor anything else has deleted.
bool CMergeController::Alive(int32_t id, CEntity* e) { return entity_pool::Live(e) && e->GetID() == id && id > 0; }

template <class T>
std::vector<T*> CMergeController::Live(const EntitySet& set, int type) const {
  std::vector<T*> out;
  for (const auto& [id, e] : set)
    if (Alive(id, e) && e->Type() == type) out.push_back(static_cast<T*>(e));
  return out;
}

void CMergeController::Report(std::shared_ptr<CMergeEvent> event) {
  if (events_) events_->AddEvent(std::move(event));
}

void CMergeController::Compute(const std::function<void(const std::vector<CEntity*>&)>& beforeChange) {
  FindCandidates();
  if (beforeChange) {
    std::vector<CEntity*> involved = candidates_;
    for (const auto& [id, e] : newEntities_)
      if (Alive(id, e)) involved.push_back(e);
    beforeChange(involved);
  }
  Intersect();
  if (WeldAndSplit()) RemoveDuplicateEdges();
  SplitCurves();
  FindFaces();
  ReleaseEmptied();
}

// Phases 1 and 2: the extent of the new geometry, and the drawing elements near it.
void CMergeController::FindCandidates() {
  std::vector<CEntity*> faceEdges;
  for (const auto& [id, e] : newEntities_) {
    if (!Alive(id, e)) continue;
    if (e->Type() == kTypeFace) {
      auto* face = static_cast<CFace*>(e);
      for (int i = 0; i < face->GetNumLoops(); ++i)
        ForEachInCycle(face->GetLoop(i)->GetEdgeUseHead(), [&](CEdgeUse* u) {
          if (CEdge* edge = u->GetEdge()) {
            newBox_.ExtendOther(edge->GetBoundingBox());
            faceEdges.push_back(edge);
          }
        });
    } else if (e->Type() == kTypeEdge) {
      newBox_.ExtendOther(static_cast<CEdge*>(e)->GetBoundingBox());
    }
  }
  Widen(newBox_, kTol);
  for (CEntity* e : faceEdges) Insert(newEntities_, e);
  for (CEntity* e : component_->SpatialIndex().Overlapping(newBox_)) {
    if (!e->IsDrawingElement()) continue;
    const CBoundingBox box = e->GetBoundingBox();
    if (!Overlaps(box, newBox_)) continue;
    candidates_.push_back(e);
    candidateBox_.ExtendOther(box);
  }
}

// Phase 3: proper crossings of new edges with the edges near them.
void CMergeController::Intersect() {
  EdgeOctree tree(candidateBox_);
  for (CEntity* e : candidates_)
    if (e->Type() == kTypeEdge && Connected(static_cast<CEdge*>(e))) tree.Insert(static_cast<CEdge*>(e));
  std::unordered_set<const CEdge*> visited;
  std::vector<CVertex*> made;
  std::vector<CEdge*> near;
  for (CEdge* e : Live<CEdge>(newEntities_, kTypeEdge)) {
    visited.insert(e);
    if (!Connected(e)) continue;
    CBoundingBox box = e->GetBoundingBox();
    Widen(box, kTol);
    near.clear();
    tree.Query(box, near);
    for (CEdge* w : near) {
      if (visited.count(w) || !Connected(w)) continue;
      CVector3D point;
      if (CEdge::ComputeEdgeIntersect(e->GetStartVertex()->Pos(), e->GetEndVertex()->Pos(), w->GetStartVertex()->Pos(),
                                      w->GetEndVertex()->Pos(), point) != 1)
        continue;
      auto* v = new CVertex(point);
      RecordNew(v);
      made.push_back(v);
      Report(std::make_shared<CMergeEventIntersect>(point));
    }
  }
  for (CVertex* v : made) Insert(newEntities_, v);
}

void CMergeController::MergeVertex(CVertex* keep, CVertex* gone) {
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
bool CMergeController::WeldAndSplit() {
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
    Widen(box, kTol);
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
        if ((p - (a + (b - a) * t)).Length2() <= 64 * kTol * 64 * kTol) list->push_back(v);
      }
      nearE = {std::move(list), std::make_shared<std::unordered_set<const CVertex*>>()};
    }
    inBox.clear();
    for (CVertex* v : *nearE.vertices)
      if (Holds(box, v->Pos())) inBox.push_back(v);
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
void CMergeController::RemoveDuplicateEdges() {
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
      std::vector<CEdgeUse*> uses;
      ForEachUse(e2, [&uses](CEdgeUse* u) { uses.push_back(u); });
      for (CEdgeUse* u : uses) {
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
    e2->Erase(component_);
  }
}

// Phase 6: curves split where new edges branch off.
void CMergeController::SplitCurves() {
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

// Phase 7: faces cut by new chains, new faces along closed cycles, holes.
void CMergeController::FindFaces() {
  // Seeds: the edges at affected vertices and the new edges, so that every
  // closed cycle the new edges complete is traced, whatever else happened.
  EntitySet seeds;
  if (!affectedVertices_.empty()) {
    if (affectedEdges_.empty())
      for (CVertex* v : Live<CVertex>(affectedVertices_, kTypeVertex))
        for (int i = 0; i < v->GetEdgeCount(); ++i) Insert(affectedEdges_, v->GetEdgeByIndex(i));
    for (CEdge* e : Live<CEdge>(affectedEdges_, kTypeEdge))
      if (UseCount(e) < 2 || newEntities_.count(e->GetID())) Insert(seeds, e);
  }
  for (CEdge* e : Live<CEdge>(newEntities_, kTypeEdge))
    if (UseCount(e) < 2) Insert(seeds, e);
  for (const auto& [id, entity] : seeds) {
    if (!Alive(id, entity)) continue;
    auto* e = static_cast<CEdge*>(entity);
    if (!Connected(e) || e->GetStartVertex()->GetEdgeCount() < 2 || e->GetEndVertex()->GetEdgeCount() < 2) continue;
    const bool split = TrySplitFace(e);
    if (!Alive(id, entity) || !Connected(e)) continue;
    if (!split || (e->GetStartVertex()->GetEdgeCount() > 3 && e->GetEndVertex()->GetEdgeCount() > 3))
      FindFacesFromEdge(e);
  }
  // A seed looked at before another seed's cut may only then lie across a
  // face: that cut ran from the boundary to the seed's end and on along a
  // dangling chain in the face, leaving the seed a chord of one of the parts.
  // Edges still without a face on either side are looked at again while a
  // pass cuts anything.
  for (int pass = 0; pass < 8 && faceCuts_ > 0; ++pass) {
    const size_t before = faceCuts_;
    for (const auto& [id, entity] : seeds) {
      if (!Alive(id, entity)) continue;
      auto* e = static_cast<CEdge*>(entity);
      if (!Connected(e) || UseCount(e) != 0 || e->GetStartVertex()->GetEdgeCount() < 2 ||
          e->GetEndVertex()->GetEdgeCount() < 2)
        continue;
      TrySplitFace(e);
    }
    if (faceCuts_ == before) break;
  }
  for (CFace* f : Live<CFace>(newEntities_, kTypeFace))
    if (ResolveContainment(f) > 0) ++containmentChanges_;
  for (CFace* f : madeFaces_)
    if (entity_pool::Live(f) && f->GetID() > 0) component_->AddEntity(f);
}

bool CMergeController::TrySplitFace(CEdge* e) {
  CVertex* start = e->GetStartVertex();
  CVertex* end = e->GetEndVertex();
  CEdge* first = e;
  CEdge* last = e;
  if (start != end) {
    // Backwards from the start, then forwards from the end, through vertices
    // with exactly two edges.
    auto extend = [&](CVertex* from, CVertex* stopAt, CEdge*& edge) {
      CVertex* at = from;
      for (int guard = 0; guard < 1 << 20 && at->GetEdgeCount() == 2; ++guard) {
        CEdge* next = at->GetAnotherEdge(edge);
        if (!next || !Connected(next)) break;
        edge = next;
        at = next->GetAnotherVertex(at);
        if (at == stopAt) break;
      }
      return at;
    };
    CVertex* chainStart = extend(start, end, first);
    CVertex* chainEnd = extend(end, start, last);
    start = chainStart;
    end = chainEnd;
  }
  if (start->GetEdgeCount() == 1 || end->GetEdgeCount() == 1) return true;
  if (start == end) return false;
  // A chain that starts inside a face (on a dangling chain there) and ends on
  // its boundary is taken from the boundary end, so that it is carried on
  // through the face like a chain that ends inside it.
  const auto onALoop = [](CVertex* v) {
    for (int i = 0; i < v->GetEdgeCount(); ++i) {
      bool found = false;
      ForEachUse(v->GetEdgeByIndex(i), [&found](CEdgeUse* u) { found = found || u->GetParentLoop(); });
      if (found) return true;
    }
    return false;
  };
  if (!onALoop(start) && onALoop(end)) {
    std::swap(start, end);
    std::swap(first, last);
  }
  std::vector<CLoop*> loops;
  for (int i = 0; i < start->GetEdgeCount(); ++i)
    ForEachUse(start->GetEdgeByIndex(i), [&loops](CEdgeUse* u) {
      CLoop* l = u->GetParentLoop();
      if (l && std::find(loops.begin(), loops.end(), l) == loops.end()) loops.push_back(l);
    });
  for (CLoop* loop : loops) {
    CFace* face = loop->GetParentFace();
    if (!face || !face->Lists(loop) || !face->IsEdgeOnFace(start, first, last, end)) continue;
    std::vector<CEdge*> chain = surgery::CollectChain(start, first, last, end);
    CVertex* to = end;
    CEdgeUse* atEnd = end->FindEuByFace(face);
    if (!atEnd) {
      // The chain ends inside the face, where other new edges go on (lines
      // crossing inside it, drawn in one merge): it is carried on through the
      // face to its boundary, so that the face is cut however the lines came.
      std::vector<CEdge*> onward = PathToBoundary(face, end, chain);
      if (onward.empty()) continue;
      for (CEdge* e2 : onward) {
        to = e2->GetAnotherVertex(to);
        chain.push_back(e2);
      }
      atEnd = to->FindEuByFace(face);
      if (!atEnd || to == start) continue;
      last = chain.back();
    }
    CLoop* loop2 = atEnd->GetParentLoop();
    if (loop2 == loop) {
      CFace* made = surgery::SplitFaceAlong(face, start, chain, to, loop);
      if (made) NoteMade(made);
      ++faceCuts_;
      Report(std::make_shared<CMergeEventSplitFace>(face, made, first, last, start, to));
      return true;
    }
    const bool keepsLoop = loop->IsOuterLoop() || !loop2->IsOuterLoop();
    // Made before the join, which may free the loop it removes.
    auto event = std::make_shared<CMergeEventFaceCombineTwoLoop>(face, loop, keepsLoop ? loop : loop2);
    surgery::CombineTwoLoopsAlong(face, loop, start, chain, to, loop2);
    ++faceCuts_;
    Report(std::move(event));
    return true;
  }
  return false;
}

// The shortest way (fewest edges, the vertices' edge order breaking ties)
// from `from`, a vertex inside face, along edges running inside it and not in
// `taken`, to a vertex on its boundary; empty when there is none.
std::vector<CEdge*> CMergeController::PathToBoundary(CFace* face, CVertex* from, const std::vector<CEdge*>& taken) {
  std::unordered_map<CVertex*, CEdge*> cameBy = {{from, nullptr}};
  std::vector<CVertex*> frontier = {from};
  for (size_t head = 0; head < frontier.size() && head < 4096; ++head) {
    CVertex* at = frontier[head];
    for (int i = 0; i < at->GetEdgeCount(); ++i) {
      CEdge* e = at->GetEdgeByIndex(i);
      CVertex* next = e->GetAnotherVertex(at);
      if (!next || cameBy.count(next) || std::find(taken.begin(), taken.end(), e) != taken.end()) continue;
      if (e->FindEdgeUseByFace(face) || !face->IsEdgeOnFace(at, e, e, next)) continue;
      cameBy[next] = e;
      if (next->FindEuByFace(face)) {
        std::vector<CEdge*> path;
        for (CVertex* v = next; cameBy[v]; v = cameBy[v]->GetAnotherVertex(v)) path.push_back(cameBy[v]);
        std::reverse(path.begin(), path.end());
        return path;
      }
      frontier.push_back(next);
    }
  }
  return {};
}

void CMergeController::FindFacesFromEdge(CEdge* seed) {
  std::vector<CPlane> planes;
  ++seedEpoch_;
  CollectPlanes(seed, seed, seed->GetEndVertex(), planes);
  for (const CPlane& plane : planes)
    for (const CPlane& p : {plane, Reversed(plane)}) {
      if (!entity_pool::Live(seed) || seed->GetID() <= 0 || !Connected(seed)) return;
      TraceLoop(p, seed);
    }
}

namespace {

// Whether the unit vectors of a and b are not perpendicular: |cos| >= EPS.
// Decided without square roots when the angle is far enough from a right
// angle (cos^2 at least four times EPS^2) and the lengths are ordinary;
// the computation of Unit and Dot answers otherwise.
bool NotPerpendicular(const CVector3D& a, const CVector3D& b) {
  const double la = a.Length2(), lb = b.Length2(), d = a.Dot(b);
  if (la > 1e-10 && lb > 1e-10 && la < 1e100 && lb < 1e100 && d * d >= 4 * EPS * EPS * la * lb) return true;
  return std::fabs(Unit(a).Dot(Unit(b))) >= EPS;
}

}  // namespace

// The planes through the seed and each neighbour of its end vertex, and on
// along edges collinear with the seed. A normal (before normalising) equal to
// one met before for this seed gives the same plane, already taken or
// matched: the last two such normals are remembered (the two sides of a
// line repeat along it), so most of a long chain costs no square root.
void CMergeController::CollectPlanes(CEdge* seed, CEdge* edge, CVertex* vertex, std::vector<CPlane>& planes) {
  std::vector<std::pair<CEdge*, CVertex*>>& todo = planeTodo_;
  todo.assign(1, {edge, vertex});
  const CVector3D s = seed->GetStartVertex()->Pos();
  const CVector3D along = seed->GetEndVertex()->Pos() - s;
  CVector3D met[2];
  int metCount = 0, metNext = 0;
  while (!todo.empty()) {
    auto [from, at] = todo.back();
    todo.pop_back();
    *planeVisited_.try_emplace(from, seedEpoch_).first = seedEpoch_;
    for (int i = 0; i < at->GetEdgeCount(); ++i) {
      CEdge* f = at->GetEdgeByIndex(i);
      if (f == from || f == seed || !Connected(f)) continue;
      CVertex* w = f->GetAnotherVertex(at);
      if (seed->HasVertex(w)) continue;
      CVector3D n = along.Cross(w->Pos() - s);
      if (n.Length2() > EPS2) {
        const auto same = [&n](const CVector3D& m) { return m.x == n.x && m.y == n.y && m.z == n.z; };
        if (std::any_of(met, met + metCount, same)) continue;
        const CVector3D before = n;
        n.Normalize();
        const CPlane p(n.x, n.y, n.z, -n.Dot(s));
        if (std::none_of(planes.begin(), planes.end(), [&p](const CPlane& q) { return q.IsSameTo2(p); }))
          planes.push_back(p);
        // Only a plane of finite numbers matches itself.
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w)) {
          met[metNext] = before;
          metNext ^= 1;
          metCount = std::min(metCount + 1, 2);
        }
      } else {
        // Collinear with the seed: the plane is spanned further along. (Only
        // here can an edge already walked turn up: both its ends were
        // reached as collinear, or one is the seed's.)
        if (const uint32_t* mark = planeVisited_.find(f); mark && *mark == seedEpoch_) continue;
        const CVector3D df = w->Pos() - at->Pos();
        const CVector3D de = from->GetAnotherVertex(at) ? at->Pos() - from->GetAnotherVertex(at)->Pos() : df;
        if (NotPerpendicular(df, de)) todo.push_back({f, w});
      }
    }
  }
}

// Whether the in-plane edges reachable from f's far end, without going back
// through f, form a tree that does not come back to w: no cycle can run
// through f then. A search that grows too large answers no.
bool CMergeController::LeadsIntoTree(const CPlane& plane, CEdge* f, CVertex* w) {
  CVertex* x = f->GetAnotherVertex(w);
  // The edges do not change while faces are found: each answer holds for
  // the whole phase.
  const auto [memo, fresh] = MemoFor(plane).intoTree.try_emplace(StartKey(f, x == f->GetStartVertex()), false);
  if (!fresh) return *memo;
  // Breadth first from x, so that a way back round close by is found before
  // long chains are walked. Only vertices that do not have exactly two edges
  // are remembered: a way back round through a chain of two-edge vertices
  // still reaches a remembered vertex (or w) at its far end.
  std::vector<CVertex*>& seen = treeSeen_;
  std::vector<std::pair<CVertex*, CEdge*>>& queue = treeQueue_;
  seen.assign({x});
  queue.assign({{x, f}});
  size_t visited = 1;
  bool tree = true;
  for (size_t head = 0; tree && head < queue.size(); ++head) {
    const auto [at, arrived] = queue[head];
    for (int i = 0; i < at->GetEdgeCount(); ++i) {
      CEdge* e = at->GetEdgeByIndex(i);
      if (e == arrived || !Connected(e)) continue;
      CVertex* next = e->GetAnotherVertex(at);
      if (!OnPlane(plane, next->Pos())) continue;
      // Back round: a cycle; or too large to tell.
      if (next == w || std::find(seen.begin(), seen.end(), next) != seen.end() || ++visited > 256) {
        tree = false;
        break;
      }
      if (next->GetEdgeCount() != 2) seen.push_back(next);
      queue.emplace_back(next, e);
    }
  }
  *memo = tree;
  return tree;
}

CEdge* CMergeController::ChooseNextEdge(const CPlane& plane, CVertex* w, CEdge* g, double& total) {
  if (w->GetEdgeCount() < 2) return nullptr;
  const CVector3D n = plane.GetNormal();
  const CVector3D a = Unit(w->Pos() - g->GetAnotherVertex(w)->Pos());
  // The edges on the plane by their turn, the sharpest left first (ties in
  // the vertex's edge order); the first that does not lead into a dangling
  // tree (chains and branches that end nowhere, which cannot bound a face)
  // is the way on. Asked in that order, the costly tree test usually runs
  // once.
  std::vector<Way>& ways = ways_;
  ways.clear();
  for (int i = 0; i < w->GetEdgeCount(); ++i) {
    CEdge* f = w->GetEdgeByIndex(i);
    if (f == g || !Connected(f)) continue;
    CVertex* x = f->GetAnotherVertex(w);
    if (!OnPlane(plane, x->Pos())) continue;
    ways.push_back({TurnAngle(a, Unit(x->Pos() - w->Pos()), n), f});
  }
  // Picked as a single pass would pick among them: the first of the largest
  // turns (a turn that is not a number wins only when it comes first).
  while (!ways.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < ways.size(); ++i)
      if (ways[i].angle > ways[best].angle) best = i;
    if (!LeadsIntoTree(plane, ways[best].edge, w)) {
      total += ways[best].angle;
      return ways[best].edge;
    }
    ways.erase(ways.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return nullptr;
}

CMergeController::PlaneMemo& CMergeController::MemoFor(const CPlane& plane) {
  for (PlaneMemo& m : planeMemos_)
    if (m.plane.x == plane.x && m.plane.y == plane.y && m.plane.z == plane.z && m.plane.w == plane.w) return m;
  planeMemos_.push_back({plane, {}, {}});
  return planeMemos_.back();
}

CFace* CMergeController::TraceLoop(const CPlane& plane, CEdge* seed) {
  path_.clear();
  auto& outside = MemoFor(plane).outsideStarts;
  if (outside.contains(StartKey(seed, false))) return nullptr;
  const CVector3D n = plane.GetNormal();
  CVertex* startVertex = seed->GetStartVertex();
  double total = 0;
  bool blocked = false;
  const uint32_t epoch = ++walkEpoch_;
  const auto onPath = [&](const CEdge* e) {
    const uint32_t* mark = onPath_.find(e);
    return mark && *mark == epoch;
  };
  auto append = [&](CEdge* e, CVertex* from) {
    const bool reversed = from != e->GetStartVertex();
    path_.push_back({e, reversed});
    *onPath_.try_emplace(e, epoch).first = epoch;
    ForEachUse(e, [&](CEdgeUse* u) {
      CFace* f = u->GetParentFace();
      if (!f || !f->GetPlane().IsSameTo2(plane)) return;
      const bool against = f->GetPlane().GetNormal().Dot(n) < 0;
      if (against != (u->IsEdgeReversed() == reversed)) blocked = true;
    });
  };
  CEdge* edge = seed;
  CVertex* vertex = startVertex;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    CVertex* w = edge->GetAnotherVertex(vertex);
    append(edge, vertex);
    CEdge* last = edge;
    while (w != startVertex && w->GetEdgeCount() == 2) {
      CEdge* f = w->GetAnotherEdge(last);
      if (!f || !Connected(f)) break;
      CVertex* x = f->GetAnotherVertex(w);
      if (!OnPlane(plane, x->Pos())) break;
      if (onPath(f)) return nullptr;
      total += TurnAngle(Unit(w->Pos() - last->GetAnotherVertex(w)->Pos()), Unit(x->Pos() - w->Pos()), n);
      append(f, w);
      last = f;
      w = x;
    }
    // A face already runs along the walk the same way: nothing to make.
    if (blocked) return nullptr;
    if (w == startVertex) {
      if (path_.size() < 3) return nullptr;
      const CVector3D back = Unit(seed->GetStartVertex()->Pos() - seed->GetEndVertex()->Pos());
      const CVector3D arrival = Unit(w->Pos() - last->GetAnotherVertex(w)->Pos());
      // The walk's true turning, with the true turn into the seed, is a whole
      // number of turns; the total the test reads differs from it by half a
      // turn either way, which way depending on where the walk closes. A walk
      // that turns once or more the wrong way fails wherever it closes.
      const double trueTotal = total + TurnAngle(arrival, -back, n);
      total += TurnAngle(arrival, back, n);
      // Remembered only when the walk is a whole cycle of the turn rule: the
      // way on from its last edge is the seed again. (A walk that passes its
      // start vertex again on the rule's cycle closes there early, and one
      // started elsewhere on that cycle would go on differently.)
      auto wayOn = [&]() -> CEdge* {
        double ignored = 0;
        if (w->GetEdgeCount() == 2)
          if (CEdge* f = w->GetAnotherEdge(last); f && Connected(f) && OnPlane(plane, f->GetAnotherVertex(w)->Pos()))
            return f;
        return ChooseNextEdge(plane, w, last, ignored);
      };
      if (trueTotal < -kPi && wayOn() == seed) {
        std::unordered_map<const CVertex*, int> passes;
        for (const PathRecord& r : path_) ++passes[r.reversed ? r.edge->GetEndVertex() : r.edge->GetStartVertex()];
        for (const PathRecord& r : path_)
          if (passes[r.reversed ? r.edge->GetEndVertex() : r.edge->GetStartVertex()] == 1)
            outside.try_emplace(StartKey(r.edge, r.reversed), true);
        return nullptr;
      }
      if (total < 0 || blocked) return nullptr;
      CFace* face = MakeFaceFromPath(plane);
      ResolveContainment(face);
      NoteMade(face);
      return face;
    }
    CEdge* next = ChooseNextEdge(plane, w, last, total);
    if (!next || onPath(next)) return nullptr;
    edge = next;
    vertex = w;
  }
  return nullptr;
}

CFace* CMergeController::MakeFaceFromPath(const CPlane& plane) {
  auto* loop = new CLoop();
  RecordNew(loop);
  for (const PathRecord& r : path_) {
    auto* u = new CEdgeUse(r.edge, r.reversed);
    RecordNew(u);
    loop->AddEdgeUseToTail(u);
  }
  const CVector3D n = plane.GetNormal();
  loop->ComputeIsConvex(n);
  if (loop->ComputeDirection(n) < 0) loop->Flip();
  auto* face = new CFace();
  RecordNew(face);
  RecordChange(face);
  face->SetPlane(plane);
  face->AddLoop(loop);
  Report(std::make_shared<CMergeEventFindFace>(face));
  return face;
}

namespace {

enum class Relation { kDisjoint, kTouching, kCrossing, kBInsideA, kAInsideB };

// Classifies the points of `points` against `against`: 0 none, else the
// common class, or -1 when they differ; touching when any is on a boundary.
int ClassifyAll(const FaceProjection& against, std::span<const CVector2D> points, bool outerOnly, bool& touching) {
  int common = 0;
  for (const CVector2D& q : points) {
    const int c = against.ClassifyPoint(q, outerOnly);
    if (c == PT_ON_EDGE || c == PT_ON_VERTEX) {
      touching = true;
      return 0;
    }
    if (common == 0)
      common = c;
    else if (common != c)
      return -1;
  }
  return common;
}

std::span<const CVector2D> PointsOf(const FaceProjection& p, bool outerOnly) {
  if (!outerOnly) return p.points;
  return p.face->GetNumLoops() > 0 ? p.GetLoopPoints(p.face->GetLoop(0)) : std::span<const CVector2D>();
}

Relation FaceRelation(const FaceProjection& a, const FaceProjection& b, bool outerOnly) {
  if (a.maxU < b.minU || b.maxU < a.minU || a.maxV < b.minV || b.maxV < a.minV) return Relation::kDisjoint;
  bool touching = false;
  const int bInA = ClassifyAll(a, PointsOf(b, outerOnly), outerOnly, touching);
  if (touching) return Relation::kTouching;
  if (bInA == -1) return Relation::kCrossing;
  const int aInB = ClassifyAll(b, PointsOf(a, outerOnly), outerOnly, touching);
  if (touching) return Relation::kTouching;
  if (aInB == -1 || (aInB == PT_INSIDE && bInA == PT_INSIDE)) return Relation::kCrossing;
  if (bInA == PT_INSIDE && aInB == PT_OUTSIDE) return Relation::kBInsideA;
  if (bInA == PT_OUTSIDE && aInB == PT_INSIDE) return Relation::kAInsideB;
  if (bInA == PT_OUTSIDE && aInB == PT_OUTSIDE) return Relation::kDisjoint;
  return Relation::kCrossing;
}

enum class LoopPlace { kNone, kInside, kOutside, kMixed };

// Where hole h of q lies against the outer loop of a (both projected alike).
LoopPlace LoopRelation(const FaceProjection& a, const FaceProjection& q, const CLoop* h) {
  const std::span<const CVector2D> outer = a.face->GetNumLoops() > 0 ? a.GetLoopPoints(a.face->GetLoop(0))
                                                                     : std::span<const CVector2D>();
  LoopPlace place = LoopPlace::kNone;
  for (const CVector2D& p : q.GetLoopPoints(h)) {
    LoopPlace here;
    if (p.x <= a.minU - kTol || p.x >= a.maxU + kTol || p.y <= a.minV - kTol || p.y >= a.maxV + kTol) {
      here = LoopPlace::kOutside;
    } else {
      const int c = ClassifyPointInPolygon(p, outer.data(), static_cast<int>(outer.size()));
      if (c == PT_ON_EDGE || c == PT_ON_VERTEX) continue;
      here = c == PT_INSIDE ? LoopPlace::kInside : LoopPlace::kOutside;
    }
    if (place == LoopPlace::kNone)
      place = here;
    else if (place != here)
      return LoopPlace::kMixed;
  }
  return place;
}

std::vector<const CEdge*> EdgesOf(const CLoop* loop) {
  std::vector<const CEdge*> edges;
  ForEachInCycle(loop->GetEdgeUseHead(), [&edges](CEdgeUse* u) { edges.push_back(u->GetEdge()); });
  std::sort(edges.begin(), edges.end());
  return edges;
}

// Whether a hole of face runs along exactly the edges of loop.
bool HasHoleAlong(const CFace* face, const CLoop* loop) {
  const std::vector<const CEdge*> edges = EdgesOf(loop);
  for (int i = 1; i < face->GetNumLoops(); ++i)
    if (EdgesOf(face->GetLoop(i)) == edges) return true;
  return false;
}

}  // namespace

int CMergeController::ResolveContainment(CFace* f) {
  if (f->GetNumLoops() == 0) return 0;
  auto projection = std::make_unique<FaceProjection>(f);
  const CBoundingBox box = f->GetBoundingBox();
  std::vector<CFace*> inner, containers;
  // The component's faces and those this merge made and has not added yet.
  std::vector<CFace*> others;
  for (CEntity* e : component_->SpatialIndex().Overlapping(box, kTypeFace)) others.push_back(static_cast<CFace*>(e));
  for (CFace* made : madeNear_.Near(box))
    if (entity_pool::Live(made) && made->GetID() > 0 && !component_->Lists(made)) others.push_back(made);
  for (CFace* q : others) {
    if (q == f || q->GetID() <= 0 || q->GetNumLoops() == 0) continue;
    if (!q->GetBoundingBox().CompareIntersectWithEPS(box, kTol) || !q->GetPlane().IsSameTo2(f->GetPlane())) continue;
    const FaceProjection qp(q);
    Relation r = FaceRelation(*projection, qp, false);
    if (r == Relation::kTouching || r == Relation::kCrossing) r = FaceRelation(*projection, qp, true);
    if (r == Relation::kBInsideA) {
      if (q->GetPlane().GetNormal().Dot(f->GetPlane().GetNormal()) < 0) q->Flip();
      inner.push_back(q);
    } else if (r == Relation::kAInsideB) {
      containers.push_back(q);
    }
  }
  int count = 0;
  if (!containers.empty() && containers.front()->GetPlane().GetNormal().Dot(f->GetPlane().GetNormal()) < 0) f->Flip();
  for (CFace* q : inner) {
    if (HasHoleAlong(f, q->GetOuterLoop())) continue;  // the hole is there already
    CLoop* hole = surgery::MakeNewHole(f, q->GetOuterLoop());
    projection = std::make_unique<FaceProjection>(f);
    Report(std::make_shared<CMergeEventFaceAddHole>(f, hole));
    ++count;
  }
  for (CFace* q : containers) {
    if (q->GetNumLoops() > 1) {
      auto qp = std::make_unique<FaceProjection>(q);
      std::vector<CLoop*> holes;
      for (int i = 1; i < q->GetNumLoops(); ++i) holes.push_back(q->GetLoop(i));
      for (CLoop* h : holes) {
        if (LoopRelation(*projection, *qp, h) != LoopPlace::kInside) continue;
        if (h->FindCoplaneFace()) {
          Report(std::make_shared<CMergeEventFaceRemoveHole>(q, h));
          q->RemoveLoop(h);
          qp = std::make_unique<FaceProjection>(q);
        } else {
          q->RemoveLoopNotDelete(h);
          surgery::AddHole(f, h);
          qp = std::make_unique<FaceProjection>(q);
          projection = std::make_unique<FaceProjection>(f);
          ++count;
          Report(std::make_shared<CMergeEventFaceAddHole>(f, h));
        }
      }
    }
    if (HasHoleAlong(q, f->GetOuterLoop())) continue;  // f fills a hole q has already
    CLoop* hole = surgery::MakeNewHole(q, f->GetOuterLoop());
    Report(std::make_shared<CMergeEventFaceAddHole>(q, hole));
    ++count;
  }
  return count;
}

void CMergeController::NoteMade(CFace* f) {
  madeFaces_.push_back(f);
  madeNear_.Add(f);
}

bool CMergeController::FaceGrid::Cells(const CBoundingBox& box, int64_t c[6]) const {
  if (BoxEmpty(box)) return false;
  const double lo[3] = {box.min_x, box.min_y, box.min_z}, hi[3] = {box.max_x, box.max_y, box.max_z};
  for (int i = 0; i < 3; ++i) {
    c[i] = static_cast<int64_t>(std::floor((lo[i] - kTol) / cellSize_));
    c[3 + i] = static_cast<int64_t>(std::floor((hi[i] + kTol) / cellSize_));
  }
  return true;
}

namespace {
uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
  return (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full) ^
         (static_cast<uint64_t>(z) * 0x165667B19E3779F9ull);
}
}  // namespace

void CMergeController::FaceGrid::Add(CFace* f) {
  faces_.push_back(f);
  boxes_.push_back(f->GetBoundingBox());
  const auto index = static_cast<uint32_t>(faces_.size() - 1);
  if (cellSize_ > 0) Place(index);
  // The cell size is about twice the faces' typical size. It is chosen again
  // (and every face placed anew) whenever the faces have doubled in number
  // since the last choice and a quarter of them span too many cells: faces
  // made later in a merge may be far smaller than the first ones.
  const bool unsized = cellSize_ == 0;
  if (!unsized && (big_.size() * 4 <= faces_.size() || faces_.size() < 2 * sizedFor_)) return;
  double extent = 0;
  size_t counted = 0;
  for (const CBoundingBox& b : boxes_)
    if (!BoxEmpty(b)) {
      extent += std::max({b.max_x - b.min_x, b.max_y - b.min_y, b.max_z - b.min_z});
      ++counted;
    }
  if (counted == 0) {
    big_.push_back(index);  // no size to go by yet: met by every query
    return;
  }
  cellSize_ = std::max(2 * extent / static_cast<double>(counted), 100 * kTol);
  sizedFor_ = faces_.size();
  cells_.clear();
  big_.clear();
  for (uint32_t i = 0; i < faces_.size(); ++i) Place(i);
}

void CMergeController::FaceGrid::Place(uint32_t index) {
  int64_t c[6];
  if (!Cells(boxes_[index], c) || (c[3] - c[0] + 1) * (c[4] - c[1] + 1) * (c[5] - c[2] + 1) > 64) {
    big_.push_back(index);
    return;
  }
  for (int64_t x = c[0]; x <= c[3]; ++x)
    for (int64_t y = c[1]; y <= c[4]; ++y)
      for (int64_t z = c[2]; z <= c[5]; ++z) cells_[CellKey(x, y, z)].push_back(index);
}

std::vector<CFace*> CMergeController::FaceGrid::Near(const CBoundingBox& box) const {
  std::vector<uint32_t> found = big_;
  int64_t c[6];
  if (cellSize_ > 0 && Cells(box, c)) {
    if ((c[3] - c[0] + 1) * (c[4] - c[1] + 1) * (c[5] - c[2] + 1) > static_cast<int64_t>(faces_.size())) {
      found.resize(faces_.size());
      for (uint32_t i = 0; i < faces_.size(); ++i) found[i] = i;
    } else {
      for (int64_t x = c[0]; x <= c[3]; ++x)
        for (int64_t y = c[1]; y <= c[4]; ++y)
          for (int64_t z = c[2]; z <= c[5]; ++z)
            if (auto it = cells_.find(CellKey(x, y, z)); it != cells_.end())
              found.insert(found.end(), it->second.begin(), it->second.end());
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<CFace*> out;
  out.reserve(found.size());
  for (uint32_t i : found) out.push_back(faces_[i]);
  return out;
}

// Vertices the merge left without edges are released, not leaked.
void CMergeController::ReleaseEmptied() {
  IUndoManager* journal = RecordingOn() ? Active().activeUndoManager : nullptr;
  std::unordered_set<CVertex*> done;
  for (CVertex* v : emptied_) {
    if (!done.insert(v).second || !entity_pool::Live(v) || v->GetID() <= 0 || v->GetEdgeCount() != 0) continue;
    if (component_->HasVertex(v)) component_->RemoveVertex(v, journal);
    v->DeleteByUndoManager();
  }
}
