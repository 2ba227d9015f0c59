#include "model/check_tracker.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/entity_list.h"
#include "model/references.h"
#include "rules/entity_rules.h"

namespace {

using Mark = CEntity::CheckMark;

// Never destroyed: entities may be destroyed while static objects are torn down.
struct TrackerState {
  // Entities to evaluate at the next check: changed, made, or read by a changed one.
  std::vector<CEntity*> due;
  // The targets that changed entities linked to before their first change.
  std::vector<CEntity*> oldLinks;
  // Entities with links that cannot be found from their targets.
  std::unordered_set<CEntity*> watched;
  // Entities that keep the whole check due.
  std::unordered_set<CEntity*> suspects;
  // Entities outside the pool (members of other objects, on the stack): the
  // lists forget them when they are destroyed, as their memory does not tell.
  std::unordered_set<const CEntity*> unpooled;
  // Which edges name each curve, and the curve each indexed edge named at the
  // last check: a curve's result is read by every edge on it, and those are
  // not all found from the curve's own links. Kept up to date from the
  // changed edges at each check (every write of an edge's curve is preceded
  // by NoteChange), and as entities are destroyed.
  std::unordered_map<const CEntity*, CCurve*> curveOfEdge;
  std::unordered_map<const CEntity*, std::unordered_set<CEdge*>> edgesOfCurve;
  uint64_t serial = 0;
};

void (*g_beforeCheck)() = nullptr;

TrackerState& State() {
  static auto* state = new TrackerState;
  return *state;
}

bool Has(const CEntity* e, uint8_t mark) { return (e->checkMarks() & mark) != 0; }

// Every link is tested before it is followed: an entity that no check
// reaches may name one destroyed since (entities/entity_pool.h). Such a link
// counts as a defect here, which only ever sends the decision to the whole
// check.
bool Ok(const CEntity* e) { return e && entity_pool::Live(e); }
// The same question for the shared rules, which never ask it of null.
const auto kAlive = [](const CEntity* e) { return entity_pool::Live(e); };
template <class T>
T* IfOk(T* e) {
  return Ok(e) ? e : nullptr;
}

bool IsOfClass(const CEntity* e, const EntityClass& cls) { return Ok(e) && e->GetClass() == &cls; }

// The ring and the cycle through head, ending before a destroyed use.
auto LiveRing(CEdgeUse* head) {
  return Chain(IfOk(head), [](CEdgeUse* u) { return IfOk(u->Partner()); });
}
auto LiveCycle(CEdgeUse* head) {
  return Chain(IfOk(head), [](CEdgeUse* u) { return IfOk(u->Next()); });
}

// The edges that name curve and hang together with its end edges through
// their vertices (each edge through its own vertex links, each vertex
// through its edge list): every walk of the curve's chain, its ends' vertices
// and the vertices' other edges stays among these and their vertices. False
// when one of them, or an edge one of their vertices lists, is destroyed or
// of the wrong class; the curve's own walks must not run then.
bool CurveEdges(const CCurve* curve, std::vector<CEdge*>& out) {
  std::unordered_set<const CEdge*> seen;
  auto add = [&](CEdge* e) {
    if (e->GetCurve() == curve && seen.insert(e).second) out.push_back(e);
  };
  for (CEdge* end : {curve->GetFirstEdge(), curve->GetLastEdge()}) {
    if (!Ok(end) || end->Type() != kTypeEdge) return false;
    add(end);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    for (CVertex* v : {out[i]->GetStartVertex(), out[i]->GetEndVertex()}) {
      if (!v) continue;
      if (!Ok(v) || v->Type() != kTypeVertex) return false;
      for (CEdge* at : EdgesAt(v)) {
        if (!Ok(at) || at->Type() != kTypeEdge) return false;
        add(at);
      }
    }
  }
  return true;
}

// The curves whose rules read e besides its own: a curve reads, at each
// vertex of its chain, every edge the vertex lists (its curve and whether it
// is soft). So those of the edges at an edge's vertices, and those of the
// edges at a vertex.
template <class Visit>
void ForEachCurveAround(CEntity* e, Visit visit) {
  auto atVertex = [&visit](CVertex* v) {
    if (!Ok(v)) return;
    for (CEdge* at : EdgesAt(v))
      if (Ok(at) && Ok(at->GetCurve())) visit(at->GetCurve());
  };
  if (e->Type() == kTypeVertex) {
    atVertex(static_cast<CVertex*>(e));
  } else if (e->Type() == kTypeEdge) {
    atVertex(static_cast<CEdge*>(e)->GetStartVertex());
    atVertex(static_cast<CEdge*>(e)->GetEndVertex());
  }
}

// The entities an entity's own links name, in both directions where the
// structure keeps both: an entity whose rules read another's fields is among
// that entity's neighbours, or among its neighbours' neighbours, as long as
// the links involved are found from both ends (Findable). An edge's ring head
// stands for its whole ring and a loop's head for its whole cycle; a use
// also names the uses of its edge's ring.
template <class Visit>
void ForEachNeighbour(CEntity* e, Visit rawVisit) {
  auto visit = [&rawVisit](CEntity* n) {
    if (Ok(n)) rawVisit(n);
  };
  ForEachLink(
      e,
      [&](Link kind, CEntity* target) {
        if (kind == Link::kEdgeRingHead) {
          for (CEdgeUse* u : LiveRing(static_cast<CEdge*>(e)->GetEdgeUseHead())) visit(u);
        } else if (kind == Link::kLoopHead) {
          for (CEdgeUse* u : LiveCycle(static_cast<CLoop*>(e)->GetEdgeUseHead())) visit(u);
        } else {
          visit(target);
        }
      },
      kTopologyLinks);
  if (e->Type() == kTypeEdgeUse)
    if (CEdge* edge = IfOk(static_cast<CEdgeUse*>(e)->GetEdge()))
      for (CEdgeUse* u : LiveRing(edge->GetEdgeUseHead())) visit(u);
}

bool IsNeighbour(CEntity* of, const CEntity* e) {
  bool found = false;
  ForEachNeighbour(of, [&](CEntity* n) { found = found || n == e; });
  return found;
}

// The entities the whole check checks as dependencies of e once e's own rules
// have passed (a component's members count as listed, not as dependencies).
template <class Visit>
void ForEachDependency(CEntity* e, Visit visit) {
  if (e->HasDeleted()) return;
  switch (e->Type()) {
    case kTypeEdge: {
      auto* edge = static_cast<CEdge*>(e);
      visit(edge->GetStartVertex());
      visit(edge->GetEndVertex());
      if (CCurve* curve = edge->GetCurve()) visit(curve);
      if (CEdgeUse* head = edge->GetEdgeUseHead()) {
        CEdgeUse* use = head;
        int steps = 0;
        do {
          visit(use);
          if (!Ok(use)) break;
          use = use->Partner();
        } while (use != head && ++steps < CLoop::MAX_CLOOP_EDGES);
      }
      break;
    }
    case kTypeEdgeUse: {
      auto* use = static_cast<CEdgeUse*>(e);
      visit(use->GetParentLoop());
      visit(use->Prev());
      visit(use->Next());
      visit(use->Partner());
      break;
    }
    case kTypeLoop: {
      auto* loop = static_cast<CLoop*>(e);
      CEdgeUse* use = loop->GetEdgeUseHead();
      const int count = rules::CycleLength(loop, kAlive);
      for (int i = 0; i < count && Ok(use); ++i, use = use->Next()) {
        visit(use);
        visit(use->GetEdge());
      }
      break;
    }
    case kTypeFace: {
      auto* face = static_cast<CFace*>(e);
      for (int i = 0; i < face->GetNumLoops(); ++i) visit(face->GetLoop(i));
      break;
    }
    case kTypeCurve: {
      // The vertices are asked of a curve whose rules passed (CurveSound
      // walked its chain), as the check asks them after its own rules.
      auto* curve = static_cast<CCurve*>(e);
      visit(curve->GetFirstEdge());
      visit(curve->GetLastEdge());
      if (Has(curve, Mark::kMarkSound)) {
        visit(curve->GetFirstVertex());
        visit(curve->GetLastVertex());
      }
      break;
    }
    default:
      break;
  }
}

bool DependsOn(CEntity* e, const CEntity* target) {
  bool found = false;
  ForEachDependency(e, [&](CEntity* d) { found = found || d == target; });
  return found;
}

// ---------------------------------------------------------------------------
// Own rules: true when the whole check would find no defect in e itself (its
// class, its deleted mark, its parent, and every rule of its class other than
// the results of its dependencies). The rules are the check's own
// (rules/entity_rules.h), asked of links the entity pool still holds.

bool BaseSound(const CEntity* e) { return !rules::Deleted(e); }

bool DrawingBaseSound(const CEntity* e) {
  return BaseSound(e) && rules::ParentIsEntity(static_cast<const CEntity*>(e->GetParentComponent()), kAlive);
}

bool VertexSound(const CVertex* v) {
  return IsOfClass(v, kVertexClass) && BaseSound(v) && rules::VertexDefect(v, kAlive) == rules::Defect::kNone;
}

bool EdgeSound(const CEdge* edge) {
  return IsOfClass(edge, kEdgeClass) && DrawingBaseSound(edge) &&
         rules::EdgeDefect(edge, kAlive) == rules::Defect::kNone;
}

bool UseSound(const CEdgeUse* use) {
  return IsOfClass(use, kEdgeUseClass) && BaseSound(use) && rules::UseDefect(use, kAlive) == rules::Defect::kNone;
}

bool LoopSound(const CLoop* loop) {
  return IsOfClass(loop, kLoopClass) && BaseSound(loop) && rules::LoopDefect(loop, kAlive) == rules::Defect::kNone;
}

bool FaceSound(const CFace* face) {
  return IsOfClass(face, kFaceClass) && DrawingBaseSound(face) &&
         rules::FaceDefect(face, kAlive) == rules::Defect::kNone;
}

// Linear in the chain: a curve is evaluated when something of its chain, or
// at its chain's vertices, changed. Its chain is walked only once every edge
// it can reach is known to be allocated (CurveEdges). When only the last
// edge names another curve the check goes on into that curve's chain, which
// is not followed here: such a curve is not proven sound.
bool CurveSound(const CCurve* curve) {
  if (!IsOfClass(curve, kCurveClass) || !BaseSound(curve)) return false;
  auto walkable = [curve] {
    std::vector<CEdge*> around;
    return curve->GetLastEdge()->GetCurve() == curve && CurveEdges(curve, around);
  };
  return rules::CurveDefect(curve, kAlive, walkable) == rules::Defect::kNone;
}

bool OwnRulesPass(CEntity* e) {
  switch (e->Type()) {
    case kTypeVertex: return VertexSound(static_cast<CVertex*>(e));
    case kTypeEdge: return EdgeSound(static_cast<CEdge*>(e));
    case kTypeEdgeUse: return UseSound(static_cast<CEdgeUse*>(e));
    case kTypeLoop: return LoopSound(static_cast<CLoop*>(e));
    case kTypeFace: return FaceSound(static_cast<CFace*>(e));
    default: break;
  }
  if (e->Type() == kTypeCurve) return CurveSound(static_cast<CCurve*>(e));
  // A component's check has no rules of its own; its members are checked as listed entities.
  if (dynamic_cast<CComponent*>(e)) return true;
  if (dynamic_cast<CDrawingElement*>(e)) return DrawingBaseSound(e);
  return BaseSound(e);
}

// Whether every entity whose fields e's rules read will list e among the
// entities to evaluate when it changes: e is its neighbour, or its
// neighbour's neighbour through links that are themselves found.
bool Findable(CEntity* e) {
  // What reads a deleted entity was listed when it changed.
  if (e->HasDeleted()) return true;
  auto neighbourOf = [e](CEntity* target) { return !target || (Ok(target) && IsNeighbour(target, e)); };
  switch (e->Type()) {
    case kTypeVertex: {
      auto* v = static_cast<CVertex*>(e);
      for (int i = 0; i < v->GetEdgeCount(); ++i) {
        const CEdge* edge = v->GetEdgeByIndex(i);
        if (edge && (!Ok(edge) || !edge->HasVertex(v))) return false;
      }
      return true;
    }
    case kTypeEdge: {
      auto* edge = static_cast<CEdge*>(e);
      for (const CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
        if (v && (!Ok(v) || !v->HasEdge(edge))) return false;
      for (const CEdgeUse* u : LiveRing(edge->GetEdgeUseHead()))
        if (u->GetEdge() != edge) return false;
      return true;
    }
    case kTypeEdgeUse: {
      auto* use = static_cast<CEdgeUse*>(e);
      if (CLoop* loop = use->GetParentLoop(); loop && !Has(use, Mark::kMarkInCycle)) {
        // The loop's walk in this check marks its uses; a loop not walked is looked at directly.
        if (!Ok(loop) || Has(loop, Mark::kMarkSeen) || !IsNeighbour(loop, use)) return false;
      }
      // The usual mirrors first; the neighbour walks decide otherwise.
      CEdgeUse* prev = use->Prev();
      CEdgeUse* next = use->Next();
      CEdgeUse* partner = use->Partner();
      if (!neighbourOf(use->GetEdge())) return false;
      const bool prevFound = !prev || (Ok(prev) && prev->Next() == use) || neighbourOf(prev);
      const bool nextFound = !next || (Ok(next) && next->Prev() == use) || neighbourOf(next);
      // The use is in its edge's ring (above), so a partner on the same edge lists it.
      const bool partnerFound = !partner || (Ok(partner) && use->GetEdge() && partner->GetEdge() == use->GetEdge()) ||
                                neighbourOf(partner);
      return prevFound && nextFound && partnerFound;
    }
    case kTypeLoop: {
      auto* loop = static_cast<CLoop*>(e);
      if (CFace* face = loop->GetParentFace(); face && (!Ok(face) || !face->Lists(loop))) return false;
      for (CEdgeUse* u : LiveCycle(loop->GetEdgeUseHead())) {
        CEdge* edge = u->GetEdge();
        if (u->GetParentLoop() != loop || (edge && (!Ok(edge) || !IsNeighbour(edge, u)))) return false;
      }
      return true;
    }
    case kTypeFace: {
      auto* face = static_cast<CFace*>(e);
      for (int i = 0; i < face->GetNumLoops(); ++i)
        if (face->GetLoop(i) && (!Ok(face->GetLoop(i)) || face->GetLoop(i)->GetParentFace() != face)) return false;
      return true;
    }
    case kTypeCurve: {
      // A change of an edge on the chain lists its curve, and a change of a
      // vertex lists the curves of its edges: the chain must be found that
      // way, from its ends on.
      auto* curve = static_cast<CCurve*>(e);
      for (const CEdge* end : {curve->GetFirstEdge(), curve->GetLastEdge()})
        if (end && (!Ok(end) || end->Type() != kTypeEdge || end->GetCurve() != curve)) return false;
      std::vector<CEdge*> around;
      if (!CurveEdges(curve, around)) return false;
      for (const CEdge* edge : around)
        for (const CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
          if (v && !v->HasEdge(edge)) return false;
      return true;
    }
    default:
      return true;
  }
}

// The entities that hold e as a dependency and passed their own rules: they
// are among e's neighbours and theirs (a loop depends on the edges of its
// uses), the holders of loose links to e, and the watched entities.
template <class Visit>
void ForEachSoundDependent(CEntity* e, Visit visit) {
  auto test = [&](CEntity* holder) {
    if (Ok(holder) && holder != e && Has(holder, Mark::kMarkSound) && DependsOn(holder, e)) visit(holder);
  };
  // Every edge on a curve depends on it.
  if (e->Type() == kTypeCurve) {
    auto& index = State().edgesOfCurve;
    if (auto it = index.find(e); it != index.end())
      for (CEdge* edge : std::vector<CEdge*>(it->second.begin(), it->second.end())) test(edge);
  }
  ForEachNeighbour(e, [&](CEntity* n) {
    test(n);
    ForEachNeighbour(n, test);
  });
  ForEachLooseHolder(e, test);
  for (CEntity* w : State().watched) test(w);
}

// Whether a check that reaches anything may reach e: a component lists it, or
// an entity whose rules passed has it as a dependency.
bool MayBeReached(CEntity* e) {
  if (IndexedListBase::OwnerHolding(e, 0)) return true;
  if (const CComponent* parent = e->GetParentComponent(); Ok(parent) && parent->Entities().contains(e)) return true;
  bool reached = false;
  ForEachSoundDependent(e, [&](CEntity*) { reached = true; });
  return reached;
}

// The targets of e's own topology links (no other entity is read: e may be
// changing in the middle of a destruction, when its links may name freed
// entities).
template <class Visit>
void ForEachOwnLink(CEntity* e, Visit visit) {
  ForEachLink(e, visit, kTopologyLinks);
}

// Follows a changed edge into the curve index.
void IndexCurveOf(CEdge* edge) {
  TrackerState& state = State();
  CCurve* curve = edge->GetCurve();
  if (!Ok(curve)) curve = nullptr;
  auto it = state.curveOfEdge.find(edge);
  CCurve* indexed = it == state.curveOfEdge.end() ? nullptr : it->second;
  if (indexed == curve) return;
  if (indexed) {
    auto edges = state.edgesOfCurve.find(indexed);
    edges->second.erase(edge);
    if (edges->second.empty()) state.edgesOfCurve.erase(edges);
  }
  if (curve) {
    state.curveOfEdge[edge] = curve;
    state.edgesOfCurve[curve].insert(edge);
  } else {
    state.curveOfEdge.erase(it);
  }
}

// Drops a destroyed entity from the curve index (as an edge or as a curve).
void ForgetInCurveIndex(const CEntity* e) {
  TrackerState& state = State();
  if (auto it = state.curveOfEdge.find(e); it != state.curveOfEdge.end()) {
    // Found by address: e is being destroyed, so it is no CEdge any more and
    // must not be cast to one.
    auto edges = state.edgesOfCurve.find(it->second);
    std::erase_if(edges->second, [e](const CEdge* edge) { return static_cast<const void*>(edge) == e; });
    if (edges->second.empty()) state.edgesOfCurve.erase(edges);
    state.curveOfEdge.erase(it);
  }
  if (auto it = state.edgesOfCurve.find(e); it != state.edgesOfCurve.end()) {
    for (CEdge* edge : it->second) state.curveOfEdge.erase(edge);
    state.edgesOfCurve.erase(it);
  }
}

}  // namespace

namespace check_tracker {

// The log behind ChangeFeedReader: entries from `base` on, and the readers.
struct FeedAccess {
  static constexpr size_t kMaxLog = size_t{1} << 22;
  std::vector<CEntity*> log;
  uint64_t base = 0;
  std::vector<ChangeFeedReader*> readers;

  static FeedAccess& Get() {
    static auto* feed = new FeedAccess;
    return *feed;
  }
  uint64_t End() const { return base + log.size(); }
  void Push(CEntity* e) {
    if (log.size() >= kMaxLog) {
      // Readers that lag this far lose the log and start over.
      for (ChangeFeedReader* r : readers) {
        r->lost_ = true;
        r->cursor_ = End();
      }
      base = End();
      log.clear();
    }
    log.push_back(e);
  }
  void Trim() {
    uint64_t least = End();
    for (ChangeFeedReader* r : readers) least = std::min(least, r->cursor_);
    if (least == End()) {
      base = End();
      log.clear();
    } else if (least - base > log.size() / 2) {
      log.erase(log.begin(), log.begin() + static_cast<ptrdiff_t>(least - base));
      base = least;
    }
  }
};

ChangeFeedReader::ChangeFeedReader() {
  FeedAccess& feed = FeedAccess::Get();
  cursor_ = feed.End();
  feed.readers.push_back(this);
  CEntity::changeFeedOn = true;
}

ChangeFeedReader::~ChangeFeedReader() {
  FeedAccess& feed = FeedAccess::Get();
  std::erase(feed.readers, this);
  if (feed.readers.empty()) {
    CEntity::changeFeedOn = false;
    feed.base = feed.End();
    feed.log.clear();
  } else {
    feed.Trim();
  }
}

bool ChangeFeedReader::Read(const std::function<void(CEntity*)>& visit) {
  if (g_beforeCheck) g_beforeCheck();
  FeedAccess& feed = FeedAccess::Get();
  // visit may write entities (a box refreshed on demand): read up to the end
  // as it was when the read began, and leave later entries for the next read.
  const uint64_t end = feed.End();
  for (uint64_t i = cursor_; i < end; ++i) {
    CEntity* e = feed.log[i - feed.base];
    if (Ok(e)) visit(e);
  }
  cursor_ = end;
  const bool complete = !lost_;
  lost_ = false;
  feed.Trim();
  return complete;
}

}  // namespace check_tracker

namespace {

// The first change of an entity since the last check lists it (and, for a
// change of its links, what its rules read through them).
void NoteEntityChanged(CEntity* e, bool links) {
  if (e->GetID() == 0) return;  // undo snapshots are never checked
  if (CEntity::changeFeedOn) check_tracker::FeedAccess::Get().Push(e);
  TrackerState& state = State();
  uint8_t& marks = e->checkMarks();
  if (!(marks & Mark::kMarkDue)) {
    marks |= Mark::kMarkDue;
    state.due.push_back(e);
  }
  // What reads a new entity got its link to it by a change of its own.
  if (marks & Mark::kMarkNew) return;
  marks |= Mark::kMarkExpand;
  if (!links || (marks & Mark::kMarkCaptured)) return;
  // The first change of its links since the last check: what its rules read
  // through the links it has now is found at the check from their targets.
  marks |= Mark::kMarkCaptured;
  ForEachOwnLink(e, [&state, e](CEntity* target) {
    if (target && target != e) state.oldLinks.push_back(target);
  });
}

// A new entity is listed for the next check.
void NoteEntityMade(CEntity* e) {
  TrackerState& state = State();
  if (!entity_pool::JustAllocated(e)) state.unpooled.insert(e);
  e->checkMarks() = Mark::kMarkDue | Mark::kMarkNew;
  state.due.push_back(e);
  if (CEntity::changeFeedOn) check_tracker::FeedAccess::Get().Push(e);
}

void NoteEntityGone(CEntity* e) {
  TrackerState& state = State();
  // The lists may still name e: its slot in the entity pool tells, or else
  // it leaves them now.
  if (!state.unpooled.empty() && state.unpooled.erase(e)) {
    std::erase(state.due, e);
    std::erase(state.oldLinks, e);
    if (CEntity::changeFeedOn) {
      std::vector<CEntity*>& log = check_tracker::FeedAccess::Get().log;
      std::replace(log.begin(), log.end(), e, static_cast<CEntity*>(nullptr));
    }
  }
  const uint8_t marks = e->checkMarks();
  if (marks & Mark::kMarkWatched) state.watched.erase(e);
  if (!state.suspects.empty()) state.suspects.erase(e);
  if (!state.curveOfEdge.empty()) ForgetInCurveIndex(e);
}

// Installed at load, before any entity exists: the tracker must see every one.
[[maybe_unused]] const bool g_lifeHooksInstalled = [] {
  SetEntityLifeHooks({&NoteEntityMade, &NoteEntityGone, &NoteEntityChanged});
  return true;
}();

}  // namespace

namespace check_tracker {

uint64_t PassSerial() { return State().serial; }

bool Quiet() {
  if (g_beforeCheck) g_beforeCheck();
  return State().due.empty();
}

void SetBeforeCheckHook(void (*hook)()) { g_beforeCheck = hook; }

void ForgetDestroyed() {
  TrackerState& state = State();
  std::erase_if(state.due, [](const CEntity* e) { return !Ok(e); });
  std::erase_if(state.oldLinks, [](const CEntity* e) { return !Ok(e); });
}

bool ProveSound() {
  if (g_beforeCheck) g_beforeCheck();
  TrackerState& state = State();
  ++state.serial;
  std::vector<CEntity*> due;
  std::vector<CEntity*> oldLinks;
  due.swap(state.due);
  oldLinks.swap(state.oldLinks);
  // An entity destroyed since it was listed: its slot in the pool tells (a
  // new entity in the same slot is evaluated instead, which does no harm).
  auto live = [](const CEntity* e) { return Ok(e); };

  std::vector<CEntity*> queue;
  auto take = [&queue](CEntity* e) {
    if (!Ok(e) || e->GetID() == 0 || Has(e, Mark::kMarkSeen)) return;
    // The captured mark's bit serves the loop walks below.
    e->checkMarks() = (e->checkMarks() | Mark::kMarkSeen) & ~Mark::kMarkCaptured;
    queue.push_back(e);
  };
  // What reads an entity is among its neighbours and theirs; a neighbour
  // that changed itself lists its own.
  auto takeReaders = [&take](CEntity* e) {
    ForEachNeighbour(e, [&take](CEntity* n) {
      if (!n) return;
      take(n);
      if (Has(n, Mark::kMarkExpand)) return;
      ForEachNeighbour(n, take);
    });
    ForEachLooseHolder(e, take);
    if (e->Type() == kTypeEdge) ForEachCurveAround(e, take);
  };
  for (CEntity* e : due)
    if (live(e)) {
      if (e->Type() == kTypeEdge && e->GetID() != 0) IndexCurveOf(static_cast<CEdge*>(e));
      take(e);
    }
  std::vector<CEntity*>().swap(due);
  for (CEntity* e : oldLinks)
    if (live(e)) {
      take(e);
      takeReaders(e);
    }
  std::vector<CEntity*>().swap(oldLinks);
  const size_t changed = queue.size();
  for (size_t i = 0; i < changed; ++i)
    if (Has(queue[i], Mark::kMarkExpand)) takeReaders(queue[i]);
  for (CEntity* e : std::vector<CEntity*>(state.watched.begin(), state.watched.end())) {
    take(e);
    ForEachNeighbour(e, take);
    ForEachCurveAround(e, take);
  }
  for (CEntity* e : std::vector<CEntity*>(state.suspects.begin(), state.suspects.end())) take(e);

  // Each entity's own rules first: the second round asks whether its
  // dependencies passed theirs.
  for (CEntity* e : queue) {
    uint8_t& marks = e->checkMarks();
    marks &= ~(Mark::kMarkSound | Mark::kMarkFailed);
    marks |= OwnRulesPass(e) ? Mark::kMarkSound : Mark::kMarkFailed;
    // The uses the loop's walk meets that name it: Findable asks.
    if (e->Type() == kTypeLoop && !e->HasDeleted())
      for (CEdgeUse* u : LiveCycle(static_cast<CLoop*>(e)->GetEdgeUseHead()))
        if (u->GetParentLoop() == e) u->checkMarks() |= Mark::kMarkInCycle;
  }

  // Suspects: the entities that keep the whole check due (a failed one it may
  // reach, or a sound one with a dependency that failed).
  for (CEntity* e : queue) {
    if (Findable(e)) {
      if (Has(e, Mark::kMarkWatched)) {
        state.watched.erase(e);
        e->checkMarks() &= ~Mark::kMarkWatched;
      }
    } else if (!Has(e, Mark::kMarkWatched)) {
      state.watched.insert(e);
      e->checkMarks() |= Mark::kMarkWatched;
    }
    bool suspect;
    if (Has(e, Mark::kMarkSound)) {
      suspect = false;
      ForEachDependency(e, [&suspect](CEntity* d) { suspect = suspect || !d || !Has(d, Mark::kMarkSound); });
    } else {
      suspect = MayBeReached(e);
    }
    if (suspect)
      state.suspects.insert(e);
    else
      state.suspects.erase(e);
  }
  constexpr uint8_t kPassMarks =
      Mark::kMarkSeen | Mark::kMarkInCycle | Mark::kMarkDue | Mark::kMarkNew | Mark::kMarkExpand;
  for (CEntity* e : queue) e->checkMarks() &= ~kPassMarks;
  // Uses marked by a loop's walk that were not themselves evaluated.
  for (CEntity* e : queue)
    if (e->Type() == kTypeLoop && !e->HasDeleted())
      for (CEdgeUse* u : LiveCycle(static_cast<CLoop*>(e)->GetEdgeUseHead())) u->checkMarks() &= ~Mark::kMarkInCycle;
  return state.suspects.empty();
}

bool Reaches(const CComponent* top, const CEntity* target) {
  if (target == top) return true;
  std::vector<CEntity*> pending{const_cast<CEntity*>(target)};
  std::unordered_set<const CEntity*> seen{target};
  auto push = [&](CEntity* e) {
    if (e && seen.insert(e).second) pending.push_back(e);
  };
  while (!pending.empty()) {
    CEntity* e = pending.back();
    pending.pop_back();
    if (top->Entities().contains(e)) return true;
    // A component that lists e reaches it when the check reaches that component.
    if (const CEntity* lister = IndexedListBase::OwnerHolding(e, 0)) push(const_cast<CEntity*>(lister));
    ForEachSoundDependent(e, push);
  }
  return false;
}

}  // namespace check_tracker
