/*
 * Edits the topology of a component in place: splitting edges at vertices, cutting and joining
 * loops and faces along chains of edges, merging two edges through a vertex of degree two, and
 * adding lines whose ends are found or made on existing edges. Edge uses sit in two linked
 * structures, the prev/next cycle of their loop and the ring of their edge, so most functions
 * relink the cycle by hand and then reset the uses' parent loops through UpdateEdgeUseParent.
 * Every new entity goes through RecordNew and every removal through DeleteByUndoManager, so the
 * undo recording sees each step. Functions that cut loops or faces return the new piece, or null
 * when nothing was split off; joining leaves the emptied loop or face for the caller to remove.
 */
#include "operations/surgery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "base/kernel_output.h"
#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/face_projection.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/spatial_index.h"

namespace surgery {

// A copy of the edge's ring, so callers can relink or delete its uses while walking it.
std::vector<CEdgeUse*> RingOf(const CEdge* e) { return ToVector(Ring(e)); }

namespace {

// A loop whose ComputeDirection magnitude is below this is treated as having no area.
constexpr double kAreaEps = 0.001;

// Deletes a use through the undo manager, noting it in `deleted` (a use
// freed at once must not be touched again).
void DeleteUse(CEdgeUse* u, std::vector<CEdgeUse*>* deleted) {
  // Noted before the deletion, while the pointer still names the use.
  if (deleted) deleted->push_back(u);
  u->DeleteByUndoManager();
}

bool Contains(const std::vector<CEdgeUse*>& uses, const CEdgeUse* u) {
  return std::find(uses.begin(), uses.end(), u) != uses.end();
}

// Pairs of consecutive uses of one edge, peeled from `use` outwards.
int RemoveTailNoting(CEdgeUse* use, std::vector<CEdgeUse*>* deleted) {
  if (!use) return 0;
  int count = 0;
  auto sameEdge = [](const CEdgeUse* a, const CEdgeUse* b) { return a && b && a->GetEdge() == b->GetEdge(); };
  // A use whose neighbour runs the same edge is a spur that goes out and straight back; each pass
  // deletes one such pair and counts it. Example: in the cycle A B B' C with B and B' on one edge,
  // starting at B' deletes B' and B, then goes on from C.
  while (sameEdge(use->Prev(), use)) {
    CEdgeUse* prev = use->Prev();
    CEdgeUse* next = use->Next();
    DeleteUse(use, deleted);
    if (prev != use) DeleteUse(prev, deleted);
    ++count;
    // The pair was all that was left of the cycle, so there is no use to carry on from.
    if (next == use || next == prev) return count;
    use = next;
  }
  // The same peeling forward, stepping back after each pair.
  while (sameEdge(use->Next(), use)) {
    CEdgeUse* next = use->Next();
    CEdgeUse* prev = use->Prev();
    DeleteUse(use, deleted);
    if (next != use) DeleteUse(next, deleted);
    ++count;
    if (prev == use || prev == next) break;
    use = prev;
  }
  // The number of pairs deleted, not of uses.
  return count;
}

// A new use of edge, starting at `from`, appended to loop's cycle.
CEdgeUse* AppendNewUse(CLoop* loop, CEdge* edge, const CVertex* from) {
  // The use is reversed exactly when it starts at the edge's end vertex.
  auto* u = new CEdgeUse(edge, from != edge->GetStartVertex());
  RecordNew(u);
  loop->AddEdgeUseToTail(u);
  return u;
}

}  // namespace

CVector3D LoopNormal(const CLoop* loop) {
  if (const CFace* f = loop ? loop->GetParentFace() : nullptr) return f->GetPlane().GetNormal();
  return {0, 0, 1};
}

CEdgeUse* InsertEdgeTo(CLoop* loop, CEdgeUse* use, CEdge* edge) {
  // The new use starts where `use` ends and is spliced in right after it; `use` must be in a
  // cycle, since its Next is dereferenced.
  const CVertex* p = use->GetEndVertex();
  auto* n = new CEdgeUse(edge, p != edge->GetStartVertex());
  RecordNew(n);
  n->SetParentLoop(loop);
  n->SetPrev(use);
  n->SetNext(use->Next());
  use->Next()->SetPrev(n);
  use->SetNext(n);
  return n;
}

CEdge* SplitByVertex(CEdge* e, CVertex* v) {
  // e keeps its start and ends at v afterwards; the new edge n runs from v to the old end t and
  // shares e's curve.
  CCurve* curve = e->GetCurve();
  const int dir = curve ? e->GetCurveDir() : 0;
  CVertex* t = e->GetEndVertex();
  // An edge from a vertex to itself keeps its start: the end is the end.
  if (t == e->GetStartVertex()) {
    RecordChange(e);
    e->ConnectEndToVertex(v, false);  // records; the slot is overwritten below
    t->RemoveEdge(e);
  } else {
    e->DisconnectVertex(t);
    e->ConnectEndToVertex(v, false);
  }
  auto* n = new CEdge(v, t, true);
  if (curve) {
    n->SetCurve(curve);
    // n takes e's place at the end of the curve that e's far end touched: the first edge when the
    // curve direction is 2, the last otherwise.
    if (curve->GetFirstEdge() == e && dir == 2) curve->SetFirstEdge(n);
    if (curve->GetLastEdge() == e && dir != 2) curve->SetLastEdge(n);
  }
  for (CEdgeUse* u : RingOf(e)) {
    CLoop* loop = u->GetParentLoop();
    if (!u->Next() || !u->Prev()) continue;  // in no cycle: nothing to extend
    // A forward use ran s to t and now needs e then n, so n goes after it; a reversed use ran t to
    // s and now needs n then e, so n goes after its predecessor.
    if (!u->IsEdgeReversed())
      InsertEdgeTo(loop, u, n);
    else
      InsertEdgeTo(loop, u->Prev(), n);
  }
  return n;
}

void CheckDelete(CVertex* v, CComponent* component);

void CombineTo(CEdge* e, CEdge* other, CVertex* v, CComponent* component) {
  // Only a vertex of degree two between two distinct, curveless edges is merged away; any other
  // case returns with nothing changed.
  if (v->GetEdgeCount() != 2 || e->GetCurve() || other->GetCurve()) return;
  if (e == other || !e->HasVertex(v) || !other->HasVertex(v)) return;
  CVertex* w = other->GetAnotherVertex(v);
  if (!w || w == v) return;
  const bool wasStart = e->GetStartVertex() == v;
  // e's end at v moves to w, so e now spans both edges; the uses of other are deleted rather than
  // moved, so each loop that ran e then other keeps just e's use.
  e->DisconnectVertex(v);
  if (wasStart)
    e->ConnectStartToVertex(w, false);
  else
    e->ConnectEndToVertex(w, false);
  other->DisconnectVertex(v);
  other->DisconnectVertex(w);
  for (CEdgeUse* u : RingOf(other)) u->DeleteByUndoManager();
  Unlist(other, component);
  // other had no vertices left to tell the component that v goes too.
  if (component) component->RemoveVertex(v, RecordingOn() ? Active().activeUndoManager : nullptr);
  Unlist(v, component);  // a vertex may also be listed as an entity
  other->DeleteByUndoManager();
  v->DeleteByUndoManager();
}

void RemoveAllConnectedInnerLoop(CEdge* e) {
  CLoop* last = nullptr;
  // Each pass removes one inner loop found through e: through its face when the face lists it,
  // directly otherwise.
  while (CLoop* loop = e->FindInnerLoop()) {
    if (loop == last) break;  // a loop that would not go: stop rather than spin
    last = loop;
    if (CFace* face = loop->GetParentFace(); face && face->Lists(loop))
      face->RemoveLoop(loop);
    else
      loop->DeleteByUndoManager();
  }
}

bool IsChain(CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo) {
  // True when the edges, in order, walk from vFrom to vTo, each sharing the vertex reached so far.
  // Example: A–B, B–C from A to C passes; the same list from A to B fails. An empty list fails.
  if (edges.empty()) return false;
  CVertex* at = vFrom;
  for (CEdge* e : edges) {
    if (!e || !e->GetStartVertex() || !e->GetEndVertex() || !e->HasVertex(at)) return false;
    at = e->GetAnotherVertex(at);
  }
  return at == vTo;
}

std::vector<CEdge*> CollectChain(CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo) {
  // A single edge needs no walk and is returned without checking its ends.
  if (first == last) return {first};
  std::vector<CEdge*> chain;
  if (vFrom == vTo) return chain;
  std::unordered_set<CEdge*> taken;
  CEdge* e = first;
  CVertex* at = vFrom;
  // Walks from vFrom along first, at each vertex taking the first other edge it lists; a dead end,
  // a missing vertex or an edge met twice ends the walk with an empty result.
  while (e && e->HasVertex(at) && taken.insert(e).second) {
    chain.push_back(e);
    at = e->GetAnotherVertex(at);
    if (!at) break;
    if (at == vTo) return chain;
    CEdge* next = nullptr;
    for (int i = 0; i < at->GetEdgeCount() && !next; ++i)
      if (at->GetEdgeByIndex(i) != e) next = at->GetEdgeByIndex(i);
    e = next;
  }
  return {};  // the chain ends before vTo
}

// Only the cycles change hands; each loop object keeps its face and outer flag, and the uses are
// reassigned to their new loops.
void ExchangeEdgeUseWithLoop(CLoop* a, CLoop* b) {
  CEdgeUse* head = a->GetEdgeUseHead();
  a->SetEdgeUseHead(b->GetEdgeUseHead());
  b->SetEdgeUseHead(head);
  a->UpdateEdgeUseParent();
  b->UpdateEdgeUseParent();
}

CLoop* SplitLoop(CLoop* loop, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo) {
  // a and b are the uses ending at vFrom and vTo.
  CEdgeUse* a = loop->FindEdgeUseBeforVertex(vFrom);
  if (!a) return nullptr;
  CEdgeUse* b = loop->FindEdgeUseBeforVertex(vTo);
  if (!b || !IsChain(vFrom, edges, vTo)) return nullptr;
  const bool pinched = a == b;  // a closed chain that leaves and returns at one vertex
  if (!pinched) {
    CEdgeUse* a2 = a->Next();
    CEdgeUse* b2 = b->Next();
    // Crossing the links after a and after b cuts the cycle in two: one closes from b2 round to a,
    // the other from a2 round to b.
    a->SetNext(b2);
    b2->SetPrev(a);
    b->SetNext(a2);
    a2->SetPrev(b);
  }
  loop->SetEdgeUseHead(a);
  loop->UpdateEdgeUseParent();
  auto* m = new CLoop();
  RecordNew(m);
  if (!pinched) {
    m->SetEdgeUseHead(b);
    m->UpdateEdgeUseParent();
  }
  // The chain runs forward after a in the old loop (vFrom to vTo, leading into b2) and backwards
  // after b in the new one (vTo to vFrom, leading into a2).
  for (CEdge* e : edges) a = InsertEdgeTo(loop, a, e);
  if (!pinched) {
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) b = InsertEdgeTo(m, b, *it);
  } else {
    // The new loop is the chain alone, run backwards.
    const CVertex* at = vTo;
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
      AppendNewUse(m, *it, at);
      at = (*it)->GetAnotherVertex(at);
    }
  }
  const CVector3D n = LoopNormal(loop);
  const double dOld = loop->ComputeDirection(n);
  double dNew = m->ComputeDirection(n);
  // A piece without area is not a loop: the new one is deleted and null returned, though the old
  // loop keeps the inserted chain.
  if (std::fabs(dNew) < kAreaEps) {
    m->DeleteByUndoManager();
    return nullptr;
  }
  // When the old cycle has no area it takes over the new cycle and the new loop is deleted with
  // the old one.
  if (std::fabs(dOld) < kAreaEps) {
    ExchangeEdgeUseWithLoop(loop, m);
    m->DeleteByUndoManager();
    return nullptr;
  }
  // An outer loop's two pieces are both turned to positive direction. For a hole, when the old
  // cycle was positive the cycles are swapped, and the new loop is flipped to positive if it is
  // negative.
  if (loop->IsOuterLoop()) {
    if (dOld < 0) loop->Flip();
    if (dNew < 0) m->Flip();
  } else {
    if (dOld > 0) {
      ExchangeEdgeUseWithLoop(loop, m);
      dNew = dOld;
    }
    if (dNew < 0) m->Flip();
  }
  loop->ComputeIsConvex(n);
  m->ComputeIsConvex(n);
  return m;
}

