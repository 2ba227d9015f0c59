#include "binding/guards.h"

#include <unordered_set>

#include <string>

#include "entities/bounded_walk.h"
#include "entities/recording.h"

namespace {

std::string Name(const CEntity& e) { return std::string(e.GetClassName()) + " " + std::to_string(e.GetID()); }

}  // namespace

// A snapshot (identifier 0) is a copy of an entity's data, not part of any
// model: linking it into one would leave the model walking a copy whose
// neighbours do not know it.
void RequireNoSnapshot(const CEntity* e) {
  if (e->GetID() == 0) throw py::value_error(std::string(e->GetClassName()) + " snapshot cannot join a model");
}

bool DestroyedAsSnapshot(CEntity& e) {
  if (e.GetID() != 0) return false;
  // A snapshot is not part of the model: destroying it frees its own storage
  // and nothing else, since the unlinking that an entity's deletion does
  // would take its original's neighbours apart.
  if (!IsScriptSnapshot(&e)) throw std::runtime_error(Name(e) + " is a snapshot that the undo history owns");
  if (ForEachReferrer(&e, [](const Referrer&) { return true; }))
    throw std::runtime_error(Name(e) + " cannot be destroyed: something still refers to it");
  e.DeleteThis();
  return true;
}

void RefuseRawDestruction(const CEntity& e, RawDestruction how) {
  if (how == RawDestruction::kDeleteByUndoManager && RecordingOn()) {
    // The recording history does not take over another model's entity (see
    // RecorderOf), and the script asked for a recorded deletion.
    if (!RecorderOf(&e)) throw py::value_error(Name(e) + " belongs to a model other than the one recording");
    return;
  }
  if (const char* why = RawDestructionRefusal(&e, how))
    throw std::runtime_error(Name(e) + " cannot be destroyed: " + why);
}

void RequireLoopFree(const CLoop* loop) {
  RequireNoSnapshot(loop);
  const CFace* face = loop->GetParentFace();
  if (face && face->Lists(loop)) throw py::value_error(Name(*loop) + " already belongs to a face");
}

void RequireUseFree(const CEdgeUse* use) {
  RequireNoSnapshot(use);
  const CLoop* loop = use->GetParentLoop();
  if (!loop) return;
  if (WalkChain(loop->GetEdgeUseHead(), [](CEdgeUse* u) { return u->Next(); },
                [use](CEdgeUse* u) { return u == use; }))
    throw py::value_error(Name(*use) + " already belongs to a loop");
}

void RequireAddable(const CComponent* c, const CEntity* e) {
  RequireNoSnapshot(e);
  // A component lists drawing elements (and vertices and curves); uses,
  // loops, materials and textures belong to their owners.
  if (!e->IsDrawingElement() && e->Type() != kTypeVertex && e->Type() != kTypeCurve)
    throw py::value_error(Name(*e) + " cannot be listed in a component");
  const CComponent* lister = CComponent::ListerOf(e);
  if (lister && lister != c) throw py::value_error(Name(*e) + " already belongs to another component");
  // A vertex in another component's vertex list belongs to that component's
  // edges: listing it here would let either component free it under the other.
  if (e->Type() == kTypeVertex)
    if (const CEntity* owner = IndexedListBase::OwnerHolding(e, 1); owner && owner != c)
      throw py::value_error(Name(*e) + " already belongs to another component");
  const CComponent* inner = nullptr;
  if (e->Type() == kTypeComponent || e->Type() == kTypeDefinition)
    inner = static_cast<const CComponent*>(e);
  else if (e->Type() == kTypeInstance)
    inner = static_cast<const CComponentInstance*>(e)->GetDefinition();
  if (inner && c && inner->Reaches(c)) throw py::value_error(Name(*e) + " would make a component contain itself");
}

void RequireUnowned(const CEntity* e, const CModel* model) {
  if (CModel::OwnsEntity(e, model)) throw py::value_error(Name(*e) + " already belongs to a model");
}

void RequireNoCycle(const CComponentInstance& inst, const CComponentDefinition* d) {
  if (!d) return;
  const CComponent* holder = CComponent::ListerOf(&inst);
  if (!holder) holder = inst.GetParentComponent();
  if (holder && d->Reaches(holder))
    throw py::value_error(Name(inst) + " would make a component contain itself");
}

void AdoptIfOwned(py::handle entity) {
  auto* inst = reinterpret_cast<py::detail::instance*>(entity.ptr());
  if (inst->owned && inst->get_value_and_holder().holder_constructed()) wrapper_state::Adopt(entity);
}

void RequireAllAddable(const CComponent* c, const CEntityList& entities) {
  // A load adds only the drawing elements a component holds.
  for (const CEntity* e : entities)
    if (e && (e->Type() == kTypeInstance || e->Type() == kTypeGuideLine || e->Type() == kTypeEdge ||
              e->Type() == kTypeFace))
      RequireAddable(c, e);
}

void RequireLive(const CEntity* e) {
  RequireNoSnapshot(e);
  if (e->HasDeleted()) throw py::value_error(Name(*e) + " is deleted");
}

void NoteLoose(std::initializer_list<CEntity*> holders) {
  for (CEntity* holder : holders)
    if (holder) NoteLooseLinks(holder);
}

