#include "model/component.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity_pool.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "model/entity_factory.h"
#include "model/material.h"
#include "model/model.h"
#include "model/references.h"
#include "model/undo_manager.h"
#include "model/spatial_index.h"

namespace {

// The entity layer reports links to components and materials through these
// (it does not see their classes). Installed at load, before any entity exists.
[[maybe_unused]] const bool g_modelEntityCastsInstalled = [] {
  SetModelEntityCasts({[](CComponent* c) -> CEntity* { return c; }, [](CMaterial* m) -> CEntity* { return m; }});
  return true;
}();

}  // namespace

CComponent::CComponent() {
  entities_.set_owner(this);
  children_.set_owner(this);
  vertices_.set_owner(this);
}

CComponent::~CComponent() = default;

ComponentSpatialIndex& CComponent::SpatialIndex() {
  if (!spatialIndex_) spatialIndex_ = std::make_unique<ComponentSpatialIndex>(this);
  return *spatialIndex_;
}

CComponent* CComponent::ListerOf(const CEntity* e) {
  if (const CEntity* owner = IndexedListBase::OwnerHolding(e, 0))
    return const_cast<CComponent*>(static_cast<const CComponent*>(owner));
  CComponent* parent = e->GetParentComponent();
  return parent && parent->entities_.contains(e) ? parent : nullptr;
}

bool CComponent::Lists(const CEntity* e) const {
  if (entities_.contains(e)) return true;
  return e->Type() == kTypeVertex && vertices_.contains(static_cast<const CVertex*>(e));
}

bool CComponent::Reaches(const CComponent* target) const {
  std::vector<const CComponent*> pending{this};
  std::unordered_set<const CComponent*> seen{this};
  while (!pending.empty()) {
    const CComponent* c = pending.back();
    pending.pop_back();
    if (c == target) return true;
    auto visit = [&](const CComponent* inner) {
      if (inner && seen.insert(inner).second) pending.push_back(inner);
    };
    c->children_.for_each([&](CComponentInstance* inst) { visit(inst->GetDefinition()); });
    if (c->nestedComponents_ > 0)
      c->entities_.for_each([&](CEntity* e) {
        if (e->Type() == kTypeComponent || e->Type() == kTypeDefinition) visit(static_cast<const CComponent*>(e));
      });
  }
  return false;
}

CEntity* CComponent::getEntityById(int id) const {
  if (id > 0) {
    if (!idIndexed_) {
      idIndex_.reserve(entities_.size() + vertices_.size());
      entities_.for_each([this](CEntity* e) { idIndex_.try_emplace(std::abs(e->GetID()), e); });
      vertices_.for_each([this](CVertex* v) { idIndex_.try_emplace(std::abs(v->GetID()), v); });
      idIndexed_ = true;
    }
    idEdits_ = 0;
    CEntity* const* found = idIndex_.find(id);
    return found && (*found)->GetID() == id ? *found : nullptr;
  }
  // Non-positive identifiers (deleted entities, snapshots) are not indexed.
  CEntity* found = nullptr;
  entities_.for_each([&](CEntity* e) {
    if (!found && e->GetID() == id) found = e;
  });
  vertices_.for_each([&](CVertex* v) {
    if (!found && v->GetID() == id) found = v;
  });
  return found;
}

bool CComponent::CountIndexEdit() {
  if (!idIndexed_) return false;
  if (++idEdits_ > idIndex_.size() + 64) {
    idIndex_.clear();
    idIndexed_ = false;
    return false;
  }
  return true;
}

void CComponent::IndexId(CEntity* e) {
  if (CountIndexEdit()) idIndex_.try_emplace(std::abs(e->GetID()), e);
}

void CComponent::UnindexId(CEntity* e) {
  if (!CountIndexEdit()) return;
  const int32_t key = std::abs(e->GetID());
  if (CEntity** indexed = idIndex_.find(key); indexed && *indexed == e) idIndex_.erase(key);
}