// Joins other into loop across the chain used as a bridge, walked there and back: after the splice
// loop runs to vFrom, along the chain to vTo, round other from w2 back to w, and back along the
// chain to vFrom. other is left with no uses.
bool CombineOtherLoop(CLoop* loop, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo, CLoop* other) {
  if (loop == other) return false;
  CEdgeUse* a = loop->FindEdgeUseBeforVertex(vFrom);
  if (!a) return false;
  CEdgeUse* w = other->FindEdgeUseBeforVertex(vTo);
  if (!w || !IsChain(vFrom, edges, vTo)) return false;
  CEdgeUse* w2 = w->Next();
  for (CEdge* e : edges) a = InsertEdgeTo(loop, a, e);
  // r1 becomes the first backward use, which starts at vTo and follows w.
  CEdgeUse* r = a;
  CEdgeUse* r1 = nullptr;
  for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
    r = InsertEdgeTo(loop, r, *it);
    if (!r1) r1 = r;
  }
  for (CEdgeUse* u : Cycle(other)) u->SetParentLoop(loop);
  other->SetEdgeUseHead(nullptr);
  a->SetNext(w2);
  w2->SetPrev(a);
  w->SetNext(r1);
  r1->SetPrev(w);
  loop->ComputeIsConvex(LoopNormal(loop));
  return true;
}

