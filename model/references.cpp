#include "model/references.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/entity_list.h"
#include "model/material.h"
#include "model/model.h"
#include "model/undo_manager.h"

namespace {

using Visit = std::function<bool(const Referrer&)>;

bool ComponentListReferrers(const CEntity* e, const Visit& visit) {
  // Scripts cannot list an entity in two components, but the kernel's own
  // calls can; the note finds a list even when the parent was changed.
  const CEntity* lister = IndexedListBase::OwnerHolding(e, 0);
  if (lister && visit({lister, LinkKind::kComponentList})) return true;
  const CComponent* parent = e->GetParentComponent();
  if (parent && parent != lister && parent->Lists(e) && visit({parent, LinkKind::kComponentList})) return true;
  // Child and vertex lists use the second note.
  if (const CEntity* other = IndexedListBase::OwnerHolding(e, 1))
    if (visit({other, LinkKind::kComponentList})) return true;
  return false;
}

bool VertexReferrers(const CVertex* v, const Visit& visit) {
  for (const CEdge* edge : EdgesAt(v))
    if (edge->HasVertex(v) && visit({edge, LinkKind::kVertexEdge})) return true;
  return false;
}

bool EdgeReferrers(const CEdge* edge, const Visit& visit) {
  for (const CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
    if (v && v->HasEdge(edge) && visit({v, LinkKind::kEdgeVertex})) return true;
  for (const CEdgeUse* u : Ring(edge))
    if (u->GetEdge() == edge && visit({u, LinkKind::kEdgeUse})) return true;
  if (const CCurve* curve = edge->GetCurve()) {
    const std::vector<CEdge*> edges = curve->GetEdges();
    if (std::find(edges.begin(), edges.end(), edge) != edges.end() && visit({curve, LinkKind::kCurveEdge}))
      return true;
  }
  return false;
}

bool UseReferrers(const CEdgeUse* use, const Visit& visit) {
  if (const CEdge* edge = use->GetEdge(); edge && edge->GetEdgeUseHead() == use)
    if (visit({edge, LinkKind::kRing})) return true;
  for (const CEdgeUse* u : RingFrom(use->Partner()))
    if (u != use && u->Partner() == use) {
      if (visit({u, LinkKind::kRing})) return true;
      break;
    }
  if (const CLoop* loop = use->GetParentLoop(); loop && loop->GetEdgeUseHead() == use)
    if (visit({loop, LinkKind::kLoopCycle})) return true;
  if (const CEdgeUse* prev = use->Prev(); prev && prev != use && prev->Next() == use)
    if (visit({prev, LinkKind::kLoopCycle})) return true;
  if (const CEdgeUse* next = use->Next(); next && next != use && next->Prev() == use)
    if (visit({next, LinkKind::kLoopCycle})) return true;
  return false;
}

bool LoopReferrers(const CLoop* loop, const Visit& visit) {
  if (const CFace* face = loop->GetParentFace(); face && face->Lists(loop))
    if (visit({face, LinkKind::kFaceLoop})) return true;
  for (const CEdgeUse* u : Cycle(loop))
    if (u->GetParentLoop() == loop && visit({u, LinkKind::kUseLoop})) return true;
  return false;
}

bool ComponentReferrers(const CComponent* c, const Visit& visit) {
  for (const CEntity* e : c->Entities().distinct())
    if (e->GetParentComponent() == c && visit({e, LinkKind::kListedChild})) return true;
  return false;
}

bool FaceReferrers(const CFace* face, const Visit& visit) {
  for (const CLoop* loop : LoopsOf(face))
    if (loop->GetParentFace() == face && visit({loop, LinkKind::kLoopFace})) return true;
  return false;
}

// The entities a raw destruction frees, each with the links to it that the
// call itself takes apart before freeing it.
struct Freed {
  const CEntity* entity;
  unsigned unlinked;
};

constexpr unsigned operator|(LinkKind a, LinkKind b) { return unsigned(a) | unsigned(b); }
constexpr unsigned Bits(LinkKind k) { return unsigned(k); }

void AddLoopUses(const CLoop* loop, unsigned unlinked, std::vector<Freed>& out) {
  for (const CEdgeUse* u : Cycle(loop))
    if (std::none_of(out.begin(), out.end(), [u](const Freed& f) { return f.entity == u; }))
      out.push_back({u, unlinked});
}

std::vector<Freed> FreedBy(const CEntity* e, RawDestruction how) {
  std::vector<Freed> out;
  if (how == RawDestruction::kDeleteThis) return {{e, 0}};
  const bool undoRoad = how == RawDestruction::kDeleteByUndoManager;
  switch (e->Type()) {
    case kTypeVertex:
      out.push_back({e, undoRoad ? Bits(LinkKind::kVertexEdge) : 0});
      break;
    case kTypeEdge: {
      auto* edge = static_cast<const CEdge*>(e);
      out.push_back({e, Bits(LinkKind::kEdgeVertex)});
      if (undoRoad) {
        // Only the head use goes; the rest of the ring stays on the edge.
        if (CEdgeUse* head = edge->GetEdgeUseHead()) out.push_back({head, LinkKind::kRing | LinkKind::kLoopCycle});
        break;
      }
      // A vertex left without edges goes with the edge.
      for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()}) {
        if (!v || std::any_of(out.begin(), out.end(), [v](const Freed& f) { return f.entity == v; })) continue;
        int others = 0;
        for (int i = 0; i < v->GetEdgeCount(); ++i) others += v->GetEdgeByIndex(i) != edge;
        const int own = v->GetEdgeCount() - others;
        const int erased = (edge->GetStartVertex() == v) + (edge->GetEndVertex() == v);
        if (others == 0 && own <= erased) out.push_back({v, Bits(LinkKind::kVertexEdge)});
      }
      break;
    }
    case kTypeEdgeUse:
      // FastDelete too takes the use out of its edge's ring.
      out.push_back({e, undoRoad ? (LinkKind::kRing | LinkKind::kLoopCycle) : Bits(LinkKind::kRing)});
      break;
    case kTypeLoop:
      out.push_back({e, 0});
      AddLoopUses(static_cast<const CLoop*>(e), undoRoad ? (LinkKind::kRing | LinkKind::kLoopCycle) : Bits(LinkKind::kRing), out);
      break;
    case kTypeFace: {
      auto* face = static_cast<const CFace*>(e);
      out.push_back({e, 0});
      for (const CLoop* loop : LoopsOf(face)) {
        out.push_back({loop, Bits(LinkKind::kFaceLoop)});
        AddLoopUses(loop, undoRoad ? (LinkKind::kRing | LinkKind::kLoopCycle) : Bits(LinkKind::kRing), out);
      }
      if (face->GetTextureCoords()) out.push_back({face->GetTextureCoords(), 0});
      break;
    }
    case kTypeMaterial: {
      out.push_back({e, 0});
      if (CTexture* t = static_cast<const CMaterial*>(e)->GetTexture()) {
        out.push_back({t, 0});
        if (t->GetDib()) out.push_back({t->GetDib(), 0});
      }
      break;
    }
    case kTypeTexture:
      out.push_back({e, 0});
      if (CDib* d = static_cast<const CTexture*>(e)->GetDib()) out.push_back({d, 0});
      break;
    default:
      out.push_back({e, 0});
  }
  return out;
}

