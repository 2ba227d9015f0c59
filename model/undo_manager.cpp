#include "model/undo_manager.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "base/kernel_output.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/entity.h"
#include "base/note_owners.h"
#include "model/validity.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/model.h"
#include "model/references.h"

namespace {

// The operations open right now, process-wide (one per manager at most; a
// host normally has one). Never destroyed, like the other owners of notes.
NoteOwners<uint32_t>& OpenOperations() {
  static auto* open = new NoteOwners<uint32_t>;
  return *open;
}

// Destroys the doomed entities (each once) except those that something the
// kernel keeps still refers to: the history must not leave freed memory
// reachable from the model, even after a script built on them outside any
// operation. Those few are left allocated, marked deleted. Components go
// first.
void DestroyUnreferenced(std::vector<CEntity*>& doomed, std::span<const CEntity* const> snapshots = {}) {
  if (doomed.empty()) return;
  std::sort(doomed.begin(), doomed.end());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  const std::vector<CEntity*> kept = StillReferenced(doomed, snapshots);
  std::vector<CEntity*> rest;
  rest.reserve(doomed.size());
  for (CEntity* e : doomed) {
    if (std::binary_search(kept.begin(), kept.end(), e)) continue;
    if (e->Type() == kTypeComponent || e->Type() == kTypeDefinition)
      e->DeleteThis();
    else
      rest.push_back(e);
  }
  // A kept entity may still name neighbours that no longer name it (a use
  // cut out of its edge's ring): those links are dropped when the neighbour
  // goes instead of being left dangling.
  for (CEntity* e : kept) {
    if (!e->HasDeleted()) e->NegativeID();
    NoteLooseLinks(e);
  }
  for (CEntity* e : rest) e->DeleteThis();
  doomed.clear();
}

}  // namespace

CUndoOperation::CUndoOperation(std::string name, CUndoManager* manager)
    : name_(std::move(name)), manager_(manager), serial_(OpenOperations().Acquire(this)) {}

CUndoOperation::~CUndoOperation() {
  Close();
  // Transient entities (created and deleted within the operation) can never
  // come back once the operation is gone.
  ReleaseReferences();
  DestroyUnreferenced(transient_);
  // Snapshots belong to their operation.
  for (Change& c : changed_)
    if (c.record.snapshot) c.record.snapshot->DeleteThis();
  for (CUndoRecord& record : sealedChanges_)
    if (record.snapshot) record.snapshot->DeleteThis();
}

void CUndoOperation::ReleaseReferences() {
  if (referencesReleased_) return;
  referencesReleased_ = true;
  for (CEntity* e : created_)
    if (e) e->DropHistoryRef();
  for (CEntity* e : deleted_) e->DropHistoryRef();
  for (CEntity* e : transient_) e->DropHistoryRef();
  for (const Change& c : changed_)
    if (c.record.entity && !c.dropped) c.record.entity->DropHistoryRef();
  for (const CUndoRecord& record : sealedChanges_)
    if (record.entity) record.entity->DropHistoryRef();
  for (const Membership& m : membership_) {
    m.entity->DropHistoryRef();
    if (m.component) m.component->DropHistoryRef();
  }
  for (CComponent* c : touched_) c->DropHistoryRef();
  for (auto [c, e] : evicted_) {
    c->DropHistoryRef();
    e->DropHistoryRef();
  }
}

void CUndoOperation::Snapshots(std::vector<const CEntity*>& out) const {
  for (const Change& c : changed_)
    if (c.record.snapshot) out.push_back(c.record.snapshot);
  for (const CUndoRecord& record : sealedChanges_)
    if (record.snapshot) out.push_back(record.snapshot);
}

void CUndoOperation::TakeDoomed(std::vector<CEntity*>& doomed) {
  doomed.insert(doomed.end(), deleted_.begin(), deleted_.end());
  doomed.insert(doomed.end(), transient_.begin(), transient_.end());
  deleted_.clear();
  transient_.clear();
}

void CUndoOperation::Close() {
  if (!open_) return;
  open_ = false;
  OpenOperations().Release(serial_);
}