void CombineOtherWhenEraseEdge(CLoop* l1, CLoop* l2, CEdge* edge) {
  if (l1 == l2) return;
  CEdgeUse* u1 = edge->FindEdgeUseByLoop(l1);
  CEdgeUse* u2 = edge->FindEdgeUseByLoop(l2);
  if (!u1 || !u2) return;
  const int n1 = l1->GetEdgeCount();
  const int n2 = l2->GetEdgeCount();
  // l2 is flipped first when both run the edge the same way; the run is
  // found beforehand, reading l2's links the way the flip will leave them,
  // so that a case without a defined splice changes nothing.
  const bool flip = u1->IsEdgeReversed() == u2->IsEdgeReversed();
  auto next2 = [flip](CEdgeUse* u) { return flip ? u->Prev() : u->Next(); };
  auto prev2 = [flip](CEdgeUse* u) { return flip ? u->Next() : u->Prev(); };
  // count is the length of the run of consecutive edges l1 and l2 share around edge, found by
  // walking l1 backwards and l2 forwards (as the flip will leave it) and then the other way.
  // Example: two squares sharing one side give count 1 with n1 = n2 = 4.
  int count = 1;
  CEdgeUse *p = u1, *q = u2, *r = u1, *s = u2;
  bool allOfL1 = false;
  if (n1 > 1) {
    for (int guard = 0; guard < n1; ++guard) {
      CEdgeUse* np = p->Prev();
      CEdgeUse* nq = next2(q);
      if (np->GetEdge() != nq->GetEdge()) break;
      p = np;
      q = nq;
      ++count;
      if (p == u1->Next()) {
        allOfL1 = true;
        break;
      }
    }
    if (!allOfL1) {
      for (int guard = 0; guard < n1 && r != u1->Prev(); ++guard) {
        CEdgeUse* nr = r->Next();
        CEdgeUse* ns = prev2(s);
        if (nr->GetEdge() != ns->GetEdge()) break;
        r = nr;
        s = ns;
        ++count;
      }
    }
  }
  // Both loops are the same run of edges: nothing to join.
  if (count == n1 && count == n2) return;
  // All of l1 shared while l2 goes on, a loop of one use, or a run longer
  // than l2: no splice is defined, and the faces are left as they are.
  if (count >= n1 || count > n2) return;
  if (flip) l2->Flip();
  CEdgeUse *P = p, *Q = q, *R = r, *S = s;
  // l1's remaining uses are joined to l2's remaining uses past both ends of the run; the shared
  // uses of l1 close into their own cycle from R, which is deleted, and l2 is left holding its
  // shared uses. In the two-squares example l1 ends with six uses.
  l1->SetEdgeUseHead(P->Prev());
  l2->SetEdgeUseHead(Q);
  P->Prev()->SetNext(Q->Next());
  Q->Next()->SetPrev(P->Prev());
  R->Next()->SetPrev(S->Prev());
  S->Prev()->SetNext(R->Next());
  P->SetPrev(R);
  R->SetNext(P);
  Q->SetNext(S);
  S->SetPrev(Q);
  l1->UpdateEdgeUseParent();
  l2->UpdateEdgeUseParent();
  for (CEdgeUse* u : ToVector(CycleFrom(R))) {
    u->SetParentLoop(nullptr);
    u->DeleteByUndoManager();
  }
  l1->ComputeIsConvex(LoopNormal(l1));
}

