#pragma once

// A uniform grid over the boxes of a component's faces and edges, so that
// finding what lies near a point costs what is near it, not the size of the
// component. It follows every change to the model (edits, undo, redo, writes
// from scripts) through the change feed, and answers exactly what a walk over
// the component's entity list would find, in the same order.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/bounding_box.h"
#include "geometry/vector.h"
#include "model/check_tracker.h"
#include "base/flat_map.h"

class CComponent;
class CEntity;

class ComponentSpatialIndex {
 public:
  explicit ComponentSpatialIndex(const CComponent* component) : component_(component) {}

  // The faces and edges listed by the component whose box, widened by 0.001,
  // may hold p (every one whose box does), in the order of the component's
  // entity list, an entity listed twice appearing twice.
  std::vector<CEntity*> Candidates(const CVector3D& p);
  // The drawing elements listed by the component whose box may overlap box
  // (every one whose box does), in list order, each once; only those of type
  // `type` when it is given.
  std::vector<CEntity*> Overlapping(const CBoundingBox& box, int type = -1);

 private:
  struct Cell {
    int32_t x0, y0, z0, x1, y1, z1;
    bool big;
    bool face;  // faces sit under their own keys, so a query for faces skips the edges
  };

  void Build();
  bool Follow();
  void Affected(CEntity* e, std::vector<CEntity*>& out);
  // Brings the index up to date with every write since the last query.
  void Update();
  // Sorts entities by their first place in the list, dropping repeats.
  std::vector<CEntity*> InListOrder(std::vector<CEntity*>& entities) const;
  // Indexes a face or an edge anew (or drops it when the component no longer lists it).
  void Reindex(CEntity* e);
  void Insert(CEntity* e, const Cell& cell);
  void Remove(CEntity* e, const Cell& cell);
  bool CellOf(CEntity* e, Cell& cell) const;
  static uint64_t Key(int32_t x, int32_t y, int32_t z);
  static constexpr uint64_t kFaceKey = uint64_t{1} << 63;
  int32_t Coord(double v) const;

  const CComponent* component_;
  std::unique_ptr<check_tracker::ChangeFeedReader> feed_;
  double cellSize_ = 1;
  size_t builtSize_ = 0;  // entities indexed by the last build
  FlatMap<CEntity*, Cell, nullptr> entries_;
  std::unordered_map<uint64_t, std::vector<CEntity*>> cells_;
  std::vector<CEntity*> big_;  // entities spanning too many cells: always candidates
  std::vector<CEntity*> changed_, affected_;  // reused by Follow
  // Listed drawing elements other than faces and edges (instances, guide
  // lines, components): candidates of every box query.
  FlatMap<CEntity*, char, nullptr> others_;
};
