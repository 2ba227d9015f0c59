#pragma once

// Candidate search for picking: per component, the listed entities whose
// boxes may meet a pick volume (or, for faces, a ray), so that a pick costs
// what lies under the cursor rather than the size of the model.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/geom_filter_volume.h"

class CComponent;
class CComponentInstance;
class CEntity;
class ComponentPickIndex;

// The indexes of the components a pick helper has looked into, made on first
// use and kept in step with the model by each index itself.
class PickIndexSet {
 public:
  PickIndexSet();
  ~PickIndexSet();

  // The entities of the component's list that may meet the volume (faces
  // also those whose box the ray meets, when a ray is given), in list order,
  // an entity listed twice appearing twice: every entity that a test against
  // the volume or the ray can accept is among them.
  std::vector<CEntity*> Entities(CComponent* component, const CGeomFilterVolume& volume, const CStraightLine* ray);
  // The component's instances whose placed definition box may meet the
  // volume, in child-list order.
  std::vector<CComponentInstance*> Children(CComponent* component, const CGeomFilterVolume& volume);

 private:
  ComponentPickIndex& IndexOf(CComponent* component);

  struct Slot {
    int32_t id;  // the component's identifier when its index was made
    uint64_t lastUse;
    std::unique_ptr<ComponentPickIndex> index;
  };
  std::unordered_map<const CComponent*, Slot> indexes_;
  uint64_t uses_ = 0;
};
