#pragma once

#include <cstdint>

#include "entities/entity_pool.h"
#include "entities/links.h"
#include "geometry/bounding_box.h"

class CComponent;
class ValidityMessage;

// Class descriptor: a name, a type number and the base descriptor.
struct EntityClass {
  const char* className;
  int typeNumber;
  const EntityClass* baseClass;
};

// The seven descriptors; every class without its own reports kEntityClass.
extern const EntityClass kEntityClass;
extern const EntityClass kVertexClass;
extern const EntityClass kEdgeClass;
extern const EntityClass kEdgeUseClass;
extern const EntityClass kLoopClass;
extern const EntityClass kFaceClass;
extern const EntityClass kCurveClass;

// Type numbers the kernel dispatches on.
enum EntityType : int {
  kTypeEntity = 0,
  kTypeComponent = 2,
  kTypeDefinition = 4,
  kTypeInstance = 5,
  kTypeGuideLine = 7,
  kTypeCurve = 9,
  kTypeDrawingElement = 15,
  kTypeEdge = 16,
  kTypeEdgeUse = 17,
  kTypeFace = 18,
  kTypeLoop = 24,
  kTypeMaterial = 25,
  kTypeTexture = 37,
  kTypeVertex = 39,
};

// The process-wide identifier counter: 1 at load, never reset or reused.
int32_t NextEntityId();

// Kernel objects that scripts can hold (entities, undo managers, validity
// reports) announce their destruction here; the script binding installs a
// hook that retires its wrappers of the object at that address.
using ObjectDestroyedHook = void (*)(void* address);
void SetObjectDestroyedHook(ObjectDestroyedHook hook);
void NotifyDestroyed(void* address);
// How many entities have been destroyed in this process so far: a walk that
// holds entity pointers between steps checks it to know they may be stale.
uint64_t EntitiesDestroyed();

// The kernel's own observer of entity destruction (models drop destroyed
// entities from their selection and opened path).
using EntityDestroyedObserver = void (*)(class CEntity* e);
void SetEntityDestroyedObserver(EntityDestroyedObserver observer);
// Called for an entity given a link that its target does not list (a repair
// that gives an edge its face's component): the model remembers the link so
// that the holder drops it when the target is destroyed first.
// Whether an undo history still links to an entity through a snapshot of
// another one (an entity that such a link names must not be freed).
using HistoryLinkQuery = bool (*)(const class CEntity* e);
void SetHistoryLinkQuery(HistoryLinkQuery query);
using LooseLinkObserver = void (*)(class CEntity* holder);
void SetLooseLinkObserver(LooseLinkObserver observer);
void NoteLooseLink(class CEntity* holder);
// For the parts a FastDelete takes with it: true (and nothing freed) when an
// undo history still names e, whose links, and those of a loop's uses, are
// then noted as loose; the history destroys it later.
bool KeptForHistory(class CEntity* e);

// The check at commit follows the making, the first change after a check and
// the destruction of every entity through these. The layer that keeps the
// check's state installs them before any entity exists (at load).
struct EntityLifeHooks {
  void (*made)(class CEntity* e) = nullptr;
  void (*gone)(class CEntity* e) = nullptr;
  void (*changed)(class CEntity* e, bool links) = nullptr;
};
void SetEntityLifeHooks(const EntityLifeHooks& hooks);

// Base of every model object. Entities are destroyed only by the kernel
// (DeleteThis, FastDelete, DeleteByUndoManager without recording, the undo
// history); the destructor releases the entity's own storage and never
// unlinks topology.
class CEntity {
 public:
  CEntity();
  CEntity(const CEntity&) = delete;
  // Entities live in the entity pool (entities/entity_pool.h).
  static void* operator new(size_t size) { return entity_pool::Allocate(size); }
  static void operator delete(void* p, size_t size) { entity_pool::Release(p, size); }
  CEntity& operator=(const CEntity&) = delete;
  virtual ~CEntity();

