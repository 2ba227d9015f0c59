#include "interaction/pick_index.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity_pool.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "model/check_tracker.h"
#include "model/component.h"
#include "operations/merge.h"

namespace {

// Boxes grow by this (and by a part of their size) so that rounding in the
// exact tests never turns away an entity the box test let go.
constexpr double kMargin = 0.01;
constexpr size_t kLeafSize = 4;
// Indexes not used for this many picks are dropped.
constexpr uint64_t kIdleUses = 4096;

bool IsEmpty(const CBoundingBox& b) { return b.min_x > b.max_x || b.min_y > b.max_y || b.min_z > b.max_z; }

CBoundingBox Widened(CBoundingBox b) {
  const double grow = kMargin + 1e-9 * std::max({std::fabs(b.min_x), std::fabs(b.max_x), std::fabs(b.min_y),
                                                 std::fabs(b.max_y), std::fabs(b.min_z), std::fabs(b.max_z)});
  b.min_x -= grow; b.min_y -= grow; b.min_z -= grow;
  b.max_x += grow; b.max_y += grow; b.max_z += grow;
  return b;
}

// Whether the ray from its origin on may meet the box (true for a ray or box
// that is not a number: the exact test decides then).
bool RayMeets(const CStraightLine& ray, const CBoundingBox& b) {
  double t0 = 0, t1 = HUGE_VAL;
  const double o[3] = {ray.orig.x, ray.orig.y, ray.orig.z}, d[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
  const double lo[3] = {b.min_x, b.min_y, b.min_z}, hi[3] = {b.max_x, b.max_y, b.max_z};
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    double a = (lo[i] - o[i]) / d[i], c = (hi[i] - o[i]) / d[i];
    if (std::isnan(a) || std::isnan(c)) return true;
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
    if (t0 > t1) return false;
  }
  return true;
}

// The kinds a pick or a selection can take; nothing else needs a place.
bool Pickable(const CEntity* e) {
  switch (e->Type()) {
    case kTypeEdge:
    case kTypeFace:
    case kTypeGuideLine:
    case kTypeInstance: return true;
    default: return false;
  }
}

}  // namespace

// A bounding-volume hierarchy over the boxes of one component's edges, faces
// and instances as they were when it was built, and beside it the entities
// written since (loose: always candidates) and those that have no useful box
// (guide lines, instances without a definition: always candidates). Only
// the kinds a pick or a selection takes are kept, so every entity named here
// lives in the entity pool, where a destroyed one can be told without
// touching freed memory. Once the
// loose ones are many, or the change feed was lost, or a definition's cached
// box changed, it is built again.
class ComponentPickIndex {
 public:
  explicit ComponentPickIndex(const CComponent* component) : component_(component) {}

  std::vector<CEntity*> Entities(const CGeomFilterVolume& volume, const CStraightLine* ray);
  std::vector<CComponentInstance*> Children(const CGeomFilterVolume& volume);

 private:
  struct Item {
    CBoundingBox box;
    CEntity* entity;
  };
  struct Node {
    CBoundingBox box;
    uint32_t first, count;  // items of a leaf
    uint32_t left, right;   // children of an inner node (count == 0)
  };
  struct PlacedDefinition {
    EntityRef definition;
    CBoundingBox box;
  };

  void Update();
  void Build();
  uint32_t BuildNode(uint32_t first, uint32_t count);
  bool BoxOf(CEntity* e, CBoundingBox& box);
  void NoteWritten(CEntity* e);
  template <class Accept>
  void Query(Accept accept, std::vector<CEntity*>& out) const;
  // Live candidates, each once, then every slot of each in the list, sorted.
  template <class T, class List>
  std::vector<T*> InListOrder(std::vector<CEntity*>& found, const List& list) const;

  const CComponent* component_;
  std::unique_ptr<check_tracker::ChangeFeedReader> feed_;
  std::vector<Item> items_;
  std::vector<Node> nodes_;
  std::vector<CEntity*> always_;
  std::vector<CEntity*> loose_;
  std::vector<PlacedDefinition> definitions_;
  std::unordered_set<const CEntity*> placed_;  // the definitions listed in definitions_
  std::vector<CEntity*> written_;
};