void CComponent::AddEntity(CEntity* e) {
  if (!e) return;
  switch (e->Type()) {
    case kTypeEdge: ++edgeCount_; break;
    case kTypeFace: ++faceCount_; break;
    case kTypeInstance: children_.push_back(static_cast<CComponentInstance*>(e)); break;
    case kTypeComponent:
    case kTypeDefinition: ++nestedComponents_; break;
    default: break;
  }
  // An entity that the open operation made is listed there too when undo is
  // off: undoing its creation must take it out of the component again.
  IUndoManager* manager = nullptr;
  if (CUndoManager* m = model_ ? model_->UndoManager() : nullptr; m && (m->IsEnable() || m->MadeInOpenOperation(e))) {
    manager = m;
    manager->RecordAddEntityToComponent(e, this);
  }
  entities_.push_back(e);
  IndexId(e);
  e->SetParentComponent(this);
  if (e->Type() == kTypeEdge && !replaying_) {
    auto* edge = static_cast<CEdge*>(e);
    AddVertex(edge->GetStartVertex(), manager);
    AddVertex(edge->GetEndVertex(), manager);
  }
}

void CComponent::RemoveEntity(CEntity* e) {
  if (!entities_.erase_first(e)) return;
  const bool stillListed = entities_.contains(e);  // listed twice by a script
  // The index keeps e while either list still holds it.
  if (!stillListed && (e->Type() != kTypeVertex || !vertices_.contains(static_cast<CVertex*>(e)))) UnindexId(e);
  IUndoManager* manager = RecordingOn() ? Active().activeUndoManager : nullptr;
  if (manager) manager->RecordRemoveEntityFromComponent(e, this);
  // While another listing stays, e still belongs here: its model must keep
  // recognising it.
  if (!stillListed && e->GetParentComponent() == this) e->SetParentComponent(nullptr);
  switch (e->Type()) {
    case kTypeEdge: {
      --edgeCount_;
      auto* edge = static_cast<CEdge*>(e);
      // A vertex leaves with the last of its edges.
      for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
        if (v && !replaying_ && v->GetEdgeCount() == 1) RemoveVertex(v, manager);
      break;
    }
    case kTypeFace: --faceCount_; break;
    case kTypeInstance: children_.erase_first(static_cast<CComponentInstance*>(e)); break;
    case kTypeComponent:
    case kTypeDefinition: --nestedComponents_; break;
    default: break;
  }
}

void CComponent::AddVertex(CVertex* v, IUndoManager* journal) {
  if (!v || vertices_.contains(v)) return;
  vertices_.push_back(v);
  IndexId(v);
  if (journal) journal->RecordComponentVertex(this, v, true);
}

void CComponent::RemoveVertex(CVertex* v, IUndoManager* journal) {
  if (!vertices_.erase_first(v)) return;
  if (!entities_.contains(v)) UnindexId(v);
  if (journal) journal->RecordComponentVertex(this, v, false);
}

void CComponent::BatchAdd(const CEntityFactory& factory) {
  for (CEntity* e : factory.Created()) {
    // The factory's list keeps what undo has deleted since: it stays out.
    if (!e || e->HasDeleted()) continue;
    const int t = e->Type();
    if (t == kTypeInstance || t == kTypeEdge || t == kTypeFace) AddEntity(e);
  }
}

void CComponent::Load(const CEntityList& entities, const NamedSets& namedSets) {
  for (CEntity* e : entities) {
    const int t = e ? e->Type() : -1;
    if (t == kTypeInstance || t == kTypeGuideLine || t == kTypeEdge || t == kTypeFace) AddEntity(e);
  }
  namedSets_ = namedSets;
}

CBoundingBox CComponent::GetBoundingBox() const {
  if (!boxValid_) {
    ComputeBoundingBox();
    boxValid_ = true;
  }
  return box_;
}