const char* Describe(LinkKind kind) {
  switch (kind) {
    case LinkKind::kHistory: return "the undo history still holds it";
    case LinkKind::kModel: return "its model owns it";
    case LinkKind::kComponentList: return "a component still lists it";
    case LinkKind::kVertexEdge: return "an edge still ends at it";
    case LinkKind::kEdgeVertex: return "a vertex still lists it";
    case LinkKind::kEdgeUse: return "an edge use still runs along it";
    case LinkKind::kRing: return "its edge's ring of uses still links to it";
    case LinkKind::kLoopCycle: return "its loop still links to it";
    case LinkKind::kFaceLoop: return "a face still lists it";
    case LinkKind::kUseLoop: return "an edge use still belongs to it";
    case LinkKind::kLoopFace: return "a loop still belongs to it";
    case LinkKind::kCurveEdge: return "a curve still lists it";
    case LinkKind::kListedChild: return "it still lists entities";
  }
  return "something still refers to it";
}

}  // namespace

bool ForEachReferrer(const CEntity* e, const Visit& visit) {
  if (e->HeldByHistory() && visit({nullptr, LinkKind::kHistory})) return true;
  if ((CModel::OwnsEntity(e) || CModel::MaterialsUse(e)) && visit({nullptr, LinkKind::kModel})) return true;
  if (ComponentListReferrers(e, visit)) return true;
  switch (e->Type()) {
    case kTypeVertex: return VertexReferrers(static_cast<const CVertex*>(e), visit);
    case kTypeEdge: return EdgeReferrers(static_cast<const CEdge*>(e), visit);
    case kTypeEdgeUse: return UseReferrers(static_cast<const CEdgeUse*>(e), visit);
    case kTypeLoop: return LoopReferrers(static_cast<const CLoop*>(e), visit);
    case kTypeFace: return FaceReferrers(static_cast<const CFace*>(e), visit);
    case kTypeComponent:
    case kTypeDefinition: return ComponentReferrers(static_cast<const CComponent*>(e), visit);
    default: return false;
  }
}

