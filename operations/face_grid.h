#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/bounding_box.h"

class CFace;

// Faces by their boxes as they were when added (a merge's made faces only
// shrink while faces are found), so that each new face meets only those
// near it.
class FaceGrid {
 public:
  void Add(CFace* f);
  // Made faces whose box as made overlaps box, in the order they were made.
  std::vector<CFace*> Near(const CBoundingBox& box) const;

 private:
  bool Cells(const CBoundingBox& box, int64_t c[6]) const;
  void Place(uint32_t index);
  double cellSize_ = 0;
  std::vector<CFace*> faces_;
  std::vector<CBoundingBox> boxes_;  // as made
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
  std::vector<uint32_t> big_;
  size_t sizedFor_ = 0;  // faces there were when the cell size was last chosen
};