int RemoveTail(CEdgeUse* use) { return RemoveTailNoting(use, nullptr); }

CLoop* SplitAtBridgeEdge(CLoop* loop, CEdge* edge) {
  CEdgeUse* u1 = edge->FindEdgeUseByLoop(loop);
  if (!u1) return nullptr;
  CEdgeUse* u2 = nullptr;
  // The other use of edge inside this loop, found along the ring from u1's partner.
  for (CEdgeUse* u : RingFrom(u1->Partner())) {
    if (u == u1) break;
    if (u->GetParentLoop() == loop) {
      u2 = u;
      break;
    }
  }
  if (!u2) return nullptr;
  CEdgeUse* a = u1->Prev();
  CEdgeUse* b = u1->Next();
  CEdgeUse* c = u2->Prev();
  CEdgeUse* d = u2->Next();
  std::vector<CEdgeUse*> deleted;
  // Uses running the edge the same way cannot bridge; only the spurs beside them are peeled.
  if (u1->IsEdgeReversed() == u2->IsEdgeReversed()) {
    RemoveTailNoting(a, &deleted);
    if (!Contains(deleted, c)) RemoveTailNoting(c, &deleted);
    return nullptr;
  }
  const bool adjacent = u2 == a || u2 == b;
  if (u2 == a) KernelPrint("TODO");
  if (u2 == b) KernelPrint("TODO");
  if (adjacent) {
    // A dangling edge: the edge runs out and straight back. Deleting both
    // uses closes the cycle over them; what is left of a longer dangling
    // chain is peeled off the same way. No loop is split off.
    CEdgeUse* keep = u2 == b ? a : c;  // the use before the pair
    DeleteUse(u1, &deleted);
    DeleteUse(u2, &deleted);
    if (!Contains(deleted, keep)) {
      if (loop->GetEdgeUseHead() != keep) loop->SetEdgeUseHead(keep);
      RemoveTailNoting(keep, &deleted);
      loop->ComputeIsConvex(LoopNormal(loop));
    }
    return nullptr;
  }
  DeleteUse(u1, &deleted);
  DeleteUse(u2, &deleted);
  // Relinking across the two deleted uses cuts the cycle into one from a and one from c.
  a->SetNext(d);
  d->SetPrev(a);
  c->SetNext(b);
  b->SetPrev(c);
  auto* m = new CLoop();
  RecordNew(m);
  m->SetParentFace(loop->GetParentFace());
  loop->SetEdgeUseHead(a);
  loop->UpdateEdgeUseParent();
  m->SetEdgeUseHead(c);
  m->UpdateEdgeUseParent();
  RemoveTailNoting(a, &deleted);
  if (!Contains(deleted, c)) RemoveTailNoting(c, &deleted);
  const CVector3D n = LoopNormal(loop);
  const bool pos1 = loop->ComputeDirection(n) > 0;
  const bool pos2 = m->ComputeDirection(n) > 0;
  // An outer loop left non-positive gives its place to a positive new piece, which then counts as
  // a hole; otherwise a non-positive new piece is marked as a hole.
  if (loop->IsOuterLoop() && !pos1) {
    if (pos2) {
      ExchangeEdgeUseWithLoop(loop, m);
      m->SetIsOuterLoop(false);
    }
  } else if (!pos2) {
    m->SetIsOuterLoop(false);
  }
  loop->ComputeIsConvex(n);
  m->ComputeIsConvex(n);
  return m;
}