namespace {

// Whether taking the use out of its loop (CLoop::RemoveEdgeUse) leaves no
// cycle link to it: it must have a loop and both links, and either be alone
// or have neighbours other than itself (a use whose prev alone is itself
// would be written back into its next's prev).
bool LeavesCycleCleanly(const CEdgeUse* use) {
  const CEdgeUse* prev = use->Prev();
  const CEdgeUse* next = use->Next();
  if (!use->GetParentLoop() || !prev || !next) return false;
  return (prev == use) == (next == use);
}

}  // namespace

const char* RawDestructionRefusal(const CEntity* e, RawDestruction how) {
  const std::vector<Freed> freed = FreedBy(e, how);
  auto isFreed = [&freed](const CEntity* x) {
    return std::any_of(freed.begin(), freed.end(), [x](const Freed& f) { return f.entity == x; });
  };
  const char* refusal = nullptr;
  for (const Freed& f : freed) {
    unsigned unlinked = f.unlinked;
    if (f.entity->Type() == kTypeEdgeUse && !LeavesCycleCleanly(static_cast<const CEdgeUse*>(f.entity)))
      unlinked &= ~Bits(LinkKind::kLoopCycle);
    ForEachReferrer(f.entity, [&](const Referrer& r) {
      if ((unlinked & Bits(r.kind)) || (r.holder && isFreed(r.holder))) return false;
      refusal = Describe(r.kind);
      return true;
    });
    if (refusal) return refusal;
    // An undo record's snapshot that names it would link it back in.
    if (CUndoManager::AnySnapshotLinksTo(f.entity)) return "an undo record still links to it";
  }
  return nullptr;
}

std::vector<CEntity*> StillReferenced(std::span<CEntity* const> doomed, std::span<const CEntity* const> snapshots) {
  auto slot = [&doomed](const CEntity* x) -> ptrdiff_t {
    auto at = std::lower_bound(doomed.begin(), doomed.end(), x);
    return at != doomed.end() && *at == x ? at - doomed.begin() : -1;
  };
  std::vector<bool> keep(doomed.size(), false);
  std::vector<const CEntity*> pending;
  auto keepTarget = [&](CEntity* target) {
    const ptrdiff_t i = slot(target);
    if (i >= 0 && !keep[i]) {
      keep[i] = true;
      pending.push_back(target);
    }
  };
  for (const CEntity* s : snapshots) ForEachLink(s, keepTarget);
  // Kept: what something outside the set or a kept entity refers to (the
  // history, a model, a component's list, an entity linked both ways) ...
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < doomed.size(); ++i) {
      if (keep[i]) continue;
      const bool held = ForEachReferrer(doomed[i], [&](const Referrer& r) {
        if (!r.holder) return true;
        const ptrdiff_t at = slot(r.holder);
        return at < 0 || static_cast<bool>(keep[at]);
      });
      if (held) {
        keep[i] = true;
        pending.push_back(doomed[i]);
      }
    }
    // ... and everything a kept entity points at, whether or not the link is
    // mirrored on the other side: a kept entity must never point at freed
    // memory. Repeated until nothing more is kept (usually once).
    grew = !pending.empty();
    while (!pending.empty()) {
      const CEntity* k = pending.back();
      pending.pop_back();
      ForEachLink(k, keepTarget);
    }
  }
  std::vector<CEntity*> kept;
  for (size_t i = 0; i < doomed.size(); ++i)
    if (keep[i]) kept.push_back(doomed[i]);
  return kept;
}

namespace {

// The holders of loose links to one target. Removal is constant time: a
// target such as a material can be held by every face of a model, and each
// face leaves the list when it is destroyed. A long list keeps an index of
// positions; a removed holder's place is taken by the last one.
struct HolderSet {
  std::vector<CEntity*> list;
  std::unique_ptr<std::unordered_map<const CEntity*, size_t>> at;