CUndoOperation::Note CUndoOperation::Find(const CEntity* e) const {
  const Note& note = e->undoNote();
  if (note.serial == serial_) return note;
  if (!overflow_.empty())
    if (auto it = overflow_.find(e); it != overflow_.end()) return it->second;
  return Note{};
}

void CUndoOperation::Store(CEntity* e, const Note& note) {
  Note& own = e->undoNote();
  if (own.serial == serial_ || !OpenOperations().Owner(own.serial)) {
    own = note;
    own.serial = serial_;
    if (!overflow_.empty()) overflow_.erase(e);
  } else {
    overflow_[e] = note;
  }
}

std::vector<CEntity*>& CUndoOperation::ListOf(Note::Kind kind) {
  return kind == Note::kCreated ? created_ : kind == Note::kDeleted ? deleted_ : transient_;
}

CUndoOperation::Change* CUndoOperation::ChangeById(int id) {
  if (!byIdBuilt_) return nullptr;
  auto it = changedById_.find(id);
  return it == changedById_.end() ? nullptr : &changed_[it->second];
}

uint32_t CUndoOperation::AddChange(int id, CEntity* e, CEntity* snapshot) {
  const auto slot = static_cast<uint32_t>(changed_.size());
  if (e) e->HoldHistoryRef();
  changed_.push_back({{id, e, snapshot}});
  if (byIdBuilt_) changedById_.try_emplace(id, slot);
  return slot;
}

void CUndoOperation::Seal() {
  Close();
  sealedChanges_.reserve(changed_.size());
  for (Change& c : changed_)
    if (!c.dropped) sealedChanges_.push_back(c.record);
  changed_.clear();
  changedById_.clear();
  overflow_.clear();
  std::stable_sort(sealedChanges_.begin(), sealedChanges_.end(),
                   [](const CUndoRecord& a, const CUndoRecord& b) { return a.id < b.id; });
  created_.erase(std::remove(created_.begin(), created_.end(), nullptr), created_.end());
  if (transient_.empty()) return;
  // Membership pairs are matched by address only: an entity listed there may
  // have been destroyed since without the operation knowing.
  std::vector<CEntity*> transient(transient_);
  std::sort(transient.begin(), transient.end());
  auto involvesTransient = [&transient](const Membership& m) {
    if (!std::binary_search(transient.begin(), transient.end(), m.entity)) return false;
    m.entity->DropHistoryRef();
    if (m.component) m.component->DropHistoryRef();
    return true;
  };
  membership_.erase(std::remove_if(membership_.begin(), membership_.end(), involvesTransient), membership_.end());
}

void CUndoOperation::ReplayMembership() {
  CComponent::SetReplaying(true);
  for (auto it = membership_.rbegin(); it != membership_.rend(); ++it) {
    switch (it->kind) {
      case Membership::kAddEntity: it->component->RemoveEntity(it->entity); it->kind = Membership::kRemoveEntity; break;
      case Membership::kRemoveEntity:
        // A script may have listed the entity elsewhere since (outside any
        // operation): it comes back here only, or two components would each
        // free it on release.
        if (CComponent* lister = CComponent::ListerOf(it->entity); lister && lister != it->component)
          lister->RemoveEntity(it->entity);
        it->component->AddEntity(it->entity);
        it->kind = Membership::kAddEntity;
        break;
      case Membership::kAddVertex:
        it->component->RemoveVertex(static_cast<CVertex*>(it->entity), nullptr);
        it->kind = Membership::kRemoveVertex;
        break;
      case Membership::kRemoveVertex:
        if (const CEntity* owner = IndexedListBase::OwnerHolding(it->entity, 1); owner && owner != it->component)
          const_cast<CComponent*>(static_cast<const CComponent*>(owner))
              ->RemoveVertex(static_cast<CVertex*>(it->entity), nullptr);
        it->component->AddVertex(static_cast<CVertex*>(it->entity), nullptr);
        it->kind = Membership::kAddVertex;
        break;
      case Membership::kAddDefinition:
        it->model->RemoveDefinition(static_cast<CComponentDefinition*>(it->entity));
        it->kind = Membership::kRemoveDefinition;
        break;
      case Membership::kRemoveDefinition:
        it->model->ListDefinition(static_cast<CComponentDefinition*>(it->entity));
        it->kind = Membership::kAddDefinition;
        break;
    }
  }
  CComponent::SetReplaying(false);
  std::reverse(membership_.begin(), membership_.end());
}

