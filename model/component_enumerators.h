#pragma once

#include "entities/enumerator.h"

class CComponent;

// The component's entity list by index.
class CEnumEntityComponent : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumEntityComponent)
 public:
  explicit CEnumEntityComponent(const CComponent* c) : component_(c) {}
  bool Next(CEntity*& e) override;

 protected:
  const CComponent* component_;
  int index_ = 0;
};

// The component's child list by index; shares the entity walk's pool.
class CEnumChildrenComponent : public CEnumEntityComponent {
 public:
  explicit CEnumChildrenComponent(const CComponent* c) : CEnumEntityComponent(c) {}
  bool Next(CEntity*& e) override;
};