void CComponent::ComputeBoundingBox() const {
  CBoundingBox box;
  entities_.for_each([&](CEntity* e) {
    switch (e->Type()) {
      case kTypeEdge:
      case kTypeFace: e->ExtendToBoundingBox(box); break;
      case kTypeInstance: {
        auto* inst = static_cast<CComponentInstance*>(e);
        if (inst->GetDefinition())
          box.ExtendOther(inst->GetTransform().TransformBoundingBox(inst->GetDefinition()->GetBoundingBox()));
        break;
      }
      default: break;
    }
  });
  box_ = box;
}

std::vector<std::wstring> CComponent::NamedSetGetAllNames() const {
  std::vector<std::wstring> names;
  for (const auto& [name, set] : namedSets_) names.push_back(name);
  return names;
}

void CComponent::ReleaseContents() {
  // Each listed entity goes once, however often it is listed. Edges leave
  // their vertices first; a vertex goes once no edge lists it any more,
  // after every edge is gone (an edge that its vertex has stopped listing,
  // after an abort and an undo, must not find that vertex freed). A vertex
  // still listing edges from elsewhere stays.
  std::vector<CEntity*> doomed;
  std::vector<CVertex*> vertices;
  // Curves belong to no list: each goes with the last of its edges here. A
  // curve a script listed in a component goes with that list instead.
  std::vector<CCurve*> curves;
  std::unordered_set<const CCurve*> keptCurves;
  auto curveOf = [](const CEntity* e) -> CCurve* {
    if (e->Type() != kTypeEdge) return nullptr;
    CCurve* curve = static_cast<const CEdge*>(e)->GetCurve();
    return curve && entity_pool::Live(curve) && curve->Type() == kTypeCurve &&
                   !IndexedListBase::OwnerHolding(curve, 0)
               ? curve
               : nullptr;
  };
  for (CEntity* e : entities_.distinct()) {
    // Its model releases it; an undo history that still names it keeps it,
    // and it forgets this component if the component goes first.
    if (CModel::OwnsEntity(e) || e->HeldByHistory()) {
      NoteLooseLinks(e);
      if (CCurve* curve = curveOf(e)) keptCurves.insert(curve);
      continue;
    }
    if (CCurve* curve = curveOf(e)) curves.push_back(curve);
    if (e->Type() == kTypeVertex)
      vertices.push_back(static_cast<CVertex*>(e));
    else
      doomed.push_back(e);
  }
  // Faces go before edges: their uses leave the edges' rings on the way.
  const auto edgesBegin = std::stable_partition(doomed.begin(), doomed.end(),
                                                [](const CEntity* e) { return e->Type() != kTypeEdge; });
  // Loops may share uses (cycles rewritten outside any operation and then
  // partly restored by an undo): every cycle is read before any use is
  // freed, and each use goes once, with the loop it names.
  std::vector<CEdgeUse*> faceUses;
  std::unordered_set<const CEdgeUse*> taken;
  for (auto it = doomed.begin(); it != edgesBegin; ++it) {
    if ((*it)->Type() != kTypeFace) continue;
    auto* face = static_cast<CFace*>(*it);
    for (int i = 0; i < face->GetNumLoops(); ++i) {
      CLoop* loop = face->GetLoop(i);
      if (loop->HeldByHistory()) continue;
      for (CEdgeUse* u : loop->TakeOwnUses())
        if (taken.insert(u).second) faceUses.push_back(u);
    }
  }
  for (CEdgeUse* u : faceUses)
    if (!KeptForHistory(u)) u->FastDelete();
  for (auto it = doomed.begin(); it != edgesBegin; ++it) (*it)->FastDelete();
  std::sort(curves.begin(), curves.end());
  curves.erase(std::unique(curves.begin(), curves.end()), curves.end());
  // A curve that stays drops its links to the edges that go.
  for (CCurve* curve : curves) NoteLooseLinks(curve);
  for (auto it = edgesBegin; it != doomed.end(); ++it) {
    auto* edge = static_cast<CEdge*>(*it);
    for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
      if (v) vertices.push_back(v);
    edge->DetachFromVertices();
    // Uses of faces that stay (not listed here) forget the edge.
    for (CEdgeUse* u : Ring(edge)) u->DropLinksTo(edge);
    edge->DeleteThis();
  }
  // A curve stays while an edge that stays names it, or an undo history names
  // it or links to it (its snapshot restores it).
  std::erase_if(curves, [&](const CCurve* c) { return keptCurves.contains(c) || c->HeldByHistory(); });
  const std::unordered_set<const CEntity*> linked =
      CUndoManager::SnapshotsLinkTo(std::unordered_set<const CEntity*>(curves.begin(), curves.end()));
  for (CCurve* curve : curves)
    if (!linked.contains(curve)) curve->DeleteThis();
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  for (CVertex* v : vertices) {
    if (v->GetEdgeCount() == 0 && !v->HeldByHistory() && !CModel::OwnsEntity(v))
      v->FastDelete();
    else if (v->GetParentComponent() == this)
      v->SetParentComponent(nullptr);  // still used by an edge from elsewhere: it leaves the lists cleared below
  }
  entities_.clear();
  children_.clear();
  nestedComponents_ = 0;
  // The vertices went with their edges and the named sets name released
  // entities: keeping either would leave freed memory reachable.
  vertices_.clear();
  idIndex_.clear();
  idIndexed_ = false;
  namedSets_.clear();
  spatialIndex_.reset();
}

