#include "entities/edge_use.h"

#include "entities/edge.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/traversal.h"

namespace {

// The use whose partner is `use`, walking the ring from use's partner; null
// when the ring never comes back to use (a ring damaged by the raw setters).
CEdgeUse* RingPredecessor(CEdgeUse* use) {
  for (CEdgeUse* u : RingFrom(use->Partner()))
    if (u->Partner() == use) return u;
  return nullptr;
}

// A use other than `use` whose partner is `use`, walking the ring from head;
// null when there is none.
CEdgeUse* PartnerNaming(CEdgeUse* head, CEdgeUse* use) {
  for (CEdgeUse* u : RingFrom(head))
    if (u != use && u->Partner() == use) return u;
  return nullptr;
}

}  // namespace

CEdgeUse::CEdgeUse(CEdge* edge, bool reversed) : edge_(edge), reversed_(reversed), partner_(this) {
  EnterRing();
}

CEdgeUse::CEdgeUse(SnapshotCopy, const CEdgeUse& from)
    : CEntity(SnapshotTag{}, from),
      edge_(from.edge_),
      reversed_(from.reversed_),
      parentLoop_(from.parentLoop_),
      prev_(from.prev_),
      next_(from.next_),
      partner_(from.partner_) {}

CEdgeUse* CEdgeUse::Load(CEdge* edge, bool reversed) { return new CEdgeUse(edge, reversed); }

CEntity* CEdgeUse::MakeCopy() const { return new CEdgeUse(SnapshotCopy{}, *this); }

void CEdgeUse::ExchangeData(CEntity* other) {
  CEntity::ExchangeData(other);
  auto* o = static_cast<CEdgeUse*>(other);
  std::swap(edge_, o->edge_);
  std::swap(reversed_, o->reversed_);
  std::swap(parentLoop_, o->parentLoop_);
  std::swap(prev_, o->prev_);
  std::swap(next_, o->next_);
  std::swap(partner_, o->partner_);
}

// Enters edge_'s ring just before its head: the head changes only when the
// ring was empty. The use must be alone (partner_ == this).
void CEdgeUse::EnterRing() {
  CEdgeUse* head = edge_->GetEdgeUseHead();
  if (!head) {
    edge_->SetEdgeUseHead(this);
    return;
  }
  CEdgeUse* last = head->Partner() == head ? head : RingPredecessor(head);
  if (!last) last = head;  // a damaged ring: enter it right after its head
  partner_ = last->Partner();
  last->SetPartners(this);
}

void CEdgeUse::SetNext(CEdgeUse* u) {
  RecordChange(this);
  next_ = u;
}

void CEdgeUse::SetPrev(CEdgeUse* u) {
  RecordChange(this);
  prev_ = u;
}

void CEdgeUse::SetParentLoop(CLoop* loop) {
  RecordChange(this);
  parentLoop_ = loop;
}

void CEdgeUse::SetPartners(CEdgeUse* u) {
  RecordChange(this);
  partner_ = u;
}

void CEdgeUse::LinkEdge(CEdge* edge) {
  RecordChange(this);
  edge_ = edge;
  EnterRing();
}

void CEdgeUse::DropLinksTo(const CEntity* dead) {
  CEntity::DropLinksTo(dead);
  if (Names(edge_, dead)) edge_ = nullptr;
  if (Names(parentLoop_, dead)) parentLoop_ = nullptr;
  if (Names(prev_, dead)) prev_ = nullptr;
  if (Names(next_, dead)) next_ = nullptr;
  if (Names(partner_, dead)) partner_ = this;  // alone in its ring, the state of a new use
}

void CEdgeUse::VisitLinks(LinkVisitor& visit) const {
  CEntity::VisitLinks(visit);
  visit(Link::kUseEdge, edge_);
  visit(Link::kUseLoop, parentLoop_);
  visit(Link::kUsePrev, prev_);
  visit(Link::kUseNext, next_);
  visit(Link::kUsePartner, partner_);
}

void CEdgeUse::DelinkEdge() {
  RecordChange(this);
  if (partner_ == this) {
    // Alone in the ring. A use that already left a ring keeps its edge but is
    // not that edge's head any more; the edge's remaining ring stays intact.
    if (!edge_) return;
    if (edge_->GetEdgeUseHead() == this) edge_->SetEdgeUseHead(nullptr);
    edge_ = nullptr;
    return;
  }
  CEdgeUse* before = RingPredecessor(this);
  if (edge_ && edge_->GetEdgeUseHead() == this) edge_->SetEdgeUseHead(partner_);
  if (before) before->SetPartners(partner_);
  partner_ = this;
}

void CEdgeUse::Reverse() {
  RecordChange(this);
  reversed_ = !reversed_;
}

CVertex* CEdgeUse::GetStartVertex() const {
  if (!edge_) return nullptr;
  return reversed_ ? edge_->GetEndVertex() : edge_->GetStartVertex();
}

CVertex* CEdgeUse::GetEndVertex() const {
  if (!edge_) return nullptr;
  return reversed_ ? edge_->GetStartVertex() : edge_->GetEndVertex();
}

CFace* CEdgeUse::GetParentFace() const { return parentLoop_ ? parentLoop_->GetParentFace() : nullptr; }

CFace* CEdgeUse::GetPartnerFace() const {
  if (partner_ == this || !partner_) return nullptr;
  return partner_->GetParentFace();
}

int CEdgeUse::PartnersCount() const {
  return static_cast<int>(Chain(this, [](const CEdgeUse* u) { return u->Partner(); }).size());
}

void CEdgeUse::DeleteByUndoManager() {
  DelinkEdge();
  if (parentLoop_) parentLoop_->RemoveEdgeUse(this);
  RecordDeletion(this);
}

// Leaves its edge's ring before it goes, so that neither the edge nor the
// other uses on it keep pointing at freed memory (nothing else is unlinked).
// Not recorded, like the rest of FastDelete.
void CEdgeUse::FastDelete() {
  if (edge_) {
    CEdgeUse* after = partner_ == this ? nullptr : partner_;
    CEdgeUse* before = after ? RingPredecessor(this) : nullptr;
    // A ring a script damaged may not lead back to this use from its
    // partner (or this use may name itself): the use naming it is then
    // looked for from the edge's head.
    if (!before) before = PartnerNaming(edge_->GetEdgeUseHead(), this);
    edge_->ReplaceUseHead(this, after ? after : before);
    if (before) {
      before->NoteChange();
      before->partner_ = after ? after : before;
    }
  }
  DeleteThis();
}
