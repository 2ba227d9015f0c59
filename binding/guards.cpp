#include "binding/guards.h"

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
  if (how == RawDestruction::kDeleteByUndoManager && RecordingOn()) return;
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

void RequireOutOfRing(const CEdgeUse& use) {
  const CEdge* edge = use.GetEdge();
  if (use.Partner() != &use || (edge && edge->GetEdgeUseHead() == &use))
    throw py::value_error(Name(use) + " still runs along an edge: DelinkEdge it first");
}
