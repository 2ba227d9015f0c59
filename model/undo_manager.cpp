#include "model/undo_manager.h"

#include <algorithm>
#include <cstdio>

#include "entities/entity.h"
#include "entities/validity.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/model.h"

CUndoOperation::~CUndoOperation() {
  // Snapshots belong to their operation; transient entities (created and
  // deleted within it) can never come back once the operation is gone.
  for (auto& [id, record] : changed_)
    if (record.snapshot) record.snapshot->DeleteThis();
  for (CUndoRecord& record : sealedChanges_)
    if (record.snapshot) record.snapshot->DeleteThis();
  for (CEntity* e : transient_) e->DeleteThis();
}

void CUndoOperation::Seal() {
  sealedChanges_.reserve(changed_.size());
  for (auto& [id, record] : changed_) sealedChanges_.push_back(record);
  changed_.clear();
  std::sort(sealedChanges_.begin(), sealedChanges_.end(),
            [](const CUndoRecord& a, const CUndoRecord& b) { return a.id < b.id; });
  created_.erase(std::remove(created_.begin(), created_.end(), nullptr), created_.end());
  createdIndex_.clear();
  if (transientSet_.empty()) return;
  auto involvesTransient = [this](const Membership& m) { return transientSet_.count(m.entity) != 0; };
  membership_.erase(std::remove_if(membership_.begin(), membership_.end(), involvesTransient), membership_.end());
  transientSet_.clear();
}

void CUndoOperation::ReplayMembership() {
  CComponent::SetReplaying(true);
  for (auto it = membership_.rbegin(); it != membership_.rend(); ++it) {
    switch (it->kind) {
      case Membership::kAddEntity: it->component->RemoveEntity(it->entity); it->kind = Membership::kRemoveEntity; break;
      case Membership::kRemoveEntity: it->component->AddEntity(it->entity); it->kind = Membership::kAddEntity; break;
      case Membership::kAddVertex:
        it->component->RemoveVertex(static_cast<CVertex*>(it->entity), nullptr);
        it->kind = Membership::kRemoveVertex;
        break;
      case Membership::kRemoveVertex:
        it->component->AddVertex(static_cast<CVertex*>(it->entity), nullptr);
        it->kind = Membership::kAddVertex;
        break;
    }
  }
  CComponent::SetReplaying(false);
  std::reverse(membership_.begin(), membership_.end());
}

void CUndoOperation::DestroyDeleted() {
  for (CEntity* e : deleted_) e->DeleteThis();
  deleted_.clear();
}

CUndoManager::~CUndoManager() {
  if (Active().activeUndoManager == this) Active().activeUndoManager = nullptr;
  NotifyDestroyed(this);
}

void CUndoManager::DiscardHistory(std::deque<OperationPtr>& stack) {
  for (OperationPtr& op : stack) op->DestroyDeleted();
  stack.clear();
}

void CUndoManager::Release() {
  DiscardHistory(undoStack_);
  DiscardHistory(redoStack_);
  delete this;
}

void CUndoManager::StartOperation(const std::string& name) {
  if (current_) CommitOperation();
  DiscardHistory(redoStack_);
  current_ = std::make_unique<CUndoOperation>(name, this);
}

void CUndoManager::CommitOperation() {
  if (current_) {
    current_->Seal();
    undoStack_.push_back(std::move(current_));
  }
  else
    std::fputs("empty operation", stdout);
  if (model_) model_->TestModelValidity();
}

void CUndoManager::AbortOperation() {
  if (!current_) return;
  current_->DestroyDeleted();
  current_.reset();
}

void CUndoManager::RecordNewEntity(CEntity* e) {
  if (!current_) return;
  // An entity reported twice (its constructor and the factory both report it)
  // is listed once, or undoing would negate its identifier twice.
  if (!current_->createdIndex_.try_emplace(e, current_->created_.size()).second) return;
  current_->created_.push_back(e);
}

void CUndoManager::RecordDeleteEntity(CEntity* e) {
  if (!current_) return;
  CUndoOperation& op = *current_;
  auto created = op.createdIndex_.find(e);
  if (created == op.createdIndex_.end()) {
    e->NegativeID();
    op.deleted_.push_back(e);
    return;
  }
  // Made and deleted in this operation: no trace is left (the lists drop its
  // component pairs when the operation is sealed).
  op.created_[created->second] = nullptr;
  op.createdIndex_.erase(created);
  op.transient_.push_back(e);
  op.transientSet_.insert(e);
  auto record = op.changed_.find(e->GetID());
  if (record != op.changed_.end() && record->second.entity == e) {
    if (record->second.snapshot) record->second.snapshot->DeleteThis();
    op.changed_.erase(record);
  }
}

void CUndoManager::RecordAddEntityToComponent(CEntity* e, CComponent* c) {
  if (!current_) return;
  current_->membership_.push_back({CUndoOperation::Membership::kAddEntity, c, e});
  current_->touched_.insert(c);
}

void CUndoManager::RecordRemoveEntityFromComponent(CEntity* e, CComponent* c) {
  if (!current_) return;
  current_->membership_.push_back({CUndoOperation::Membership::kRemoveEntity, c, e});
  current_->touched_.insert(c);
}

void CUndoManager::RecordComponentVertex(CComponent* c, CVertex* v, bool added) {
  if (!current_) return;
  using M = CUndoOperation::Membership;
  current_->membership_.push_back({added ? M::kAddVertex : M::kRemoveVertex, c, v});
}

void CUndoManager::RecordChangeEntity(CEntity* e) {
  if (!current_) return;
  // An entity made in this operation has no earlier state to return to:
  // undoing the operation deletes it and redoing revives it as it stands.
  if (current_->createdIndex_.count(e)) {
    if (CComponent* parent = e->GetParentComponent()) current_->touched_.insert(parent);
    return;
  }
  auto [it, inserted] = current_->changed_.try_emplace(e->GetID());
  if (!inserted) return;
  it->second = {e->GetID(), e, e->MakeCopy()};
  if (CComponent* parent = e->GetParentComponent()) current_->touched_.insert(parent);
}

CUndoRecord* CUndoManager::GetChangeEntityRecord(int id) {
  if (!current_) return nullptr;
  auto [it, inserted] = current_->changed_.try_emplace(id);
  if (inserted) it->second.id = id;
  return &it->second;
}

void CUndoManager::AddListener(IChangeListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void CUndoManager::Apply(CUndoOperation& op) {
  for (CEntity* e : op.deleted_) e->NegativeID();
  for (CUndoRecord& record : op.sealedChanges_)
    if (record.entity && record.snapshot) record.entity->ExchangeData(record.snapshot);
  // Membership is replayed newest first: an entity added and removed (or
  // removed and added) within one operation ends where it started.
  op.ReplayMembership();
  for (CEntity* e : op.created_) e->NegativeID();
  for (CComponent* c : op.touched_)
    for (IChangeListener* l : listeners_) l->ContainerUpdate(c);
  std::swap(op.created_, op.deleted_);
}

void CUndoManager::Undo() {
  if (undoStack_.empty()) {
    std::fputs("**empty**\n", stdout);
    return;
  }
  OperationPtr op = std::move(undoStack_.back());
  undoStack_.pop_back();
  Apply(*op);
  redoStack_.push_back(std::move(op));
  if (model_ && model_->HasError()) model_->ClearError();
}

void CUndoManager::Redo() {
  if (redoStack_.empty()) {
    std::fputs("**empty**\n", stdout);
    return;
  }
  OperationPtr op = std::move(redoStack_.back());
  redoStack_.pop_back();
  Apply(*op);
  undoStack_.push_back(std::move(op));
}