bool ComponentPickIndex::BoxOf(CEntity* e, CBoundingBox& box) {
  box = {};
  switch (e->Type()) {
    case kTypeEdge: {
      const auto* edge = static_cast<CEdge*>(e);
      for (const CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
        if (v) box.Extend(v->Pos());
      break;
    }
    case kTypeFace: {
      // The cached box (the ray test's) and every vertex as it is now.
      const auto* face = static_cast<CFace*>(e);
      box = face->GetBoundingBox();
      for (const CLoop* loop : LoopsOf(face))
        if (loop)
          for (const CEdgeUse* u : Cycle(loop))
            if (const CVertex* v = u->GetStartVertex()) box.Extend(v->Pos());
      break;
    }
    case kTypeInstance: {
      const auto* inst = static_cast<CComponentInstance*>(e);
      CComponentDefinition* definition = inst->GetDefinition();
      if (!definition) return false;
      const CBoundingBox own = definition->GetBoundingBox();
      if (placed_.insert(definition).second) definitions_.push_back({EntityRef(definition), own});
      box = inst->GetTransform().TransformBoundingBox(own);
      break;
    }
    default: return false;
  }
  if (IsEmpty(box)) return false;
  box = Widened(box);
  return std::isfinite(box.min_x) && std::isfinite(box.min_y) && std::isfinite(box.min_z) &&
         std::isfinite(box.max_x) && std::isfinite(box.max_y) && std::isfinite(box.max_z);
}

uint32_t ComponentPickIndex::BuildNode(uint32_t first, uint32_t count) {
  const auto index = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back({});
  CBoundingBox box, centres;
  for (uint32_t i = first; i < first + count; ++i) {
    box.ExtendOther(items_[i].box);
    centres.Extend((items_[i].box.GetMins() + items_[i].box.GetMaxs()) * 0.5);
  }
  nodes_[index].box = box;
  if (count <= kLeafSize) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  const double extent[3] = {centres.max_x - centres.min_x, centres.max_y - centres.min_y,
                            centres.max_z - centres.min_z};
  const int axis = extent[0] >= extent[1] ? (extent[0] >= extent[2] ? 0 : 2) : (extent[1] >= extent[2] ? 1 : 2);
  auto centre = [axis](const Item& item) {
    const CVector3D c = (item.box.GetMins() + item.box.GetMaxs()) * 0.5;
    return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
  };
  const uint32_t half = count / 2;
  std::nth_element(items_.begin() + first, items_.begin() + first + half, items_.begin() + first + count,
                   [&](const Item& a, const Item& b) { return centre(a) < centre(b); });
  const uint32_t left = BuildNode(first, half);
  const uint32_t right = BuildNode(first + half, count - half);
  nodes_[index].count = 0;
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

void ComponentPickIndex::Build() {
  feed_ = std::make_unique<check_tracker::ChangeFeedReader>();
  items_.clear();
  nodes_.clear();
  always_.clear();
  loose_.clear();
  definitions_.clear();
  placed_.clear();
  for (CEntity* e : component_->Entities().distinct()) {
    if (!Pickable(e)) continue;
    CBoundingBox box;
    if (BoxOf(e, box))
      items_.push_back({box, e});
    else
      always_.push_back(e);
  }
  if (!items_.empty()) BuildNode(0, static_cast<uint32_t>(items_.size()));
}

// Everything whose box a write to e may have changed becomes loose.
void ComponentPickIndex::NoteWritten(CEntity* e) {
  switch (e->Type()) {
    case kTypeVertex: {
      auto* v = static_cast<CVertex*>(e);
      for (CEdge* edge : EdgesAt(v))
        if (edge) {
          loose_.push_back(edge);
          for (CFace* f : FacesAlong(edge)) loose_.push_back(f);
        }
      break;
    }
    case kTypeEdge:
      loose_.push_back(e);
      for (CFace* f : FacesAlong(static_cast<CEdge*>(e))) loose_.push_back(f);
      break;
    case kTypeEdgeUse:
      if (CFace* f = static_cast<CEdgeUse*>(e)->GetParentFace()) loose_.push_back(f);
      break;
    case kTypeLoop:
      if (CFace* f = static_cast<CLoop*>(e)->GetParentFace()) loose_.push_back(f);
      break;
    default:
      if (Pickable(e)) loose_.push_back(e);
      break;
  }
}

void ComponentPickIndex::Update() {
  if (!feed_) {
    Build();
    return;
  }
  written_.clear();
  bool rebuild = !feed_->Read([this](CEntity* e) { written_.push_back(e); });
  // A definition's cached box changes without a write (ComputeBoundingBox):
  // its instances' boxes are then no longer those indexed.
  for (const PlacedDefinition& d : definitions_) {
    CEntity* definition = d.definition.get();
    if (!definition) continue;  // its instances are gone or loose
    const CBoundingBox now = static_cast<CComponent*>(definition)->GetBoundingBox();
    if (now.min_x != d.box.min_x || now.max_x != d.box.max_x || now.min_y != d.box.min_y ||
        now.max_y != d.box.max_y || now.min_z != d.box.min_z || now.max_z != d.box.max_z)
      rebuild = true;
  }
  if (!rebuild) {
    std::sort(written_.begin(), written_.end());
    written_.erase(std::unique(written_.begin(), written_.end()), written_.end());
    for (CEntity* e : written_) NoteWritten(e);
    std::sort(loose_.begin(), loose_.end());
    loose_.erase(std::unique(loose_.begin(), loose_.end()), loose_.end());
    // Only what this component lists matters.
    std::erase_if(loose_, [this](CEntity* e) { return !entity_pool::Live(e) || !component_->Entities().contains(e); });
    rebuild = loose_.size() > std::max<size_t>(256, items_.size() / 8);
  }
  if (rebuild) Build();
}

template <class Accept>
void ComponentPickIndex::Query(Accept accept, std::vector<CEntity*>& out) const {
  out.insert(out.end(), always_.begin(), always_.end());
  out.insert(out.end(), loose_.begin(), loose_.end());
  if (nodes_.empty()) return;
  std::vector<uint32_t> stack{0};
  while (!stack.empty()) {
    const Node& node = nodes_[stack.back()];
    stack.pop_back();
    if (!accept(node.box)) continue;
    if (node.count == 0) {
      stack.push_back(node.left);
      stack.push_back(node.right);
      continue;
    }
    for (uint32_t i = node.first; i < node.first + node.count; ++i)
      if (accept(items_[i].box)) out.push_back(items_[i].entity);
  }
}

template <class T, class List>
std::vector<T*> ComponentPickIndex::InListOrder(std::vector<CEntity*>& found, const List& list) const {
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::pair<uint32_t, T*>> placed;
  std::vector<uint32_t> slots;
  for (CEntity* e : found) {
    // A stale leaf may name an entity destroyed since; its slot may hold a
    // new entity of another kind, which only a list lookup can tell.
    if (!entity_pool::Live(e)) continue;
    if constexpr (std::is_same_v<T, CComponentInstance>)
      if (e->Type() != kTypeInstance) continue;
    slots.clear();
    list.slots_of(static_cast<T*>(e), slots);
    for (uint32_t s : slots) placed.emplace_back(s, static_cast<T*>(e));
  }
  std::sort(placed.begin(), placed.end());
  std::vector<T*> out;
  out.reserve(placed.size());
  for (const auto& [slot, e] : placed) out.push_back(e);
  return out;
}

std::vector<CEntity*> ComponentPickIndex::Entities(const CGeomFilterVolume& volume, const CStraightLine* ray) {
  Update();
  std::vector<CEntity*> found;
  Query([&](const CBoundingBox& box) { return volume.TestBoundingBox(box) || (ray && RayMeets(*ray, box)); }, found);
  return InListOrder<CEntity>(found, component_->Entities());
}

std::vector<CComponentInstance*> ComponentPickIndex::Children(const CGeomFilterVolume& volume) {
  Update();
  std::vector<CEntity*> found;
  Query([&](const CBoundingBox& box) { return volume.TestBoundingBox(box); }, found);
  return InListOrder<CComponentInstance>(found, component_->Children());
}

PickIndexSet::PickIndexSet() = default;
PickIndexSet::~PickIndexSet() = default;

ComponentPickIndex& PickIndexSet::IndexOf(CComponent* component) {
  ++uses_;
  if (uses_ % kIdleUses == 0)
    std::erase_if(indexes_, [this](const auto& entry) { return uses_ - entry.second.lastUse > kIdleUses; });
  Slot& slot = indexes_[component];
  // Another component at the address of a destroyed one gets an index of its own.
  // (Undo negates a deleted component's identifier: still the same component.)
  if (!slot.index || std::abs(slot.id) != std::abs(component->GetID())) {
    slot.index = std::make_unique<ComponentPickIndex>(component);
    slot.id = component->GetID();
  }
  slot.lastUse = uses_;
  return *slot.index;
}

std::vector<CEntity*> PickIndexSet::Entities(CComponent* component, const CGeomFilterVolume& volume,
                                             const CStraightLine* ray) {
  return IndexOf(component).Entities(volume, ray);
}

std::vector<CComponentInstance*> PickIndexSet::Children(CComponent* component, const CGeomFilterVolume& volume) {
  return IndexOf(component).Children(volume);
}
