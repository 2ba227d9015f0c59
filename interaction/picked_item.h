#pragma once

#include <vector>

#include "entities/entity_ref.h"
#include "geometry/matrix.h"

class CEntity;

// One hit of a pick: the instances passed from the active component down to
// the hit entity, then the entity itself, with its depth along the pick ray
// and the placement of its definition in the active component. The item
// names entities without owning them: a link reads as null once its entity
// is destroyed.
struct PickedItem {
  PickedItem() = default;
  // An item for an entity of the active component itself.
  explicit PickedItem(CEntity* entity);
  virtual ~PickedItem() = default;
  PickedItem(const PickedItem&) = default;
  PickedItem& operator=(const PickedItem&) = default;

  std::vector<EntityRef> inst_path;
  EntityRef e;
  double znear = 0, zfar = 0;
  bool is_inst = false;
  // The product of the path's instance transforms, taken when the item was made.
  CMatrix transform;

  const CMatrix& matrix() const { return transform; }
};