void NoteLooseUses(CEdgeUse* first, bool ring) {
  WalkChain(first, [ring](CEdgeUse* u) { return ring ? u->Partner() : u->Next(); }, [](CEdgeUse* u) {
    NoteLooseLinks(u);
    return false;
  });
}

void RequireOutOfRing(const CEdgeUse& use) {
  const CEdge* edge = use.GetEdge();
  if (use.Partner() != &use || (edge && edge->GetEdgeUseHead() == &use))
    throw py::value_error(Name(use) + " still runs along an edge: DelinkEdge it first");
}

// -- soundness of what the topology operators walk ----------------------------

namespace {

[[noreturn]] void Damaged(const CEntity& e, const char* what) {
  throw py::value_error(Name(e) + " is damaged: " + what);
}

void RequireConnected(const CEdge* e) {
  RequireLive(e);
  if (!e->GetStartVertex() || !e->GetEndVertex()) Damaged(*e, "it lacks a vertex");
  for (const CVertex* v : {e->GetStartVertex(), e->GetEndVertex()}) {
    RequireLive(v);
    if (!v->HasEdge(e)) Damaged(*e, "a vertex of it does not list it");
  }
}

}  // namespace

// The ring closes, every use in it names the edge, and the loop of each use
// that has one is sound.
void RequireSoundRing(const CEdge* e, std::unordered_set<const CLoop*>* checked) {
  std::unordered_set<const CLoop*> loops;
  bool closed = false;
  CEdgeUse* head = e->GetEdgeUseHead();
  WalkChain(head, [](CEdgeUse* u) { return u->Partner(); }, [&](CEdgeUse* u) {
    if (u->GetEdge() != e || u->GetID() <= 0) Damaged(*e, "its ring holds a use of another edge or a deleted use");
    if (u->GetParentLoop())
      loops.insert(u->GetParentLoop());
    else if ((u->Prev() && u->Prev() != u) || (u->Next() && u->Next() != u))
      // Its loop was taken away but it still sits in a cycle: the loop (and
      // its face) cannot be found from the edge, so erasing the edge would
      // leave the cycle holding a use of a freed edge.
      Damaged(*e, "a use of it has no loop but is still linked into a cycle");
    if (u->Partner() == head) closed = true;
    return false;
  });
  if (head && !closed) Damaged(*e, "its ring of uses does not close");
  for (const CLoop* loop : loops)
    if (!checked || checked->insert(loop).second) RequireSoundLoop(loop);
  // Each use that names a loop is in that loop's cycle.
  WalkChain(head, [](CEdgeUse* u) { return u->Partner(); }, [&](CEdgeUse* u) {
    const CLoop* loop = u->GetParentLoop();
    if (loop && !WalkChain(loop->GetEdgeUseHead(), [](CEdgeUse* x) { return x->Next(); },
                           [u](CEdgeUse* x) { return x == u; }))
      Damaged(*e, "a use of it is missing from its loop's cycle");
    return false;
  });
}

void RequireSoundEdge(const CEdge* e, std::unordered_set<const CLoop*>* checked) {
  RequireConnected(e);
  RequireSoundRing(e, checked);
}

// The cycle closes through consistent prev and next links, every use in it
// belongs to the loop, runs along a connected edge and is in that edge's ring.
void RequireSoundLoop(const CLoop* loop) {
  RequireLive(loop);
  CEdgeUse* head = loop->GetEdgeUseHead();
  if (!head) return;
  bool closed = false;
  WalkChain(head, [](CEdgeUse* u) { return u->Next(); }, [&](CEdgeUse* u) {
    if (u->GetID() <= 0 || u->GetParentLoop() != loop) Damaged(*loop, "a use in its cycle belongs elsewhere");
    if (!u->Next() || !u->Prev() || u->Next()->Prev() != u) Damaged(*loop, "its cycle is broken");
    const CEdge* e = u->GetEdge();
    if (!e) Damaged(*loop, "a use in its cycle has no edge");
    RequireConnected(e);
    const bool inRing = WalkChain(e->GetEdgeUseHead(), [](CEdgeUse* p) { return p->Partner(); },
                                  [u](CEdgeUse* p) { return p == u; });
    if (!inRing) Damaged(*loop, "a use in its cycle is missing from its edge's ring");
    if (u->Next() == head) closed = true;
    return false;
  });
  if (!closed) Damaged(*loop, "its cycle does not close");
}

void RequireClosedAtHead(const CLoop* loop) {
  const CEdgeUse* head = loop->GetEdgeUseHead();
  if (!head) return;
  const CEdgeUse* tail = head->Prev();
  if (!tail || tail->Next() != head) Damaged(*loop, "its cycle is broken at its head");
}

void RequireSoundFace(const CFace* face, std::unordered_set<const CLoop*>* checked) {
  RequireLive(face);
  for (int i = 0; i < face->GetNumLoops(); ++i) {
    const CLoop* loop = face->GetLoop(i);
    if (loop->GetParentFace() != face) Damaged(*face, "a loop it lists names another face");
    if (!checked || checked->insert(loop).second) RequireSoundLoop(loop);
  }
}