  // Virtual operations, in slot order.
  virtual void DeleteThis();
  virtual int Type() const { return kTypeEntity; }
  virtual const EntityClass* GetClass() const { return &kEntityClass; }
  // An undo snapshot (identifier 0, no parent) or null when the class keeps none.
  virtual CEntity* MakeCopy() const { return nullptr; }
  // Swaps the snapshot-relevant data with other (same class); ids and parents stay.
  virtual void ExchangeData(CEntity* other);
  virtual void DeleteByUndoManager();
  virtual void FastDelete() { DeleteThis(); }
  virtual bool IsDerived(int type) const { return type == kTypeEntity; }
  virtual bool IsDrawingElement() const { return false; }
  virtual void ExtendToBoundingBox(CBoundingBox&) const {}
  // Reports each link this entity holds, with its kind (entities/links.h);
  // reads nothing but this entity. An override reports its base's links
  // first.
  virtual void VisitLinks(LinkVisitor& visit) const;
  virtual CBoundingBox GetBoundingBox() const { return {}; }
  // Forgets every link of this entity to `dead`, which is being destroyed
  // although this entity still points at it (a link a script wrote without
  // its mirror, or a script's snapshot): the link is set to its empty value
  // instead of being left to freed memory. Not recorded.
  // (Links are compared by address: the dead object is half destroyed and
  // must not be converted to or from a derived class.)
  static bool Names(const void* link, const CEntity* dead) { return link == static_cast<const void*>(dead); }
  virtual void DropLinksTo(const CEntity* dead) {
    NoteChange(false);
    // Single inheritance throughout: an entity's address is its CEntity's.
    if (static_cast<const void*>(parentComponent_) == dead) parentComponent_ = nullptr;
  }

  const char* GetClassName() const { return GetClass()->className; }
  bool TestClass(const EntityClass* cls) const { return GetClass() == cls; }
  bool TestDerivedClass(const EntityClass* cls) const;

  int32_t GetID() const { return id_; }
  void NegativeID() {
    NoteChange(false);
    id_ = -id_;
  }
  bool HasDeleted() const { return id_ < 0; }

  CComponent* GetParentComponent() const { return parentComponent_; }
  void SetParentComponent(CComponent* c) {
    NoteChange(false);
    parentComponent_ = c;
  }

  // GetBoundingBox grown by EPS on every non-empty axis.
  CBoundingBox GetBoundingBoxEPS() const;

  // Reports a change of this entity to the active undo manager (when recording).
  void Record(bool flag = true);
  // Reports this entity as new (when recording) and returns it.
  CEntity* AddToUndoManager();

  // Marks that the check at commit keeps in each entity (see
  // model/check_tracker.h); kernel code other than the tracker only reads them.
  enum CheckMark : uint8_t {
    kMarkDue = 1 << 0,        // listed for the next check at commit
    kMarkNew = 1 << 1,        // made since the last check at commit
    kMarkExpand = 1 << 2,     // changed since: what reads it is evaluated too
    kMarkSound = 1 << 3,      // passed its own rules, and nothing they read has changed since
    kMarkWatched = 1 << 4,    // some of its links cannot be found from their targets
    kMarkSeen = 1 << 5,       // taken by the check under way
    kMarkFailed = 1 << 6,     // its own rules found a defect when last evaluated
    kMarkCaptured = 1 << 7,   // the targets of its links before its first change are kept
    kMarkInCycle = kMarkCaptured,  // during a check: met by its loop's walk
  };
  uint8_t& checkMarks() const { return checkMarks_; }
  // Every write to an entity's fields is preceded by this call (the recording
  // helpers make it, and so do the writes that are never recorded), so that
  // the check at commit can look at what changed instead of everything.
  // `links` is false for writes that leave the entity's links to other
  // entities as they are (its identifier, its parent, a link to an entity
  // being destroyed).
  void NoteChange(bool links = true) {
    const uint8_t m = checkMarks_;
    const bool noted = (m & kMarkNew) || ((m & kMarkExpand) && (!links || (m & kMarkCaptured)));
    if (!(m & kMarkDue) || !noted || changeFeedOn) NoteChangeSlow(this, links);
  }
  // True while something reads every change as it happens (see
  // check_tracker::ChangeFeedReader): then every write takes the slow path.
  static inline bool changeFeedOn = false;
  static void NoteChangeSlow(CEntity* e, bool links);