namespace {

// Never destroyed: managers may be destroyed while static objects are torn down.
std::vector<CUndoManager*>& LiveManagers() {
  static auto* live = new std::vector<CUndoManager*>;
  return *live;
}

}  // namespace

CUndoManager::CUndoManager(CModel* model) : model_(model) { LiveManagers().push_back(this); }

bool CUndoManager::AnySnapshotLinksTo(const CEntity* e) {
  for (const CUndoManager* m : LiveManagers()) {
    std::vector<const CEntity*> snapshots = SurvivingSnapshots(&m->undoStack_);
    for (const CEntity* s : SurvivingSnapshots(&m->redoStack_)) snapshots.push_back(s);
    if (m->current_) m->current_->Snapshots(snapshots);
    for (const CEntity* s : snapshots) {
      bool links = false;
      ForEachLink(s, [&](CEntity* target) { links = links || target == e; });
      if (links) return true;
    }
  }
  return false;
}

std::unordered_set<const CEntity*> CUndoManager::SnapshotsLinkTo(const std::unordered_set<const CEntity*>& among) {
  std::unordered_set<const CEntity*> linked;
  if (among.empty()) return linked;
  for (const CUndoManager* m : LiveManagers()) {
    std::vector<const CEntity*> snapshots = SurvivingSnapshots(&m->undoStack_);
    for (const CEntity* s : SurvivingSnapshots(&m->redoStack_)) snapshots.push_back(s);
    if (m->current_) m->current_->Snapshots(snapshots);
    for (const CEntity* s : snapshots)
      ForEachLink(s, [&](CEntity* target) {
        if (among.contains(target)) linked.insert(target);
      });
  }
  return linked;
}

CUndoManager::~CUndoManager() {
  std::erase(LiveManagers(), this);
  if (Active().activeUndoManager == this) Active().activeUndoManager = nullptr;
  NotifyDestroyed(this);
}

// Snapshots of the operations that stay: undoing them restores their links.
std::vector<const CEntity*> CUndoManager::SurvivingSnapshots(const std::deque<OperationPtr>* survivors) {
  std::vector<const CEntity*> snapshots;
  if (survivors)
    for (const OperationPtr& op : *survivors) op->Snapshots(snapshots);
  return snapshots;
}

void CUndoManager::DiscardHistory(std::deque<OperationPtr>& stack, const std::deque<OperationPtr>* survivors) {
  // Every hold is given up before anything is destroyed: an entity that one
  // operation deleted may be named by another one of the same history.
  std::vector<CEntity*> doomed;
  for (OperationPtr& op : stack) {
    op->ReleaseReferences();
    op->TakeDoomed(doomed);
  }
  if (!doomed.empty()) DestroyUnreferenced(doomed, SurvivingSnapshots(survivors));
  stack.clear();
}

void CUndoManager::Release() {
  // An operation still open goes with the history: what it deleted is
  // destroyed now, before the model frees the neighbours it still names.
  if (current_) {
    current_->Seal();
    undoStack_.push_back(std::move(current_));
  }
  for (OperationPtr& op : redoStack_) undoStack_.push_back(std::move(op));
  redoStack_.clear();
  DiscardHistory(undoStack_, nullptr);
  delete this;
}

void CUndoManager::CommitOpenOperation() {
  if (current_) CommitOperation();
}

void CUndoManager::StartOperation(const std::string& name) {
  if (current_) CommitOperation();
  DiscardHistory(redoStack_, &undoStack_);
  current_ = std::make_unique<CUndoOperation>(name, this);
}

