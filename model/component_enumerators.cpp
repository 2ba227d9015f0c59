/*
 * Walks a component's entity list or child list by index, handing out one entity per Next call.
 * Both walkers draw from one pool sized for the entity walker, and the static_assert keeps that
 * size valid for the child walker.
 */
#include "model/component_enumerators.h"

#include "model/component.h"

namespace {
EnumeratorPool g_componentPool(sizeof(CEnumEntityComponent));
}
EnumeratorPool& CEnumEntityComponent::Pool() { return g_componentPool; }
static_assert(sizeof(CEnumChildrenComponent) == sizeof(CEnumEntityComponent));

bool CEnumEntityComponent::Next(CEntity*& e) {
  if (!component_) return false;
  // Reaching the end clears component_, so every later call returns false at once, even if the
  // component's list has grown since.
  if (index_ >= component_->getNumEntities()) {
    component_ = nullptr;
    return false;
  }
  e = component_->getEntity(index_++);
  return true;
}

bool CEnumChildrenComponent::Next(CEntity*& e) {
  if (!component_) return false;
  if (index_ >= component_->getNumChildren()) {
    component_ = nullptr;
    return false;
  }
  e = component_->getChild(index_++);
  return true;
}

std::unique_ptr<EntityIterator> CComponent::EnumEntities() const {
  return std::make_unique<CEnumEntityComponent>(this);
}
std::unique_ptr<EntityIterator> CComponent::EnumChildren() const {
  return std::make_unique<CEnumChildrenComponent>(this);
}