  void Add(CEntity* holder) {
    if (at) (*at)[holder] = list.size();
    list.push_back(holder);
    if (!at && list.size() > 32) {
      at = std::make_unique<std::unordered_map<const CEntity*, size_t>>();
      for (size_t i = 0; i < list.size(); ++i) (*at)[list[i]] = i;
    }
  }
  void Remove(const CEntity* holder) {
    size_t i;
    if (at) {
      auto found = at->find(holder);
      if (found == at->end()) return;
      i = found->second;
      at->erase(found);
    } else {
      auto found = std::find(list.begin(), list.end(), holder);
      if (found == list.end()) return;
      i = static_cast<size_t>(found - list.begin());
    }
    if (i + 1 != list.size()) {
      list[i] = list.back();
      if (at) (*at)[list[i]] = i;
    }
    list.pop_back();
  }
  bool empty() const { return list.empty(); }
};

// Both directions, so that either end's destruction finds the other. Never
// destroyed: entities may be destroyed while static objects are torn down.
struct LooseLinks {
  // Each snapshot a script made, with the entity it was made from (null once
  // that entity is destroyed).
  std::unordered_map<const CEntity*, const CEntity*> scriptSnapshots;
  std::unordered_map<const CEntity*, HolderSet> holdersOf;
  std::unordered_map<const CEntity*, std::vector<const CEntity*>> targetsOf;
};

LooseLinks& Loose() {
  static auto* links = new LooseLinks;
  return *links;
}

}  // namespace

void NoteLooseLinks(CEntity* holder) {
  LooseLinks& loose = Loose();
  std::vector<const CEntity*>& targets = loose.targetsOf[holder];
  ForEachLink(holder, [&](CEntity* target) {
    if (target == holder || std::find(targets.begin(), targets.end(), target) != targets.end()) return;
    targets.push_back(target);
    loose.holdersOf[target].Add(holder);
  });
  if (targets.empty()) loose.targetsOf.erase(holder);
}

void NoteScriptSnapshot(CEntity* snapshot, const CEntity* original) {
  Loose().scriptSnapshots[snapshot] = original;
  NoteLooseLinks(snapshot);
}

bool IsScriptSnapshot(const CEntity* e) { return Loose().scriptSnapshots.contains(e); }

const CEntity* ScriptSnapshotOriginal(const CEntity* snapshot) {
  auto it = Loose().scriptSnapshots.find(snapshot);
  return it == Loose().scriptSnapshots.end() ? nullptr : it->second;
}

void ForEachLooseHolder(const CEntity* target, const std::function<void(CEntity*)>& visit) {
  const LooseLinks& loose = Loose();
  if (loose.holdersOf.empty()) return;
  auto it = loose.holdersOf.find(target);
  if (it == loose.holdersOf.end()) return;
  const std::vector<CEntity*> holders = it->second.list;  // visit may note more links
  for (CEntity* holder : holders) visit(holder);
}

void ForgetLooseLinks(CEntity* dying) {
  LooseLinks& loose = Loose();
  if (!loose.scriptSnapshots.empty()) {
    loose.scriptSnapshots.erase(dying);
    for (auto& [snapshot, original] : loose.scriptSnapshots)
      if (original == dying) original = nullptr;
  }
  if (loose.targetsOf.empty()) return;
  if (auto it = loose.targetsOf.find(dying); it != loose.targetsOf.end()) {
    for (const CEntity* target : it->second) {
      auto holders = loose.holdersOf.find(target);
      if (holders == loose.holdersOf.end()) continue;
      holders->second.Remove(dying);
      if (holders->second.empty()) loose.holdersOf.erase(holders);
    }
    loose.targetsOf.erase(it);
  }
  auto it = loose.holdersOf.find(dying);
  if (it == loose.holdersOf.end()) return;
  const std::vector<CEntity*> holders = std::move(it->second.list);
  loose.holdersOf.erase(it);
  for (CEntity* holder : holders) {
    holder->DropLinksTo(dying);
    auto targets = loose.targetsOf.find(holder);
    if (targets == loose.targetsOf.end()) continue;
    std::erase(targets->second, dying);
    if (targets->second.empty()) loose.targetsOf.erase(targets);
  }
}