CFace* SplitFace(CFace* face, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* loop) {
  // An empty chain from CollectChain fails IsChain, so no face is made and null is returned.
  return SplitFaceAlong(face, vFrom, CollectChain(vFrom, first, last, vTo), vTo, loop);
}

CFace* SplitFaceAlong(CFace* face, CVertex* vFrom, const std::vector<CEdge*>& chain, CVertex* vTo, CLoop* loop) {
  // The new face takes the split-off loop as its only loop, with a copy of the texture record;
  // holes are checked for moving only when the outer loop was split.
  CLoop* m = SplitLoop(loop, vFrom, chain, vTo);
  if (!m) return nullptr;
  auto* f = new CFace();
  RecordNew(f);
  f->AddLoop(m);
  f->SetPlane(face->GetPlane());
  f->SetMaterial(face->GetMaterial());
  if (CFaceTextureCoords* t = face->GetTextureCoords()) {
    CEntity* copy = t->MakeCopy();
    RecordNew(copy);
    f->SetTextureCoords(static_cast<CFaceTextureCoords*>(copy));
  }
  if (loop->IsOuterLoop()) CheckAndMoveInnerLoop(face, f);
  face->MarkDirty();
  face->UpdatePlane();
  f->MarkDirty();
  f->UpdatePlane();
  return f;
}

