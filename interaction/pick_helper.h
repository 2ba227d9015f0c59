#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/geom_filter_volume.h"
#include "interaction/interfaces.h"
#include "interaction/picked_item.h"

class CComponent;
class CComponentInstance;
class CEntity;
class PickIndexSet;

// Marks an object busy for the length of a call that may call into the host,
// and refuses (std::runtime_error) a call that the host makes into the same
// object from one of those callbacks: the outer call's state would change
// beneath it.
class CallGuard {
 public:
  explicit CallGuard(bool& busy);
  ~CallGuard() { busy_ = false; }
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  bool& busy_;
};

class IPickHelper {
 public:
  virtual ~IPickHelper() = default;
  virtual void Reset() = 0;
  virtual bool SinglePick(int x, int y, int size, IEntityFilter* filter) = 0;
  virtual int MultiSelect(int x, int y, int w, int h, int mode) = 0;
  virtual bool TestPoint(const CVector3D& p) const = 0;
  virtual std::pair<bool, double> TestLine(const CStraightLine& line) = 0;
};

// Which entity lies under the cursor (SinglePick) and which lie in a screen
// rectangle (MultiSelect), in the component the view reports as active and
// in the instances placed in it, through any depth of nesting.
//
// A pick asks the view for rays and axes first and for the active component
// last, then collects without calling out; a filter is called once the hits
// are collected. When a call into the host throws, the helper is left reset
// (as after Reset, with no pick volume) and the exception goes on.
//
// Candidates come from a bounding-volume hierarchy per component (built on
// first use, following every edit, undo and redo), sorted into the order of
// the component's lists: the hits, and their order, are those of walking
// every list.
class CPickHelper : public IPickHelper {
 public:
  explicit CPickHelper(IView* view);
  ~CPickHelper() override;
  CPickHelper(const CPickHelper&) = delete;
  CPickHelper& operator=(const CPickHelper&) = delete;

  void Reset() override;
  // The pick volume of the w × h pixel rectangle centred on (x, y). Throws
  // std::invalid_argument when a corner lies outside the int range.
  void ComputePickVolume(int x, int y, int w, int h);
  bool SinglePick(int x, int y, int size, IEntityFilter* filter) override;
  // Mode 2 selects what lies wholly inside (window); any other mode what
  // touches the rectangle (crossing). Hidden entities are considered.
  int MultiSelect(int x, int y, int w, int h, int mode) override;

  // Tests against the last pick; before any pick, as for an empty one.
  bool TestPoint(const CVector3D& p) const override;
  bool TestPointByClipPlane(const CVector3D& p) const;
  std::pair<bool, double> TestLine(const CStraightLine& line) override;

  IView* GetView() const { return view_; }
  const CStraightLine& GetPickRay() const { return pickRay_; }
  const CPlane& GetFacePlane() const { return facePlane_; }
  bool HasFacePlane() const { return facePlaneValid_; }
  const CGeomFilterVolume& GetPickVolume() const { return volume_; }
  int GetPickSize() const { return pickSize_; }
  int GetMode() const { return mode_; }
  const std::shared_ptr<PickedItem>& BestPick() const { return bestPick_; }
  const std::shared_ptr<PickedItem>& PickedFace() const { return pickedFace_; }
  const std::vector<std::shared_ptr<PickedItem>>& GetPicked() const { return picked_; }
  const std::vector<std::shared_ptr<PickedItem>>& GetHits() const { return hits_; }
  const std::vector<EntityRef>& GetSelected() const { return selected_; }

  // Off: candidates by walking every list (for comparison and benchmarks).
  void SetUseIndex(bool on) { useIndex_ = on; }

 private:
  // A collected hit and the point of its line nearest to the pick ray
  // (edges and guide lines), in the active component's coordinates.
  struct Hit {
    std::shared_ptr<PickedItem> item;
    CVector3D nearest;
  };
  // The space of one component during a walk: its placement in the active
  // component, and the pick volume and ray in its own coordinates.
  struct Space {
    CMatrix toActive;
    CGeomFilterVolume volume;
    CStraightLine ray;
  };
  Space SpaceOf(const CMatrix& toActive) const;

  void Collect(CComponent* component, const Space& space, std::vector<CEntity*>& path, int depth);
  void CollectEntity(CEntity* e, const Space& space, std::vector<CEntity*>& path);
  void AddHit(CEntity* e, const Space& space, const std::vector<CEntity*>& path, double depth,
              const CVector3D& nearest);
  void OrderHits(IEntityFilter* filter);

  bool Selects(CEntity* e, const Space& space, bool window, int depth);
  bool InstanceSelected(CComponentInstance* inst, const CMatrix& toActive, bool window, int depth);
  bool StraddlingSelected(CComponent* definition, const Space& space, bool window, int depth);

  // Candidates of a component in the order of its entity list (every
  // occurrence), and its instances in the order of its child list.
  template <class Visit>
  void ForEachEntity(CComponent* component, const Space& space, bool faceRay, Visit visit);
  template <class Visit>
  void ForEachChild(CComponent* component, const Space& space, Visit visit);

  void ResetState();
  void BuildVolume(int x, int y, int w, int h);
  // Reset, forgetting the volume: the state after a failed call.
  void Abandon();

  IView* view_;
  bool busy_ = false;
  CStraightLine pickRay_;
  CGeomFilterVolume volume_;
  bool hasVolume_ = false;
  int pickSize_ = 0;
  int mode_ = 1;
  std::vector<Hit> collected_;
  std::vector<std::shared_ptr<PickedItem>> hits_, picked_;
  std::shared_ptr<PickedItem> bestPick_, pickedFace_;
  std::vector<EntityRef> selected_;
  double nearestFaceDepth_ = 1e10;
  CPlane facePlane_;
  bool facePlaneValid_ = false;

  bool useIndex_ = true;
  std::unique_ptr<PickIndexSet> index_;
};