void CUndoManager::CommitOperation() {
  CUndoOperation* committed = nullptr;
  if (current_) {
    current_->Seal();
    committed = current_.get();
    undoStack_.push_back(std::move(current_));
  }
  else
    KernelPrint("empty operation");
  if (!model_) return;
  // What the check removes from components leaves with the operation it
  // checks: undoing that operation lists it again, redoing it removes it again.
  checked_ = committed;
  model_->TestModelValidity();
  checked_ = nullptr;
}

void CUndoManager::AbortOperation() {
  if (!current_) return;
  current_->Close();
  current_->ReleaseReferences();
  // Only what it deleted goes now (with what it made and deleted again);
  // what it made stays in the model. All in one pass: one of them may link
  // to another, which must not be freed before that link is read.
  std::vector<CEntity*> doomed;
  current_->TakeDoomed(doomed);
  std::vector<const CEntity*> snapshots = SurvivingSnapshots(&undoStack_);
  for (const CEntity* s : SurvivingSnapshots(&redoStack_)) snapshots.push_back(s);
  DestroyUnreferenced(doomed, snapshots);
  current_.reset();
}

bool CUndoManager::Records(const CEntity* e) const {
  if (const CModel* owner = ModelOf(e)) return owner == model_;
  // A deleted entity of no model belongs to the history that deleted it (or
  // undid its making): another model's history must not take it over, since
  // the release of that history's model frees it.
  if (!e->HasDeleted()) return true;
  for (const CUndoManager* other : LiveManagers())
    if (other != this && other->NotedHere(e)) return false;
  return true;
}

bool CUndoManager::NotedHere(const CEntity* e) const {
  const auto noted = [e](const OperationPtr& op) {
    return op && (op->serial_ == e->undoNote().serial || op->overflow_.contains(e));
  };
  if (noted(current_)) return true;
  for (const OperationPtr& op : undoStack_)
    if (noted(op)) return true;
  for (const OperationPtr& op : redoStack_)
    if (noted(op)) return true;
  return false;
}

void CUndoManager::RecordNewEntity(CEntity* e) {
  if (!current_ || !Records(e)) return;
  CUndoOperation& op = *current_;
  // An entity reported twice (its constructor and the factory both report it)
  // is listed once, or undoing would negate its identifier twice.
  CUndoOperation::Note note = op.Find(e);
  if (op.Holds(e, note)) return;
  note.kind = CUndoOperation::Note::kCreated;
  note.listed = static_cast<uint32_t>(op.created_.size());
  op.created_.push_back(e);
  e->HoldHistoryRef();
  op.Store(e, note);
}

void CUndoManager::RecordDeleteEntity(CEntity* e) {
  // Another model's entity stays its model's to free.
  if (!Records(e)) return;
  // Without an open operation the entity stays allocated, still pointing at
  // the neighbours it was just unlinked from: those links are dropped rather
  // than left dangling when a neighbour goes.
  if (!current_) {
    NoteLooseLinks(e);
    return;
  }
  CUndoOperation& op = *current_;
  using Note = CUndoOperation::Note;
  Note note = op.Find(e);
  const bool listed = op.Holds(e, note);
  // Taken over already, by this operation or by the history (a deleted
  // entity belongs to the operation that deleted it): a second owner would
  // destroy it twice.
  if (listed ? note.kind != Note::kCreated : e->HasDeleted()) return;
  if (!listed) {
    e->NegativeID();
    note.kind = Note::kDeleted;
    note.listed = static_cast<uint32_t>(op.deleted_.size());
    op.deleted_.push_back(e);
    e->HoldHistoryRef();
    op.Store(e, note);
    return;
  }
  // Made and deleted in this operation: no trace is left (the lists drop its
  // component pairs when the operation is sealed).
  op.created_[note.listed] = nullptr;
  note.kind = Note::kTransient;
  note.listed = static_cast<uint32_t>(op.transient_.size());
  op.transient_.push_back(e);
  if (CUndoOperation::Change* change = op.ChangeOf(e, note)) {
    if (change->record.snapshot) change->record.snapshot->DeleteThis();
    change->record.snapshot = nullptr;
    change->dropped = true;
    e->DropHistoryRef();
    if (op.byIdBuilt_) {
      auto it = op.changedById_.find(change->record.id);
      if (it != op.changedById_.end() && &op.changed_[it->second] == change) op.changedById_.erase(it);
    }
  }
  op.Store(e, note);
}

