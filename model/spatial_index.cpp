#include "model/spatial_index.h"

#include <algorithm>
#include <cmath>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity_pool.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "model/component.h"

namespace {

// Wider than the 0.001 of the point test, so that rounding never loses an entity.
constexpr double kMargin = 0.002;
// An entity covering more cells than this is kept apart and always tested.
constexpr int64_t kMaxCells = 64;
constexpr int32_t kCoordLimit = 1 << 20;

// The box an entity may have when next asked: a face's cached box and the
// box of its outer loop as it is now (the cache follows on MarkDirty).
CBoundingBox ReachOf(CEntity* e) {
  CBoundingBox box;
  if (e->Type() == kTypeEdge) {
    auto* edge = static_cast<CEdge*>(e);
    for (const CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
      if (v) box.Extend(v->Pos());
  } else {
    auto* face = static_cast<CFace*>(e);
    box = face->GetBoundingBox();
    if (face->GetNumLoops() > 0 && face->GetLoop(0))
      for (const CEdgeUse* u : Cycle(face->GetLoop(0)))
        if (const CVertex* v = u->GetStartVertex()) box.Extend(v->Pos());
  }
  return box;
}

}  // namespace

uint64_t ComponentSpatialIndex::Key(int32_t x, int32_t y, int32_t z) {
  auto part = [](int32_t v) { return static_cast<uint64_t>(v + kCoordLimit) & 0x1fffff; };
  return part(x) | (part(y) << 21) | (part(z) << 42);
}

int32_t ComponentSpatialIndex::Coord(double v) const {
  const double c = std::floor(v / cellSize_);
  if (!(c > -kCoordLimit)) return -kCoordLimit;  // also NaN
  if (c > kCoordLimit - 1) return kCoordLimit - 1;
  return static_cast<int32_t>(c);
}

bool ComponentSpatialIndex::CellOf(CEntity* e, Cell& cell) const {
  const CBoundingBox box = ReachOf(e);
  if (box.min_x > box.max_x || box.min_y > box.max_y || box.min_z > box.max_z) return false;  // empty
  cell = {Coord(box.min_x - kMargin), Coord(box.min_y - kMargin), Coord(box.min_z - kMargin),
          Coord(box.max_x + kMargin), Coord(box.max_y + kMargin), Coord(box.max_z + kMargin), false,
          e->Type() == kTypeFace};
  const int64_t count = int64_t{cell.x1 - cell.x0 + 1} * (cell.y1 - cell.y0 + 1) * (cell.z1 - cell.z0 + 1);
  cell.big = count > kMaxCells;
  return true;
}

void ComponentSpatialIndex::Insert(CEntity* e, const Cell& cell) {
  entries_.try_emplace(e, cell);
  if (cell.big) {
    big_.push_back(e);
    return;
  }
  for (int32_t x = cell.x0; x <= cell.x1; ++x)
    for (int32_t y = cell.y0; y <= cell.y1; ++y)
      for (int32_t z = cell.z0; z <= cell.z1; ++z) cells_[Key(x, y, z) | (cell.face ? kFaceKey : 0)].push_back(e);
}

void ComponentSpatialIndex::Remove(CEntity* e, const Cell& cell) {
  if (cell.big) {
    std::erase(big_, e);
    return;
  }
  for (int32_t x = cell.x0; x <= cell.x1; ++x)
    for (int32_t y = cell.y0; y <= cell.y1; ++y)
      for (int32_t z = cell.z0; z <= cell.z1; ++z) {
        auto it = cells_.find(Key(x, y, z) | (cell.face ? kFaceKey : 0));
        if (it == cells_.end()) continue;
        std::vector<CEntity*>& list = it->second;
        if (auto found = std::find(list.begin(), list.end(), e); found != list.end()) {
          *found = list.back();
          list.pop_back();
        }
        if (list.empty()) cells_.erase(it);
      }
}

void ComponentSpatialIndex::Reindex(CEntity* e) {
  Cell cell{};
  const bool indexable = component_->Entities().contains(e) && CellOf(e, cell);
  if (const Cell* old = entries_.find(e)) {
    const Cell was = *old;
    if (indexable && was.x0 == cell.x0 && was.y0 == cell.y0 && was.z0 == cell.z0 && was.x1 == cell.x1 &&
        was.y1 == cell.y1 && was.z1 == cell.z1 && was.big == cell.big)
      return;
    Remove(e, was);
    entries_.erase(e);
  }
  if (indexable) Insert(e, cell);
}

// Everything whose box a write to e may have changed goes to `out`.
void ComponentSpatialIndex::Affected(CEntity* e, std::vector<CEntity*>& out) {
  switch (e->Type()) {
    case kTypeVertex: {
      auto* v = static_cast<CVertex*>(e);
      for (CEdge* edge : EdgesAt(v)) {
        out.push_back(edge);
        for (CFace* f : FacesAlong(edge)) out.push_back(f);
      }
      break;
    }
    case kTypeEdge: {
      auto* edge = static_cast<CEdge*>(e);
      out.push_back(edge);
      for (CFace* f : FacesAlong(edge)) out.push_back(f);
      break;
    }
    case kTypeEdgeUse:
      if (CFace* f = static_cast<CEdgeUse*>(e)->GetParentFace()) out.push_back(f);
      break;
    case kTypeLoop:
      if (CFace* f = static_cast<CLoop*>(e)->GetParentFace()) out.push_back(f);
      break;
    case kTypeFace: out.push_back(e); break;
    default:
      if (e->IsDrawingElement()) {
        if (component_->Entities().contains(e))
          others_.try_emplace(e, 1);
        else
          others_.erase(e);
      }
      break;
  }
}

// Reindexes, once each, what the writes since the last read may have moved.
bool ComponentSpatialIndex::Follow() {
  changed_.clear();
  const bool complete = feed_->Read([this](CEntity* e) { changed_.push_back(e); });
  if (!complete) return false;
  std::sort(changed_.begin(), changed_.end());
  changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
  affected_.clear();
  for (CEntity* e : changed_) Affected(e, affected_);
  std::sort(affected_.begin(), affected_.end());
  affected_.erase(std::unique(affected_.begin(), affected_.end()), affected_.end());
  for (CEntity* e : affected_) Reindex(e);
  return true;
}

void ComponentSpatialIndex::Build() {
  entries_.clear();
  cells_.clear();
  big_.clear();
  feed_ = std::make_unique<check_tracker::ChangeFeedReader>();
  std::vector<CEntity*> indexed;
  double extent = 0;
  others_.clear();
  for (CEntity* e : component_->Entities().distinct()) {
    if (e->Type() != kTypeEdge && e->Type() != kTypeFace) {
      if (e->IsDrawingElement()) others_.try_emplace(e, 1);
      continue;
    }
    const CBoundingBox box = ReachOf(e);
    if (box.min_x > box.max_x) continue;
    extent += std::max({box.max_x - box.min_x, box.max_y - box.min_y, box.max_z - box.min_z});
    indexed.push_back(e);
  }
  // Cells about twice the typical entity: most entities cover a few cells.
  cellSize_ = indexed.empty() ? 1 : std::max(2 * extent / static_cast<double>(indexed.size()), 0.01);
  if (!std::isfinite(cellSize_)) cellSize_ = 1;
  for (CEntity* e : indexed) Reindex(e);
  builtSize_ = indexed.size();
}

void ComponentSpatialIndex::Update() {
  // The cell size fits the entities there were at the last build: once
  // there are four times as many (long lines split into short pieces, say),
  // the grid is built again, or every cell would hold most of the model.
  if (!feed_ || !Follow() || entries_.size() > 4 * std::max<size_t>(builtSize_, 256)) Build();
}

std::vector<CEntity*> ComponentSpatialIndex::InListOrder(std::vector<CEntity*>& entities) const {
  std::sort(entities.begin(), entities.end());
  entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
  std::vector<std::pair<uint32_t, CEntity*>> placed;
  std::vector<uint32_t> slots;
  for (CEntity* e : entities) {
    if (!entity_pool::Live(e)) continue;
    slots.clear();
    component_->Entities().slots_of(e, slots);
    if (!slots.empty()) placed.emplace_back(*std::min_element(slots.begin(), slots.end()), e);
  }
  std::sort(placed.begin(), placed.end());
  std::vector<CEntity*> out;
  out.reserve(placed.size());
  for (const auto& [slot, e] : placed) out.push_back(e);
  return out;
}

std::vector<CEntity*> ComponentSpatialIndex::Overlapping(const CBoundingBox& box, int type) {
  Update();
  std::vector<CEntity*> found;
  if (box.min_x > box.max_x || box.min_y > box.max_y || box.min_z > box.max_z) return found;
  const int32_t x0 = Coord(box.min_x), x1 = Coord(box.max_x), y0 = Coord(box.min_y), y1 = Coord(box.max_y),
                z0 = Coord(box.min_z), z1 = Coord(box.max_z);
  const double cells = (double(x1) - x0 + 1) * (double(y1) - y0 + 1) * (double(z1) - z0 + 1);
  // A box over more cells than there are entries: the list itself is the
  // faster way. Sorting into list order costs most: what is not wanted goes first.
  auto wanted = [type](CEntity* e) { return type < 0 || (entity_pool::Live(e) && e->Type() == type); };
  if (cells > static_cast<double>(entries_.size())) {
    found = component_->Entities().distinct();
    if (type >= 0) std::erase_if(found, [&](CEntity* e) { return !wanted(e); });
    return found;
  }
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t z = z0; z <= z1; ++z)
        for (uint64_t tag : {uint64_t{0}, kFaceKey}) {
          if (type >= 0 && (type == kTypeFace) != (tag == kFaceKey)) continue;
          if (auto it = cells_.find(Key(x, y, z) | tag); it != cells_.end())
            for (CEntity* e : it->second)
              if (wanted(e)) found.push_back(e);
        }
  for (CEntity* e : big_)
    if (wanted(e)) found.push_back(e);
  // Other drawing elements (instances, guide lines): few, and an instance's
  // box follows its definition, which the feed of this component does not
  // show, so each is always a candidate.
  others_.for_each([&](CEntity* e, char) {
    if (wanted(e)) found.push_back(e);
  });
  return InListOrder(found);
}