void CheckAndMoveInnerLoop(CFace* face, CFace* to) {
  if (face->GetNumLoops() < 2) return;
  // The projection reflects the face after the split, so a hole with any vertex outside the face's
  // remaining outline moves to `to`.
  const FaceProjection projection(face);
  std::vector<CLoop*> moving;
  for (int i = 1; i < face->GetNumLoops(); ++i) {
    CLoop* hole = face->GetLoop(i);
    for (const CEdgeUse* u : Cycle(hole)) {
      const CVertex* v = u->GetStartVertex();
      if (v && projection.ClassifyPoint(projection.Project(v->Pos()), true) == PT_OUTSIDE) {
        moving.push_back(hole);
        break;
      }
    }
  }
  for (CLoop* hole : moving) {
    face->RemoveLoopNotDelete(hole);
    to->AddLoop(hole);
  }
}

void CombineOtherFace(CFace* face, CFace* other, CEdge* edge) {
  CEdgeUse* a = edge->FindEdgeUseByFace(face);
  CEdgeUse* b = edge->FindEdgeUseByFace(other);
  if (!a || !b || face == other) return;
  // other's outer loop is joined into face's, and its holes move to face; other itself is neither
  // removed nor deleted here.
  CombineOtherWhenEraseEdge(a->GetParentLoop(), b->GetParentLoop(), edge);
  std::vector<CLoop*> holes;
  for (int i = 1; i < other->GetNumLoops(); ++i) holes.push_back(other->GetLoop(i));
  for (CLoop* hole : holes) {
    other->RemoveLoopNotDelete(hole);
    AddHole(face, hole);
  }
}

