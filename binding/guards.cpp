#include "binding/guards.h"

#include <unordered_set>

#include <string>

#include "entities/recording.h"
#include "entities/traversal.h"
#include "rules/entity_rules.h"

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
  if (Cycle(loop).contains(use))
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
  if (ring)
    for (CEdgeUse* u : RingFrom(first)) NoteLooseLinks(u);
  else
    for (CEdgeUse* u : CycleFrom(first)) NoteLooseLinks(u);
}

void RequireOutOfRing(const CEdgeUse& use) {
  const CEdge* edge = use.GetEdge();
  if (use.Partner() != &use || (edge && edge->GetEdgeUseHead() == &use))
    throw py::value_error(Name(use) + " still runs along an edge: DelinkEdge it first");
}

// -- soundness of what the topology operators walk ----------------------------

namespace {

// The binding's error for a broken rule of what an operator would walk.
[[noreturn]] void Raise(const rules::Finding& f) {
  if (f.defect == rules::Defect::kSnapshot)
    throw py::value_error(std::string(f.at->GetClassName()) + " snapshot cannot join a model");
  if (f.defect == rules::Defect::kDeleted) throw py::value_error(Name(*f.at) + " is deleted");
  throw py::value_error(Name(*f.at) + " is damaged: " + rules::Reason(f.defect));
}

void Require(const rules::Finding& f) {
  if (f) Raise(f);
}

}  // namespace

void RequireSoundRing(const CEdge* e, std::unordered_set<const CLoop*>* checked) {
  std::unordered_set<const CLoop*> loops;
  Require(rules::RingWalk(e, [&loops](const CLoop* loop) { loops.insert(loop); }));
  for (const CLoop* loop : loops)
    if (!checked || checked->insert(loop).second) RequireSoundLoop(loop);
  Require(rules::RingUsesInCycles(e));
}

void RequireSoundEdge(const CEdge* e, std::unordered_set<const CLoop*>* checked) {
  Require(rules::EdgeConnection(e));
  RequireSoundRing(e, checked);
}

void RequireSoundLoop(const CLoop* loop) { Require(rules::CycleWalk(loop)); }

void RequireClosedAtHead(const CLoop* loop) { Require(rules::CycleClosedAtHead(loop)); }

void RequireSoundFace(const CFace* face, std::unordered_set<const CLoop*>* checked) {
  Require(rules::FaceLoops(face, [checked](const CLoop* loop) {
    return !checked || checked->insert(loop).second ? rules::CycleWalk(loop) : rules::Finding{};
  }));
}
