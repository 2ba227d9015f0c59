#include "model/entity_list.h"

#include <unordered_map>

namespace {

uint32_t g_lastListSerial = 0;

// The lists alive right now, by serial number (never destroyed, so that
// lists destroyed late in the process's exit still find it).
std::unordered_map<uint32_t, const IndexedListBase*>& LiveLists() {
  static auto* lists = new std::unordered_map<uint32_t, const IndexedListBase*>;
  return *lists;
}

uint32_t NextListSerial() {
  do ++g_lastListSerial;
  while (g_lastListSerial == 0 || LiveLists().count(g_lastListSerial));
  return g_lastListSerial;
}

}  // namespace

IndexedListBase::IndexedListBase() : serial_(NextListSerial()) { LiveLists().emplace(serial_, this); }

IndexedListBase::~IndexedListBase() { LiveLists().erase(serial_); }

bool IndexedListBase::HeldElsewhere(const CEntity* e, const CEntity::ListNote& note) const {
  if (note.list == 0 || note.list == serial_) return false;
  auto it = LiveLists().find(note.list);
  return it != LiveLists().end() && it->second->Holds(e, note.slot);
}
