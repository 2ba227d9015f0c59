/*
 * Manages documents, each holding a top component, definitions, materials, an undo manager, a
 * selection, an opened instance path and the last validity report. Every live model sits in one
 * process-wide list. The static queries OwnsEntity and MaterialsUse scan that list, and
 * ForgetEntity walks it so a destroyed entity leaves every model's selection, path and trace list.
 * Activation points process-wide state at one model and its undo manager; destruction and Release
 * clear that state when it names them. Loading goes through CModelData: a model takes over its
 * materials and definitions before loading its entities.
 */
#include "model/model.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <unordered_set>

#include "base/kernel_output.h"
#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/recording.h"
#include "model/validity.h"
#include "model/check_tracker.h"
#include "model/entity_factory.h"
#include "model/references.h"
#include "model/material.h"
#include "model/undo_manager.h"

namespace {

std::vector<CModel*>& LiveModels() {
  static std::vector<CModel*> models;
  return models;
}

}  // namespace

CComponentInstance* CInstancePath::Get(int i) const {
  CEntity* e = GetEntity(i);
  return e && e->Type() == kTypeInstance ? static_cast<CComponentInstance*>(e) : nullptr;
}

void CInstancePath::Remove(const CEntity* e) {
  path_.erase(std::remove_if(path_.begin(), path_.end(),
                             [e](const EntityRef& ref) {
                               const CEntity* member = ref.get();
                               return !member || member == e;
                             }),
              path_.end());
}

CMatrix CInstancePath::ComputeMatrix() const {
  CMatrix m;
  // Each live instance is folded in as m = m.Multiply(transform). A path [A, B] therefore gives
  // identity.Multiply(TA).Multiply(TB), and members that are destroyed or are not instances are
  // skipped.
  for (int i = 0; i < Length(); ++i)
    if (const CComponentInstance* inst = Get(i)) m = m.Multiply(inst->GetTransform());
  return m;
}

CModel::CModel() : undoManager_(new CUndoManager(this)) {
  topComponent_.SetModel(this);
  LiveModels().push_back(this);
  // The observers are static functions, so every model installs the same ones.
  SetEntityDestroyedObserver(&CModel::ForgetEntity);
  SetLooseLinkObserver(&NoteLooseLinks);
  SetHistoryLinkQuery(&CUndoManager::AnySnapshotLinksTo);
}

void CModel::ForgetEntity(CEntity* e) {
  CEntityFactory::ForgetEntity(e);
  ForgetLooseLinks(e);
  for (CModel* m : LiveModels()) {
    m->selection_.erase(e);
    m->activePath_.Remove(e);
    // traced_ may hold e more than once, and remove-erase drops every copy, while PopEntity drops
    // only the first.
    if (!m->traced_.empty()) m->traced_.erase(std::remove(m->traced_.begin(), m->traced_.end(), e), m->traced_.end());
  }
}

CModel::~CModel() {
  auto& live = LiveModels();
  // The model leaves the registry first, so ForgetEntity calls made while the undo manager is
  // deleted no longer reach this model.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (Active().activeModel == this) Deactivate();
  // Deactivate already clears the manager when this model is active; this line covers the manager
  // still being active while another model, or none, is active.
  if (undoManager_ && Active().activeUndoManager == undoManager_) Active().activeUndoManager = nullptr;
  delete undoManager_;
}

void CModel::Activate() {
  Active().activeUndoManager = undoManager_;
  Active().activeModel = this;
}

void CModel::Deactivate() {
  Active().activeModel = nullptr;
  Active().activeUndoManager = nullptr;
  Active().recording = false;
}

void CModel::EnableUndo() {
  Active().recording = true;
  if (undoManager_) undoManager_->Enable();
}

void CModel::DisableUndo() {
  Active().recording = false;
  if (undoManager_) undoManager_->Disable();
}

CModel* CModel::GetActiveModel() { return Active().activeModel; }

bool CModel::InitSystem() {
  std::setlocale(LC_ALL, "");
  return true;
}

void CModel::addDefinition(CComponentDefinition* d) {
  d->SetModel(this);
  ListDefinition(d);
  // A definition is recorded only when undo is enabled, or when the manager reports d as made in
  // the open operation.
  if (undoManager_ && (undoManager_->IsEnable() || undoManager_->MadeInOpenOperation(d)))
    undoManager_->RecordDefinition(this, d, true);
}

void CModel::RemoveDefinition(CComponentDefinition* d) {
  // The search runs from the end, so only the last listing of d goes. std::next(it).base() gives
  // the forward iterator for the same element, and a d that is not listed is ignored.
  auto it = std::find(definitions_.rbegin(), definitions_.rend(), d);
  if (it != definitions_.rend()) definitions_.erase(std::next(it).base());
}

bool CModel::MaterialsUse(const CEntity* e) {
  const int t = e->Type();
  // Only textures and plain entities that are not drawing elements can be used by a material. For
  // example, a face returns false without any scan.
  if (t != kTypeTexture && !(t == kTypeEntity && !e->IsDrawingElement())) return false;
  for (const CModel* m : LiveModels())
    for (const CMaterial* material : m->materials_)
      if (const CTexture* texture = material->GetTexture(); texture && (texture == e || texture->GetDib() == e))
        return true;
  return false;
}

bool CModel::OwnsEntity(const CEntity* e, const CModel* except) {
  const int t = e->Type();
  if (t != kTypeComponent && t != kTypeDefinition && t != kTypeMaterial) return false;
  for (const CModel* m : LiveModels()) {
    if (m == except) continue;
    // Reached only for components, definitions and materials: any of these that is some other
    // model's top component counts.
    if (e == &m->topComponent_) return true;
    if (t == kTypeDefinition && std::find(m->definitions_.begin(), m->definitions_.end(), e) != m->definitions_.end())
      return true;
    if (t == kTypeMaterial && std::find(m->materials_.begin(), m->materials_.end(), e) != m->materials_.end())
      return true;
  }
  return false;
}