void CUndoManager::RecordAddEntityToComponent(CEntity* e, CComponent* c) {
  CUndoOperation* op = MembershipJournal();
  if (!op || !Records(c)) return;
  op->Journal({CUndoOperation::Membership::kAddEntity, c, e});
  op->Touch(c);
}

void CUndoManager::RecordRemoveEntityFromComponent(CEntity* e, CComponent* c) {
  CUndoOperation* op = MembershipJournal();
  if (!op || !Records(c)) return;
  op->Journal({CUndoOperation::Membership::kRemoveEntity, c, e});
  op->Touch(c);
}

void CUndoManager::RecordComponentVertex(CComponent* c, CVertex* v, bool added) {
  CUndoOperation* op = MembershipJournal();
  if (!op || !Records(c)) return;
  using M = CUndoOperation::Membership;
  op->Journal({added ? M::kAddVertex : M::kRemoveVertex, c, v});
}

void CUndoManager::RecordDefinition(CModel* model, CComponentDefinition* d, bool added) {
  if (!current_ || model != model_) return;
  using M = CUndoOperation::Membership;
  current_->Journal({added ? M::kAddDefinition : M::kRemoveDefinition, nullptr, d, model});
}

bool CUndoManager::MadeInOpenOperation(const CEntity* e) const {
  if (!current_) return false;
  CUndoOperation& op = *current_;
  const CUndoOperation::Note note = op.Find(e);
  return note.kind == CUndoOperation::Note::kCreated && op.Holds(e, note);
}

void CUndoManager::RecordChangeEntity(CEntity* e) {
  if (!current_ || !Records(e)) return;
  CUndoOperation& op = *current_;
  using Note = CUndoOperation::Note;
  Note note = op.Find(e);
  if (op.Holds(e, note)) {
    // An entity made in this operation has no earlier state to return to:
    // undoing the operation deletes it and redoing revives it as it stands.
    // A transient one never outlives the operation.
    if (note.kind == Note::kCreated) op.Touch(e->GetParentComponent());
    if (note.kind != Note::kDeleted) return;
  }
  // The first change keeps the state to return to.
  if (op.ChangeOf(e, note) || op.ChangeById(e->GetID())) return;
  note.changed = op.AddChange(e->GetID(), e, e->MakeCopy());
  op.Store(e, note);
  op.Touch(e->GetParentComponent());
}

CUndoRecord* CUndoManager::GetChangeEntityRecord(int id) {
  if (!current_) return nullptr;
  CUndoOperation& op = *current_;
  if (!op.byIdBuilt_) {
    for (uint32_t slot = 0; slot < op.changed_.size(); ++slot)
      if (!op.changed_[slot].dropped) op.changedById_.try_emplace(op.changed_[slot].record.id, slot);
    op.byIdBuilt_ = true;
  }
  if (CUndoOperation::Change* change = op.ChangeById(id)) return &change->record;
  return &op.changed_[op.AddChange(id, nullptr, nullptr)].record;
}

