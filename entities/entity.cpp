/*
 * Holds the kernel's process-wide entity state: the class descriptors, the identifier counter, the
 * destruction count, and the hooks and observers other layers install through the setters.
 * Construction takes an identifier and then calls the made hook. Destruction counts itself, then
 * calls the observer, the address hook and the gone hook, in that order. RecordDeletion decides
 * whether a deleted entity is recorded, freed at once, or kept marked deleted for a history that
 * still names it.
 */
#include "entities/entity.h"

#include "entities/edge_use.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/traversal.h"

// Each of these descriptors names kEntityClass as its base, so class chains are at most two deep.
const EntityClass kEntityClass{"CEntity", 0, nullptr};
const EntityClass kVertexClass{"CVertex", 39, &kEntityClass};
const EntityClass kEdgeClass{"CEdge", 16, &kEntityClass};
const EntityClass kEdgeUseClass{"CEdgeUse", 17, &kEntityClass};
const EntityClass kLoopClass{"CLoop", 24, &kEntityClass};
const EntityClass kFaceClass{"CFace", 18, &kEntityClass};
const EntityClass kCurveClass{"CCurve", 9, &kEntityClass};

namespace {

// Starts at 1 and only grows, so live identifiers are positive, snapshots keep 0, and NegativeID's
// negative value marks deletion.
int32_t g_nextId = 1;
uint64_t g_destroyed = 0;
ObjectDestroyedHook g_destroyedHook = nullptr;
EntityDestroyedObserver g_destroyedObserver = nullptr;
LooseLinkObserver g_looseLinkObserver = nullptr;
HistoryLinkQuery g_historyLinkQuery = nullptr;
EntityLifeHooks g_life;
ModelEntityCasts g_modelCasts;

}  // namespace

int32_t NextEntityId() { return g_nextId++; }

void SetObjectDestroyedHook(ObjectDestroyedHook hook) { g_destroyedHook = hook; }

void SetEntityDestroyedObserver(EntityDestroyedObserver observer) { g_destroyedObserver = observer; }

void SetLooseLinkObserver(LooseLinkObserver observer) { g_looseLinkObserver = observer; }

void SetHistoryLinkQuery(HistoryLinkQuery query) { g_historyLinkQuery = query; }

void SetEntityLifeHooks(const EntityLifeHooks& hooks) { g_life = hooks; }

void SetModelEntityCasts(const ModelEntityCasts& casts) { g_modelCasts = casts; }

// (Without the model layer no component or material exists.)
CEntity* AsEntity(CComponent* c) { return c && g_modelCasts.component ? g_modelCasts.component(c) : nullptr; }
CEntity* AsEntity(CMaterial* m) { return m && g_modelCasts.material ? g_modelCasts.material(m) : nullptr; }

void NoteLooseLink(CEntity* holder) {
  if (g_looseLinkObserver) g_looseLinkObserver(holder);
}

// Returns false with no side effects when no history holds e. Otherwise e is noted as loose, and
// for a loop so is each use in its cycle.
bool KeptForHistory(CEntity* e) {
  if (!e->HeldByHistory()) return false;
  NoteLooseLink(e);
  if (e->Type() == kTypeLoop)
    for (CEdgeUse* u : Cycle(static_cast<CLoop*>(e))) NoteLooseLink(u);
  return true;
}

void NotifyDestroyed(void* address) {
  if (g_destroyedHook) g_destroyedHook(address);
}

ActiveState& Active() {
  static ActiveState state;
  return state;
}

// The HasDeleted test keeps a second call from negating the identifier back to positive.
void RecordDeletion(CEntity* e) {
  if (IUndoManager* manager = RecorderOf(e))
    manager->RecordDeleteEntity(e);
  else if (!e->HeldByHistory() && !(g_historyLinkQuery && g_historyLinkQuery(e)))
    e->DeleteThis();
  else if (!e->HasDeleted()) {
    // An undo history still names it (made or changed in an operation while
    // recording was off), or a snapshot there links to it: freeing it would
    // leave that history replaying freed memory. It stays allocated, marked
    // deleted; one the history names goes with the history. Its own links
    // are dropped as their targets go.
    e->NegativeID();
    NoteLooseLink(e);
  }
}

// The identifier is taken in the initializer, so the made hook already sees it.
CEntity::CEntity() : id_(NextEntityId()), checkMarks_(0) {
  if (g_life.made) g_life.made(this);
}

CEntity::CEntity(SnapshotTag, const CEntity&) : id_(0), checkMarks_(0) {}

uint64_t EntitiesDestroyed() { return g_destroyed; }

// The count rises before any observer runs. The derived parts are already destroyed at this point,
// so observers see only the CEntity part.
CEntity::~CEntity() {
  ++g_destroyed;
  if (g_destroyedObserver) g_destroyedObserver(this);
  NotifyDestroyed(this);
  if (g_life.gone) g_life.gone(this);
}

void CEntity::NoteChangeSlow(CEntity* e, bool links) {
  if (g_life.changed) g_life.changed(e, links);
}

void CEntity::DeleteThis() { delete this; }

void CEntity::ExchangeData(CEntity* other) {
  NoteChange();
  other->NoteChange();
}

void CEntity::DeleteByUndoManager() { RecordDeletion(this); }

void CEntity::VisitLinks(LinkVisitor& visit) const {
  if (parentComponent_ && visit.Wants(Link::kParentComponent)) visit(Link::kParentComponent, AsEntity(parentComponent_));
}

// True when this entity's class is cls or one of cls's bases. For example, a plain CEntity tested
// with kEdgeClass gives true, and an edge tested with kVertexClass gives false.
bool CEntity::TestDerivedClass(const EntityClass* cls) const {
  for (const EntityClass* c = cls; c; c = c->baseClass)
    if (c == GetClass()) return true;
  return false;
}

// An axis with lo above hi is empty and is left as it is, so growing never turns an empty box into
// a tiny real one.
CBoundingBox CEntity::GetBoundingBoxEPS() const {
  CBoundingBox b = GetBoundingBox();
  auto grow = [](double& lo, double& hi) {
    if (lo > hi) return;
    lo -= EPS;
    hi += EPS;
  };
  grow(b.min_x, b.max_x);
  grow(b.min_y, b.max_y);
  grow(b.min_z, b.max_z);
  return b;
}

// The flag argument is ignored; every call records the change.
void CEntity::Record(bool) { RecordChange(this); }

CEntity* CEntity::AddToUndoManager() {
  RecordNew(this);
  return this;
}

CDrawingElement::CDrawingElement(SnapshotTag tag, const CDrawingElement& from)
    : CEntity(tag, from), flags_(from.flags_) {}

CEntity* CDrawingElement::MakeCopy() const { return new CDrawingElement(SnapshotTag{}, *this); }

void CDrawingElement::ExchangeData(CEntity* other) {
  CEntity::ExchangeData(other);
  auto* o = static_cast<CDrawingElement*>(other);
  std::swap(flags_, o->flags_);
}

// With flags 0b1, SetFlag(kSoft, true) gives 0b1001; clearing kHidden then gives 0b1000.
void CDrawingElement::SetFlag(uint32_t bit, bool on) {
  RecordChange(this);
  flags_ = on ? (flags_ | bit) : (flags_ & ~bit);
}