CComponentDefinition* CComponentDefinition::Load(std::wstring name, std::wstring description, std::wstring filePath,
                                                 const CEntityList& entities, const NamedSets& namedSets,
                                                 bool isGroup) {
  auto* d = new CComponentDefinition();
  d->name = std::move(name);
  d->description = std::move(description);
  d->file_path = std::move(filePath);
  d->CComponent::Load(entities, namedSets);
  d->is_group = isGroup;
  return d;
}

CComponentInstance* CComponentInstance::Load(bool hidden, std::wstring name, const CMatrix& transform,
                                             CMaterial* material, CComponentDefinition* definition, bool isGroup,
                                             bool isImage) {
  auto* inst = new CComponentInstance();
  inst->SetHide(hidden);
  inst->name = std::move(name);
  inst->transform_ = transform;
  inst->material_ = material;
  inst->definition_ = definition;
  inst->is_group = isGroup;
  inst->is_image = isImage;
  return inst;
}

CComponentInstance::CComponentInstance(SnapshotTag tag, const CComponentInstance& from)
    : CDrawingElement(tag, from),
      name(from.name),
      is_group(from.is_group),
      is_image(from.is_image),
      transform_(from.transform_),
      material_(from.material_),
      definition_(from.definition_) {}

CEntity* CComponentInstance::MakeCopy() const { return new CComponentInstance(SnapshotTag{}, *this); }

void CComponentInstance::VisitLinks(LinkVisitor& visit) const {
  CDrawingElement::VisitLinks(visit);
  visit(Link::kInstanceDefinition, definition_);
  visit(Link::kInstanceMaterial, material_);
}

void CComponentInstance::DropLinksTo(const CEntity* dead) {
  CDrawingElement::DropLinksTo(dead);
  if (Names(definition_, dead)) definition_ = nullptr;
  if (Names(material_, dead)) material_ = nullptr;
}

void CComponentInstance::ExchangeData(CEntity* other) {
  CDrawingElement::ExchangeData(other);
  auto* o = static_cast<CComponentInstance*>(other);
  std::swap(name, o->name);
  std::swap(transform_, o->transform_);
  std::swap(material_, o->material_);
  std::swap(definition_, o->definition_);
}

void CComponentInstance::SetTransform(CMatrix& m) {
  RecordChange(this);
  m.TestMatrix();
  transform_ = m;
}

void CComponentInstance::SetMaterial(CMaterial* m) {
  RecordChange(this);
  material_ = m;
}

void CComponentInstance::SetDefinition(CComponentDefinition* d) {
  RecordChange(this);
  definition_ = d;
}