namespace {

// Whether the target of e's link of this kind links back to e, so that the
// target finds e.
bool LinkMirrored(const CEntity* e, Link kind, const CEntity* target) {
  switch (kind) {
    case Link::kParentComponent: return static_cast<const CComponent*>(target)->Lists(e);
    case Link::kVertexEdge: return static_cast<const CEdge*>(target)->HasVertex(static_cast<const CVertex*>(e));
    case Link::kEdgeVertex: return static_cast<const CVertex*>(target)->HasEdge(static_cast<const CEdge*>(e));
    case Link::kEdgeRingHead: return static_cast<const CEdgeUse*>(target)->GetEdge() == e;
    case Link::kUseEdge: return Ring(static_cast<const CEdge*>(target)).contains(static_cast<const CEdgeUse*>(e));
    case Link::kUseNext: return static_cast<const CEdgeUse*>(target)->Prev() == e;
    case Link::kUsePrev: return static_cast<const CEdgeUse*>(target)->Next() == e;
    case Link::kUsePartner:
      return static_cast<const CEdgeUse*>(target)->GetEdge() == static_cast<const CEdgeUse*>(e)->GetEdge();
    case Link::kLoopFace: return static_cast<const CFace*>(target)->Lists(static_cast<const CLoop*>(e));
    case Link::kLoopHead: return static_cast<const CEdgeUse*>(target)->GetParentLoop() == e;
    case Link::kFaceLoop: return static_cast<const CLoop*>(target)->GetParentFace() == e;
    default: return true;
  }
}

// The links whose mirror Mirrored asks for (a component lists its members; a
// use's loop is found through the loop's cycle, not asked here).
constexpr LinkMask kMirroredLinks = Link::kParentComponent | Link::kVertexEdge | Link::kEdgeVertex |
                                    Link::kEdgeRingHead | Link::kUseEdge | Link::kUsePrev |
                                    Link::kUseNext | Link::kUsePartner | Link::kLoopFace | Link::kLoopHead |
                                    Link::kFaceLoop;

bool Mirrored(const CEntity* e) {
  bool mirrored = true;
  ForEachLink(
      e, [&](Link kind, CEntity* target) { mirrored = mirrored && LinkMirrored(e, kind, target); }, kMirroredLinks);
  return mirrored;
}

}  // namespace

void NoteLooseIfUnmirrored(CEntity* e) {
  if (!Mirrored(e)) NoteLooseLinks(e);
}

namespace {

CModel* ModelOfComponent(const CComponent* c) {
  // Bounded: a damaged chain of parents must not hang the recording rule.
  for (int depth = 0; c && depth < 64; ++depth, c = c->GetParentComponent())
    if (CModel* m = c->GetModel()) return m;
  return nullptr;
}

CModel* ListedModel(const CEntity* e) { return e ? ModelOfComponent(e->GetParentComponent()) : nullptr; }

CModel* EdgeModel(const CEdge* edge) {
  if (CModel* m = ListedModel(edge)) return m;
  for (const CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
    if (v)
      for (int i = 0; i < v->GetEdgeCount(); ++i)
        if (CModel* m = ListedModel(v->GetEdgeByIndex(i))) return m;
  return nullptr;
}

CModel* LoopModel(const CLoop* loop) {
  if (CModel* m = ListedModel(loop->GetParentFace())) return m;
  const CEdgeUse* head = loop->GetEdgeUseHead();
  return head && head->GetEdge() ? EdgeModel(head->GetEdge()) : nullptr;
}

}  // namespace

CModel* ModelOf(const CEntity* e) {
  switch (e->Type()) {
    case kTypeComponent:
    case kTypeDefinition:
      return ModelOfComponent(static_cast<const CComponent*>(e));
    case kTypeVertex: {
      if (CModel* m = ListedModel(e)) return m;
      const auto* v = static_cast<const CVertex*>(e);
      for (int i = 0; i < v->GetEdgeCount(); ++i)
        if (CModel* m = ListedModel(v->GetEdgeByIndex(i))) return m;
      return nullptr;
    }
    case kTypeEdge:
      return EdgeModel(static_cast<const CEdge*>(e));
    case kTypeEdgeUse: {
      const auto* use = static_cast<const CEdgeUse*>(e);
      if (use->GetEdge())
        if (CModel* m = EdgeModel(use->GetEdge())) return m;
      return use->GetParentLoop() ? ListedModel(use->GetParentLoop()->GetParentFace()) : nullptr;
    }
    case kTypeLoop:
      return LoopModel(static_cast<const CLoop*>(e));
    case kTypeFace: {
      if (CModel* m = ListedModel(e)) return m;
      const auto* face = static_cast<const CFace*>(e);
      for (int i = 0; i < face->GetNumLoops(); ++i)
        if (CModel* m = LoopModel(face->GetLoop(i))) return m;
      return nullptr;
    }
    default:
      if (CModel* m = ListedModel(e)) return m;
      if (const auto* curve = dynamic_cast<const CCurve*>(e); curve && curve->GetFirstEdge())
        return EdgeModel(curve->GetFirstEdge());
      return nullptr;
  }
}
