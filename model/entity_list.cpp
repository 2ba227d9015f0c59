#include "model/entity_list.h"

#include "base/note_owners.h"

namespace {

// The lists alive right now (never destroyed, so that lists destroyed late in
// the process's exit still find it).
NoteOwners<uint32_t>& Lists() {
  static auto* lists = new NoteOwners<uint32_t>;
  return *lists;
}

}  // namespace

IndexedListBase::IndexedListBase() : serial_(Lists().Acquire(this)) {}

IndexedListBase::~IndexedListBase() { Lists().Release(serial_); }

bool IndexedListBase::HeldElsewhere(const CEntity* e, const CEntity::ListNote& note) const {
  if (note.list == serial_) return false;
  const auto* other = static_cast<const IndexedListBase*>(Lists().Owner(note.list));
  return other && other->Holds(e, note.slot);
}

const CEntity* IndexedListBase::OwnerHolding(const CEntity* e, int which) {
  const CEntity::ListNote& note = e->listNote(which);
  const auto* list = static_cast<const IndexedListBase*>(Lists().Owner(note.list));
  return list && list->Holds(e, note.slot) ? list->owner_ : nullptr;
}