void CModel::Release(bool report) {
  auto say = [report](const char* line) {
    if (report) KernelPrint(line);
  };
  // The undo manager is released before any contents are freed, and the pointer is nulled, so
  // UndoManager() reports null afterwards.
  if (undoManager_) {
    // The process-wide state must not keep pointing at the released manager.
    if (Active().activeUndoManager == undoManager_) Active().activeUndoManager = nullptr;
    undoManager_->Release();
    undoManager_ = nullptr;
  }
  say("Release Top Component\n");
  topComponent_.ReleaseContents();
  say("Release Components\n");
  // A definition or material listed twice is released once. Every
  // definition empties before any is freed: one may list another.
  std::unordered_set<CEntity*> released;
  std::vector<CComponentDefinition*> emptied;
  for (CComponentDefinition* d : definitions_) {
    // The set skips a definition met a second time, so its contents are not released twice.
    if (!released.insert(d).second) continue;
    d->ReleaseContents();
    emptied.push_back(d);
  }
  // Freeing waits until every definition has been emptied, because one definition may list
  // another.
  for (CComponentDefinition* d : emptied) d->FastDelete();
  definitions_.clear();
  say("Release Top Materials\n");
  for (CMaterial* m : materials_)
    if (released.insert(m).second) m->FastDelete();
  materials_.clear();
  check_tracker::ForgetDestroyed();
  say("Release Model\n");
}

bool CModel::EndForDrop() {
  Release(false);
  return !topComponent_.HeldByHistory();
}

CModelData CModel::Load(std::vector<CMaterial*> materials, std::vector<CComponentDefinition*> definitions,
                        CEntityList entities, NamedSets namedSets, std::wstring description) {
  return {std::move(materials), std::move(definitions), std::move(entities), std::move(namedSets),
          std::move(description)};
}

void CModel::TakeMaterialsAndDefinitions(CModelData& data) {
  data.taken = true;
  materials_.insert(materials_.end(), data.materials.begin(), data.materials.end());
  // Going through addDefinition ties each definition to this model and records it as undo rules
  // allow.
  for (CComponentDefinition* d : data.definitions) addDefinition(d);
}

void CModel::LoadData(CModelData& data) {
  TakeMaterialsAndDefinitions(data);
  topComponent_.Load(data.entities, data.namedSets);
  description = data.description;
}

CComponentDefinition* CModel::LoadDataAsComponent(CModelData& data, std::wstring name) {
  TakeMaterialsAndDefinitions(data);
  // The materials and definitions join this model, but the entities go into a new definition that
  // this model does not list.
  auto* d = new CComponentDefinition();
  d->name = std::move(name);
  d->CComponent::Load(data.entities, data.namedSets);
  d->description = data.description;
  return d;
}

CComponent* CModel::GetActiveComponent() {
  CComponentInstance* inst = GetActiveComponentInstance();
  // An opened instance that has no definition falls back to the top component.
  if (inst && inst->GetDefinition()) return inst->GetDefinition();
  return &topComponent_;
}

CComponentInstance* CModel::GetActiveComponentInstance() const {
  return activePath_.Length() ? activePath_.Get(activePath_.Length() - 1) : nullptr;
}

void CModel::OpenComponent(CComponentInstance* inst) {
  CComponent* active = GetActiveComponent();
  // inst is opened only when it is a direct child of the active component; otherwise the path
  // stays as it is.
  for (int i = 0; i < active->getNumChildren(); ++i) {
    if (active->getChild(i) == inst) {
      activePath_.Push(inst);
      return;
    }
  }
}

void CModel::CloseComponent() {
  if (activePath_.Length()) activePath_.Pop();
}

void CModel::SetSelection(const CEntityList& entities) {
  selection_.clear();
  selection_.insert(entities.begin(), entities.end());
}

void CModel::AddCurveEdgesToSelection() {
  // Curve edges are collected apart and added after the loop, so selection_ is not changed while
  // it is being iterated.
  std::set<CEntity*> collected;
  for (CEntity* e : selection_) {
    if (e->Type() != kTypeEdge) continue;
    if (CCurve* curve = static_cast<CEdge*>(e)->GetCurve())
      for (CEdge* edge : curve->GetEdges()) collected.insert(edge);
  }
  selection_.insert(collected.begin(), collected.end());
}

void CModel::TestModelValidity() {
  // Every check evaluates what changed, so that the next one starts from here.
  const bool sound = check_tracker::ProveSound();
  auto message = std::make_unique<ValidityMessage>();
  // The fast answer is used only when the tracker proves nothing unsound, the last report was
  // empty, and whole checks are not forced.
  if (sound && lastReportEmpty_ && !checkWhole_)
    // The whole check would write nothing and record 0 for what it reaches.
    message->AnswerAsClean(&topComponent_, check_tracker::PassSerial());
  else
    CheckValidity(&topComponent_, 1, message.get());
  // An empty report has error code 0 and no message, and it allows the fast path on the next call.
  lastReportEmpty_ = message->error == 0 && message->GetErrorMessage().empty();
  lastError_ = std::move(message);
}

// An error value of 0 or 1 counts as no error.
bool CModel::HasError() const { return lastError_ && lastError_->error > 1; }

void CModel::ClearError() { lastError_.reset(); }

void CModel::PopEntity(CEntity* e) {
  // Only the first occurrence of e is removed.
  for (auto it = traced_.begin(); it != traced_.end(); ++it) {
    if (*it == e) {
      traced_.erase(it);
      return;
    }
  }
}
