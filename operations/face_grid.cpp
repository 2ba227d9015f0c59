#include "operations/face_grid.h"

#include <algorithm>
#include <cmath>

#include "entities/face.h"
#include "geometry/tolerances.h"

bool FaceGrid::Cells(const CBoundingBox& box, int64_t c[6]) const {
  if (box.IsEmpty()) return false;
  const double lo[3] = {box.min_x, box.min_y, box.min_z}, hi[3] = {box.max_x, box.max_y, box.max_z};
  for (int i = 0; i < 3; ++i) {
    c[i] = static_cast<int64_t>(std::floor((lo[i] - EPS) / cellSize_));
    c[3 + i] = static_cast<int64_t>(std::floor((hi[i] + EPS) / cellSize_));
  }
  return true;
}

namespace {
uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
  return (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full) ^
         (static_cast<uint64_t>(z) * 0x165667B19E3779F9ull);
}
}  // namespace

void FaceGrid::Add(CFace* f) {
  faces_.push_back(f);
  boxes_.push_back(f->GetBoundingBox());
  const auto index = static_cast<uint32_t>(faces_.size() - 1);
  if (cellSize_ > 0) Place(index);
  // The cell size is about twice the faces' typical size. It is chosen again
  // (and every face placed anew) whenever the faces have doubled in number
  // since the last choice and a quarter of them span too many cells: faces
  // made later in a merge may be far smaller than the first ones.
  const bool unsized = cellSize_ == 0;
  if (!unsized && (big_.size() * 4 <= faces_.size() || faces_.size() < 2 * sizedFor_)) return;
  double extent = 0;
  size_t counted = 0;
  for (const CBoundingBox& b : boxes_)
    if (!b.IsEmpty()) {
      extent += std::max({b.max_x - b.min_x, b.max_y - b.min_y, b.max_z - b.min_z});
      ++counted;
    }
  if (counted == 0) {
    big_.push_back(index);  // no size to go by yet: met by every query
    return;
  }
  cellSize_ = std::max(2 * extent / static_cast<double>(counted), 100 * EPS);
  sizedFor_ = faces_.size();
  cells_.clear();
  big_.clear();
  for (uint32_t i = 0; i < faces_.size(); ++i) Place(i);
}

void FaceGrid::Place(uint32_t index) {
  int64_t c[6];
  if (!Cells(boxes_[index], c) || (c[3] - c[0] + 1) * (c[4] - c[1] + 1) * (c[5] - c[2] + 1) > 64) {
    big_.push_back(index);
    return;
  }
  for (int64_t x = c[0]; x <= c[3]; ++x)
    for (int64_t y = c[1]; y <= c[4]; ++y)
      for (int64_t z = c[2]; z <= c[5]; ++z) cells_[CellKey(x, y, z)].push_back(index);
}

std::vector<CFace*> FaceGrid::Near(const CBoundingBox& box) const {
  std::vector<uint32_t> found = big_;
  int64_t c[6];
  if (cellSize_ > 0 && Cells(box, c)) {
    if ((c[3] - c[0] + 1) * (c[4] - c[1] + 1) * (c[5] - c[2] + 1) > static_cast<int64_t>(faces_.size())) {
      found.resize(faces_.size());
      for (uint32_t i = 0; i < faces_.size(); ++i) found[i] = i;
    } else {
      for (int64_t x = c[0]; x <= c[3]; ++x)
        for (int64_t y = c[1]; y <= c[4]; ++y)
          for (int64_t z = c[2]; z <= c[5]; ++z)
            if (auto it = cells_.find(CellKey(x, y, z)); it != cells_.end())
              found.insert(found.end(), it->second.begin(), it->second.end());
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<CFace*> out;
  out.reserve(found.size());
  for (uint32_t i : found) out.push_back(faces_[i]);
  return out;
}