std::vector<CEntity*> ComponentSpatialIndex::Candidates(const CVector3D& p) {
  Update();
  std::vector<std::pair<uint32_t, CEntity*>> found;
  std::vector<uint32_t> slots;
  std::vector<CEntity*> gone;
  auto take = [&](CEntity* e) {
    // An entity destroyed since it was indexed (its removal from the list
    // came before its destruction, so the feed could not show it).
    if (!entity_pool::Live(e)) {
      gone.push_back(e);
      return;
    }
    slots.clear();
    component_->Entities().slots_of(e, slots);
    for (uint32_t s : slots) found.emplace_back(s, e);
  };
  for (uint64_t tag : {uint64_t{0}, kFaceKey})
    if (auto it = cells_.find(Key(Coord(p.x), Coord(p.y), Coord(p.z)) | tag); it != cells_.end())
      for (CEntity* e : it->second) take(e);
  for (CEntity* e : big_) take(e);
  for (CEntity* e : gone)
    if (const Cell* indexed = entries_.find(e)) {
      const Cell cell = *indexed;
      entries_.erase(e);
      Remove(e, cell);
    }
  std::sort(found.begin(), found.end());
  std::vector<CEntity*> out;
  out.reserve(found.size());
  for (const auto& [slot, e] : found) out.push_back(e);
  return out;
}
