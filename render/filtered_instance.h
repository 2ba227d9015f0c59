#pragma once

// The component instances whose boxes meet a view volume, each drawn through
// its definition's cache with the instance's placement and material.

#include <memory>
#include <vector>

#include "entities/entity_ref.h"
#include "geometry/geom_filter_volume.h"
#include "render/base_material.h"
#include "render/model_cache.h"

class CComponent;
class CComponentInstance;

// One instance to draw. The instance is named, not owned (null once
// destroyed); the cache and the material are shared with whoever else holds
// them, so a record never points at a freed one.
struct InstanceInfo {
  CComponentInstance* GetInstance() const;
  void SetInstance(CComponentInstance* instance);
  // Whether an instance was set and has been destroyed since.
  bool InstanceDestroyed() const;

  std::shared_ptr<CModelCache> model_cache;
  std::shared_ptr<CBaseMaterial> material;
  bool is_selected = false;
  bool is_mirror = false;

 private:
  EntityRef inst_;
  bool hasInstance_ = false;
};

class CFilteredInstance {
 public:
  // Appends a record for each visible child instance of the component whose
  // placed definition box is not wholly behind one of the volume's planes.
  // Records already listed stay where they are: each is held on its own, so
  // references handed out earlier stay valid.
  void DoFilter(const CComponent& component, const CGeomFilterVolume& volume);
  // The records' pass (each record's instance, cache and material set).
  void DrawPass(int pass) const;
  // The record's cache pass under the instance's placement, with clockwise
  // front faces for a mirrored placement.
  static void DrawInst(const InstanceInfo& info, int pass);

  const std::vector<std::shared_ptr<InstanceInfo>>& EnumInstances() const { return records_; }

 private:
  std::vector<std::shared_ptr<InstanceInfo>> records_;
};