CLoop* CombineWithSelf(CFace* face, CEdge* edge) {
  CEdgeUse* u = edge->FindEdgeUseByFace(face);
  if (!u) return nullptr;
  CLoop* m = SplitAtBridgeEdge(u->GetParentLoop(), edge);
  // A hole piece joins the face's loops; an outer piece is returned unlisted.
  if (m && !m->IsOuterLoop()) AddHole(face, m);
  // An outer piece belongs to no face: it must not name this one, which may
  // be deleted while the piece's uses still sit in their edges' rings.
  else if (m)
    m->SetParentFace(nullptr);
  return m;
}

CLoop* MakeNewHole(CFace* face, CLoop* loop) {
  auto* h = new CLoop();
  RecordNew(h);
  for (const CEdgeUse* u : Cycle(loop)) {
    // The copy uses the same edges with the same orientations; AddHole may then flip it.
    auto* copy = new CEdgeUse(u->GetEdge(), u->IsEdgeReversed());
    RecordNew(copy);
    h->AddEdgeUseToTail(copy);
  }
  AddHole(face, h);
  return h;
}

void AddHole(CFace* face, CLoop* loop) {
  // A hole runs with non-positive direction against the face normal.
  if (loop->ComputeDirection(face->GetPlane().GetNormal()) > 0) loop->Flip();
  loop->SetIsOuterLoop(false);
  face->AddLoop(loop);
  face->MarkDirty();
}

void CombineTwoLoops(CFace* face, CLoop* l1, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* l2) {
  CombineTwoLoopsAlong(face, l1, vFrom, CollectChain(vFrom, first, last, vTo), vTo, l2);
}

void CombineTwoLoopsAlong(CFace* face, CLoop* l1, CVertex* vFrom, std::vector<CEdge*> chain, CVertex* vTo, CLoop* l2) {
  if (chain.empty()) return;
  CLoop* removed = nullptr;
  // The outer loop is the one kept: when l1 is a hole and l2 outer, the chain is reversed and l1
  // is joined into l2. The chain is taken by value for that reversal.
  if (l1->IsOuterLoop() || !l2->IsOuterLoop()) {
    if (CombineOtherLoop(l1, vFrom, chain, vTo, l2)) removed = l2;
  } else {
    std::reverse(chain.begin(), chain.end());
    if (CombineOtherLoop(l2, vTo, chain, vFrom, l1)) removed = l1;
  }
  if (removed) face->RemoveLoop(removed);
}

namespace {

// Whether p lies in box widened by 0.001 on each side.
bool InWidenedBox(const CBoundingBox& box, const CVector3D& p) {
  // The bounds are strict: a point exactly 0.001 beyond a side is outside.
  constexpr double w = 0.001;
  return !(p.x <= box.min_x - w || p.x >= box.max_x + w || p.y <= box.min_y - w || p.y >= box.max_y + w ||
           p.z <= box.min_z - w || p.z >= box.max_z + w);
}

}  // namespace

