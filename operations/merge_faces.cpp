// Phase 7 of the merge: faces cut by new chains and new faces along closed
// cycles of coplanar edges.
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

// Phase 7: faces cut by new chains, new faces along closed cycles, holes.
void MergeRun::FindFaces() {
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
  for (int pass = 0; pass < 8 && find_.faceCuts > 0; ++pass) {
    const size_t before = find_.faceCuts;
    for (const auto& [id, entity] : seeds) {
      if (!Alive(id, entity)) continue;
      auto* e = static_cast<CEdge*>(entity);
      if (!Connected(e) || UseCount(e) != 0 || e->GetStartVertex()->GetEdgeCount() < 2 ||
          e->GetEndVertex()->GetEdgeCount() < 2)
        continue;
      TrySplitFace(e);
    }
    if (find_.faceCuts == before) break;
  }
  for (CFace* f : Live<CFace>(newEntities_, kTypeFace))
    if (ResolveContainment(f) > 0) ++containmentChanges_;
  for (CFace* f : made_.faces)
    if (entity_pool::Live(f) && f->GetID() > 0) component_->AddEntity(f);
}

bool MergeRun::TrySplitFace(CEdge* e) {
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
    for (const CEdge* e : EdgesAt(v))
      for (const CEdgeUse* u : Ring(e))
        if (u->GetParentLoop()) return true;
    return false;
  };
  if (!onALoop(start) && onALoop(end)) {
    std::swap(start, end);
    std::swap(first, last);
  }
  std::vector<CLoop*> loops;
  for (const CEdge* e : EdgesAt(start))
    for (const CEdgeUse* u : Ring(e)) {
      CLoop* l = u->GetParentLoop();
      if (l && std::find(loops.begin(), loops.end(), l) == loops.end()) loops.push_back(l);
    }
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
      ++find_.faceCuts;
      Report(std::make_shared<CMergeEventSplitFace>(face, made, first, last, start, to));
      return true;
    }
    const bool keepsLoop = loop->IsOuterLoop() || !loop2->IsOuterLoop();
    // Made before the join, which may free the loop it removes.
    auto event = std::make_shared<CMergeEventFaceCombineTwoLoop>(face, loop, keepsLoop ? loop : loop2);
    surgery::CombineTwoLoopsAlong(face, loop, start, chain, to, loop2);
    ++find_.faceCuts;
    Report(std::move(event));
    return true;
  }
  return false;
}

// The shortest way (fewest edges, the vertices' edge order breaking ties)
// from `from`, a vertex inside face, along edges running inside it and not in
// `taken`, to a vertex on its boundary; empty when there is none.
std::vector<CEdge*> MergeRun::PathToBoundary(CFace* face, CVertex* from, const std::vector<CEdge*>& taken) {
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

void MergeRun::FindFacesFromEdge(CEdge* seed) {
  std::vector<CPlane> planes;
  ++find_.seedEpoch;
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
void MergeRun::CollectPlanes(CEdge* seed, CEdge* edge, CVertex* vertex, std::vector<CPlane>& planes) {
  std::vector<std::pair<CEdge*, CVertex*>>& todo = find_.planeTodo;
  todo.assign(1, {edge, vertex});
  const CVector3D s = seed->GetStartVertex()->Pos();
  const CVector3D along = seed->GetEndVertex()->Pos() - s;
  CVector3D met[2];
  int metCount = 0, metNext = 0;
  while (!todo.empty()) {
    auto [from, at] = todo.back();
    todo.pop_back();
    *find_.planeVisited.try_emplace(from, find_.seedEpoch).first = find_.seedEpoch;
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
        if (const uint32_t* mark = find_.planeVisited.find(f); mark && *mark == find_.seedEpoch) continue;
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
bool MergeRun::LeadsIntoTree(const CPlane& plane, CEdge* f, CVertex* w) {
  CVertex* x = f->GetAnotherVertex(w);
  // The edges do not change while faces are found: each answer holds for
  // the whole phase.
  const auto [memo, fresh] = MemoFor(plane).intoTree.try_emplace(StartKey(f, x == f->GetStartVertex()), false);
  if (!fresh) return *memo;
  // Breadth first from x, so that a way back round close by is found before
  // long chains are walked. Only vertices that do not have exactly two edges
  // are remembered: a way back round through a chain of two-edge vertices
  // still reaches a remembered vertex (or w) at its far end.
  std::vector<CVertex*>& seen = find_.treeSeen;
  std::vector<std::pair<CVertex*, CEdge*>>& queue = find_.treeQueue;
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

CEdge* MergeRun::ChooseNextEdge(const CPlane& plane, CVertex* w, CEdge* g, double& total) {
  if (w->GetEdgeCount() < 2) return nullptr;
  const CVector3D n = plane.GetNormal();
  const CVector3D a = Unit(w->Pos() - g->GetAnotherVertex(w)->Pos());
  // The edges on the plane by their turn, the sharpest left first (ties in
  // the vertex's edge order); the first that does not lead into a dangling
  // tree (chains and branches that end nowhere, which cannot bound a face)
  // is the way on. Asked in that order, the costly tree test usually runs
  // once.
  std::vector<Way>& ways = find_.ways;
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

MergeRun::PlaneMemo& MergeRun::MemoFor(const CPlane& plane) {
  for (PlaneMemo& m : find_.planeMemos)
    if (m.plane.x == plane.x && m.plane.y == plane.y && m.plane.z == plane.z && m.plane.w == plane.w) return m;
  find_.planeMemos.push_back({plane, {}, {}});
  return find_.planeMemos.back();
}

CFace* MergeRun::TraceLoop(const CPlane& plane, CEdge* seed) {
  find_.path.clear();
  auto& outside = MemoFor(plane).outsideStarts;
  if (outside.contains(StartKey(seed, false))) return nullptr;
  const CVector3D n = plane.GetNormal();
  CVertex* startVertex = seed->GetStartVertex();
  double total = 0;
  bool blocked = false;
  const uint32_t epoch = ++find_.walkEpoch;
  const auto onPath = [&](const CEdge* e) {
    const uint32_t* mark = find_.onPath.find(e);
    return mark && *mark == epoch;
  };
  auto append = [&](CEdge* e, CVertex* from) {
    const bool reversed = from != e->GetStartVertex();
    find_.path.push_back({e, reversed});
    *find_.onPath.try_emplace(e, epoch).first = epoch;
    for (const CEdgeUse* u : Ring(e)) {
      CFace* f = u->GetParentFace();
      if (!f || !f->GetPlane().IsSameTo2(plane)) continue;
      const bool against = f->GetPlane().GetNormal().Dot(n) < 0;
      if (against != (u->IsEdgeReversed() == reversed)) blocked = true;
    }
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
      if (find_.path.size() < 3) return nullptr;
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
      if (trueTotal < -std::numbers::pi && wayOn() == seed) {
        std::unordered_map<const CVertex*, int> passes;
        for (const PathRecord& r : find_.path) ++passes[r.reversed ? r.edge->GetEndVertex() : r.edge->GetStartVertex()];
        for (const PathRecord& r : find_.path)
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

CFace* MergeRun::MakeFaceFromPath(const CPlane& plane) {
  auto* loop = new CLoop();
  RecordNew(loop);
  for (const PathRecord& r : find_.path) {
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
