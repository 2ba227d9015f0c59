/*
 * Resolves an entity link: null once its slot is freed or holds an entity with another identifier,
 * sign aside.
 */
#include "entities/entity_ref.h"

#include "entities/entity.h"
#include "entities/entity_pool.h"

EntityRef::EntityRef(CEntity* e) : entity_(e), id_(e ? e->GetID() : 0) {}

CEntity* EntityRef::get() const {
  if (!entity_ || !entity_pool::Live(entity_)) return nullptr;
  const int32_t id = entity_->GetID();
  return id == id_ || id == -id_ ? entity_ : nullptr;
}