CVertex* FindAtPoint(CComponent* c, const CVector3D& p, std::vector<CEdge*>& hits) {
  CVertex* found = nullptr;
  hits.clear();
  auto test = [&](CEdge* e) {
    // 1 and 2 are hits at the start and end vertex, 3 a hit on the edge's interior; any other
    // value is no hit. The first vertex hit is the result, and every hit edge is listed.
    switch (e->TestWithPoint(p)) {
      case 1:
        if (!found) found = e->GetStartVertex();
        break;
      case 2:
        if (!found) found = e->GetEndVertex();
        break;
      case 3: break;
      default: return;
    }
    hits.push_back(e);
  };
  // The faces and edges whose widened box holds p, in the component's order.
  for (CEntity* e : c->SpatialIndex().Candidates(p)) {
    // An edge shared by several candidate faces, or listed itself too, is tested and listed once
    // for each.
    if (e->Type() == kTypeFace) {
      auto* face = static_cast<CFace*>(e);
      if (!InWidenedBox(face->GetBoundingBox(), p)) continue;
      for (const CLoop* loop : LoopsOf(face))
        for (const CEdgeUse* u : Cycle(loop))
          if (CEdge* edge = u->GetEdge()) test(edge);
    } else if (e->Type() == kTypeEdge) {
      auto* edge = static_cast<CEdge*>(e);
      if (InWidenedBox(edge->GetBoundingBox(), p)) test(edge);
    }
  }
  return found;
}

CVertex* PopulateVertex(CComponent* c, const CVector3D& p) {
  std::vector<CEdge*> hits;
  // With no vertex hit, every listed edge was hit in its interior.
  if (CVertex* found = FindAtPoint(c, p, hits)) return found;
  auto* v = new CVertex(p);
  RecordNew(v);
  for (CEdge* e : hits) {
    const CVertex* s = e->GetStartVertex();
    const CVertex* t = e->GetEndVertex();
    // A duplicate hit, once its edge has been split at v, ends at p and is skipped, so no edge is
    // split at v twice.
    if ((s && p.IsEqul(s->Pos())) || (t && p.IsEqul(t->Pos()))) continue;
    c->AddEntity(SplitByVertex(e, v));
  }
  return v;
}

CEdge* AddLine(CComponent* c, const CVector3D& p1, const CVector3D& p2) {
  CVertex* vFrom = PopulateVertex(c, p1);
  // Two points that coincide name one vertex, even a fresh one that the
  // second search could not find (a free vertex is in no list).
  CVertex* vTo = p2.IsEqul(vFrom->Pos()) ? vFrom : PopulateVertex(c, p2);
  // An edge already joining the two vertices is reused; when both points name one vertex, any edge
  // at it passes, so the first listed is returned.
  for (int i = 0; i < vFrom->GetEdgeCount(); ++i)
    if (CEdge* e = vFrom->GetEdgeByIndex(i); e->HasVertex(vTo)) return e;
  auto* e = new CEdge(vFrom, vTo, true);
  c->AddEntity(e);
  return e;
}

void Unlist(CEntity* e, CComponent* component) {
  while (component && component->Entities().contains(e)) component->RemoveEntity(e);
  while (CComponent* lister = CComponent::ListerOf(e)) {
    if (!lister->Entities().contains(e)) break;
    lister->RemoveEntity(e);
  }
}

void CheckDelete(CVertex* v, CComponent* component) {
  // A vertex with no edges is deleted.
  if (v->GetEdgeCount() == 0) {
    // Neither the component's vertex list nor any entity list (a free
    // vertex may be listed as an entity) may keep a deleted vertex.
    if (component) component->RemoveVertex(v, RecordingOn() ? Active().activeUndoManager : nullptr);
    Unlist(v, component);
    v->DeleteByUndoManager();
    return;
  }
  if (v->GetEdgeCount() != 2) return;
  CEdge* e0 = v->GetEdgeByIndex(0);
  CEdge* e1 = v->GetEdgeByIndex(1);
  const CVertex* o0 = e0->GetAnotherVertex(v);
  const CVertex* o1 = e1->GetAnotherVertex(v);
  if (!o0 || !o1 || e0 == e1) return;
  // A vertex of degree two that lies on the segment between its two neighbours is merged away;
  // CombineTo may still refuse, for instance when either edge has a curve.
  if (CEdge::IsPointOnEdge(v->Pos(), o0->Pos(), o1->Pos())) CombineTo(e0, e1, v, component);
}

}  // namespace surgery