  // Notes that kernel passes keep about an entity in the entity itself, so
  // that large models need no lookup tables keyed by address. Each pass (an
  // open undo operation, a validity report) stamps its note with its own
  // serial number; a note with another pass's stamp reads as absent.
  struct UndoNote {
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    enum Kind : uint8_t { kUnlisted, kCreated, kDeleted, kTransient };
    uint32_t serial = 0;         // the undo operation that wrote the note
    uint32_t listed = 0;         // index in that operation's list named by kind
    uint32_t changed = kNoSlot;  // index of the entity's change record there
    Kind kind = kUnlisted;
  };
  UndoNote& undoNote() const { return undoNote_; }
  // A validity report's note: its serial number above the low four bits, the
  // recorded result in them.
  uint64_t& validityNote() const { return validityNote_; }
  // Where a component's list holds the entity: the list's serial number and
  // the slot. Entity lists use the first note; child and vertex lists, whose
  // members are instances or vertices, the second.
  struct ListNote {
    uint32_t list = 0;
    uint32_t slot = 0;
  };
  ListNote& listNote(int which) const { return listNotes_[which]; }

  // How many entries of live undo operations (open, undoable or redoable)
  // name this entity. Such an entity must not be destroyed by anything but
  // the history itself, which would otherwise replay freed memory.
  bool HeldByHistory() const { return historyRefs_ != 0; }
  void HoldHistoryRef() const { ++historyRefs_; }
  void DropHistoryRef() const { --historyRefs_; }

 protected:
  // Snapshot constructor: identifier 0, no parent, the data word copied.
  struct SnapshotTag {};
  CEntity(SnapshotTag, const CEntity& from);

 private:
  int32_t id_;
  mutable uint32_t historyRefs_ = 0;
  // Packs with id_ and historyRefs_ into 24 bytes; the marks use its padding.
  [[no_unique_address]] mutable UndoNote undoNote_;
  mutable uint8_t checkMarks_;
  CComponent* parentComponent_ = nullptr;
  mutable uint64_t validityNote_ = 0;
  mutable ListNote listNotes_[2];
};

// An entity that can be hidden; edges keep their soft and smooth bits here too.
class CDrawingElement : public CEntity {
 public:
  static constexpr uint32_t kHidden = 1u << 0;
  static constexpr uint32_t kSoft = 1u << 3;
  static constexpr uint32_t kSmooth = 1u << 4;

  CDrawingElement() = default;

  int Type() const override { return kTypeDrawingElement; }
  CEntity* MakeCopy() const override;
  void ExchangeData(CEntity* other) override;
  bool IsDerived(int type) const override { return type == kTypeDrawingElement || type == kTypeEntity; }
  bool IsDrawingElement() const override { return true; }

  bool IsHide() const { return (flags_ & kHidden) != 0; }
  void SetHide(bool hide) { SetFlag(kHidden, hide); }

 protected:
  CDrawingElement(SnapshotTag tag, const CDrawingElement& from);
  bool HasFlag(uint32_t bit) const { return (flags_ & bit) != 0; }
  // Records the element, then sets or clears the bit.
  void SetFlag(uint32_t bit, bool on);

 private:
  // (The second drawing-element word is never written: it is always zero and
  // not stored. A derived class's first 4-byte field fills the rest here.)
  uint32_t flags_ = 0;
};
