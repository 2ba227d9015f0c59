#pragma once

#include <cstdint>

class CEntity;

// A link to an entity that something else may destroy: it reads as null once
// the entity is destroyed (its identifier, unique in the process, tells a
// destroyed entity's slot from a new entity in it). Merge events, picked
// items and render records name entities this way without owning them.
class EntityRef {
 public:
  EntityRef() = default;
  EntityRef(CEntity* e);  // NOLINT: built from plain pointers
  CEntity* get() const;

 private:
  CEntity* entity_ = nullptr;
  int32_t id_ = 0;
};