void CUndoManager::AddListener(IChangeListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

namespace {

// The uses that sit in the rings and cycles the records will rewrite, and
// the vertices the recorded edges end at now. A use joined to one of them
// outside any operation (nothing recorded it) may be cut out by the restored
// links while it still names the edge or loop; a vertex that an edge reached
// outside any operation (a split in an aborted operation) keeps listing the
// edge once the edge takes its earlier vertex back.
std::vector<CEntity*> LinksAround(const std::vector<CUndoRecord>& records) {
  std::vector<CEntity*> found;
  std::unordered_set<const CEntity*> walked;
  auto ring = [&](CEdge* edge) {
    if (!edge || !walked.insert(edge).second) return;
    for (CEdgeUse* u : Ring(edge)) found.push_back(u);
  };
  auto cycle = [&](CLoop* loop) {
    if (!loop || !walked.insert(loop).second) return;
    for (CEdgeUse* u : Cycle(loop)) found.push_back(u);
  };
  for (const CUndoRecord& record : records) {
    CEntity* e = record.entity;
    if (!e || !record.snapshot) continue;
    if (e->Type() == kTypeEdge) {
      auto* edge = static_cast<CEdge*>(e);
      ring(edge);
      for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
        if (v) found.push_back(v);
    } else if (e->Type() == kTypeEdgeUse) {
      auto* u = static_cast<CEdgeUse*>(e);
      ring(u->GetEdge());
      cycle(u->GetParentLoop());
    } else if (e->Type() == kTypeLoop) {
      cycle(static_cast<CLoop*>(e));
    }
  }
  return found;
}

}  // namespace

void CUndoManager::Apply(CUndoOperation& op) {
  for (CEntity* e : op.deleted_) e->NegativeID();
  const std::vector<CEntity*> linksAround = LinksAround(op.sealedChanges_);
  for (CUndoRecord& record : op.sealedChanges_)
    if (record.entity && record.snapshot) record.entity->ExchangeData(record.snapshot);
  // Membership is replayed newest first: an entity added and removed (or
  // removed and added) within one operation ends where it started.
  op.ReplayMembership();
  for (auto [c, e] : op.evicted_) {
    c->AddEntity(e);
    c->DropHistoryRef();
    e->DropHistoryRef();
  }
  op.evicted_.clear();
  // An entity that undo deletes (the operation made it) stays in no
  // component, even one that took it outside any operation (so nothing
  // recorded that). Redo deletes again what the operation deleted and leaves
  // it where the commit left it: a deletion inside an operation does not
  // unlist the entity (the membership journal replays any removal).
  // A vertex that took its earlier edge list back keeps the live edges that
  // still end at it but were connected outside any operation (a static Load,
  // a change with recording off): dropping them would leave those edges
  // pointing at a vertex that no longer knows them.
  auto keepLiveEdges = [](const CUndoRecord& record) {
    if (!record.entity || !record.snapshot || record.entity->Type() != kTypeVertex) return;
    auto* v = static_cast<CVertex*>(record.entity);
    const auto* before = static_cast<const CVertex*>(record.snapshot);
    for (int i = 0; i < before->GetEdgeCount(); ++i) {
      CEdge* edge = before->GetEdgeByIndex(i);
      if (!edge->HasDeleted() && edge->HasVertex(v) && !v->HasEdge(edge)) v->KeepEdge(edge);
    }
  };
  const bool undoing = !op.undone_;
  for (CEntity* e : op.created_) {
    if (undoing)
      while (CComponent* c = CComponent::ListerOf(e)) {
        c->RemoveEntity(e);
        op.evicted_.emplace_back(c, e);
        c->HoldHistoryRef();
        e->HoldHistoryRef();
      }
    e->NegativeID();
  }
  for (const CUndoRecord& record : op.sealedChanges_) keepLiveEdges(record);
  // A change made outside any operation in between (nothing recorded it) can
  // leave the links just restored pointing at entities that no longer point
  // back: those are noted, so that they are dropped rather than left
  // dangling when their target goes.
  for (const CUndoRecord& record : op.sealedChanges_)
    if (record.entity) NoteLooseIfUnmirrored(record.entity);
  for (CEntity* e : linksAround) NoteLooseIfUnmirrored(e);
  for (CComponent* c : op.touched_)
    for (IChangeListener* l : listeners_) l->ContainerUpdate(c);
  std::swap(op.created_, op.deleted_);
  op.undone_ = undoing;
}

void CUndoManager::Undo() {
  CommitOpenOperation();
  if (undoStack_.empty()) {
    KernelPrint("**empty**\n");
    return;
  }
  OperationPtr op = std::move(undoStack_.back());
  undoStack_.pop_back();
  Apply(*op);
  redoStack_.push_back(std::move(op));
  if (model_ && model_->HasError()) model_->ClearError();
}

void CUndoManager::Redo() {
  CommitOpenOperation();
  if (redoStack_.empty()) {
    KernelPrint("**empty**\n");
    return;
  }
  OperationPtr op = std::move(redoStack_.back());
  redoStack_.pop_back();
  Apply(*op);
  undoStack_.push_back(std::move(op));
}
