// Measures the merge in two ways.
//
// Bulk: n random segments in a 1000 x 1000 square (fixed seed, z = 0) are
// drawn with AddLine in one undo operation, merged at once and committed.
// Beside it, CGAL's 2D arrangement of the same segments (exact constructions)
// is built with one aggregated insert. The kernel's faces must be the
// arrangement's bounded faces: one face per bounded region, a region with
// islands being one face with holes. An island counts as a hole only when it
// encloses a region (a lone segment or tree inside a face makes no loop).
//
// Incremental: an N x N grid of unit squares is drawn piece by piece, each
// piece its own operation (AddLine, a merge of that edge, commit): first the
// horizontal pieces, then the vertical ones. Drawn in unit segments, each
// vertical segment closes one face, so its time must not grow with N; drawn
// in whole lines, each vertical line crosses every horizontal one and closes
// N faces, so its time per face must not. Reports median times.
//
// CGAL is optional: its columns show n/a when the build did not find it.
//
//   cmake --build build-rel --target merge_bench && build-rel/bench/merge_bench [bulk|segments|lines [n...]]
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "entities/edge.h"
#include "entities/face.h"
#include "model/component.h"
#include "model/model.h"
#include "model/undo_manager.h"
#include "operations/merge.h"
#include "operations/surgery.h"

#if MERGE_BENCH_CGAL
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Segment {
  double x1, y1, x2, y2;
};

std::vector<Segment> RandomSegments(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coord(0.0, 1000.0);
  std::vector<Segment> segments(n);
  for (Segment& s : segments) s = {coord(rng), coord(rng), coord(rng), coord(rng)};
  return segments;
}

struct Counts {
  long faces = -1;  // bounded regions
  long holes = -1;  // islands enclosing a region, over all faces
  long tiny = 0;    // (peer) triangles with two corners closer than the tolerance
};

Counts CountFaces(const CComponent* top) {
  Counts c{0, 0};
  for (CEntity* e : top->Entities().to_vector())
    if (e->Type() == kTypeFace) {
      ++c.faces;
      c.holes += static_cast<CFace*>(e)->GetNumLoops() - 1;
    }
  return c;
}

struct Bulk {
  double merge = 0, total = 0;
  Counts counts;
  bool valid = false;
};

Bulk KernelBulk(const std::vector<Segment>& segments) {
  CModel model;
  model.Activate();
  model.EnableUndo();
  CUndoManager* manager = model.UndoManager();
  CComponent* top = model.GetTopComponent();
  Bulk r;
  const Clock::time_point start = Clock::now();
  manager->StartOperation("segments");
  std::vector<CEntity*> edges;
  edges.reserve(segments.size());
  for (const Segment& s : segments)
    edges.push_back(surgery::AddLine(top, CVector3D(s.x1, s.y1, 0), CVector3D(s.x2, s.y2, 0)));
  const Clock::time_point merge = Clock::now();
  CMergeController(top, edges, nullptr).Compute();
  r.merge = MillisecondsSince(merge);
  manager->CommitOperation();
  r.total = MillisecondsSince(start);
  r.counts = CountFaces(top);
  r.valid = !model.HasError();
  model.Release(false);
  model.Deactivate();
  return r;
}

#if MERGE_BENCH_CGAL
using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;

// Milliseconds to build the arrangement; counts its bounded faces and the
// islands inside them that enclose a region.
double PeerBulk(const std::vector<Segment>& segments, Counts& counts) {
  std::vector<Traits::Curve_2> curves;
  curves.reserve(segments.size());
  for (const Segment& s : segments)
    curves.emplace_back(Kernel::Point_2(s.x1, s.y1), Kernel::Point_2(s.x2, s.y2));
  Arrangement arr;
  const Clock::time_point start = Clock::now();
  CGAL::insert(arr, curves.begin(), curves.end());
  const double ms = MillisecondsSince(start);
  counts = {0, 0, 0};
  for (auto f = arr.faces_begin(); f != arr.faces_end(); ++f) {
    if (f->is_unbounded()) continue;
    ++counts.faces;
    // The kernel welds points closer than the tolerance (0.001 in each
    // coordinate): a triangle with two such corners is no face for it.
    std::vector<std::pair<double, double>> corners;
    auto h = f->outer_ccb(), first = h;
    do corners.emplace_back(CGAL::to_double(h->source()->point().x()), CGAL::to_double(h->source()->point().y()));
    while (++h != first);
    if (corners.size() == 3)
      for (size_t i = 0; i < 3; ++i) {
        const auto [ax, ay] = corners[i];
        const auto [bx, by] = corners[(i + 1) % 3];
        if (std::abs(ax - bx) <= 0.001 && std::abs(ay - by) <= 0.001) {
          ++counts.tiny;
          break;
        }
      }
    for (auto ccb = f->inner_ccbs_begin(); ccb != f->inner_ccbs_end(); ++ccb) {
      auto h = *ccb, first = h;
      bool encloses = false;
      do encloses = encloses || h->twin()->face() != f;
      while (!encloses && ++h != first);
      counts.holes += encloses;
    }
  }
  return ms;
}
#endif

void RunBulk(const std::vector<int>& sizes) {
  std::printf("Bulk: n random segments in [0, 1000]^2, AddLine each, one merge, commit (ms)\n");
  std::printf("     n |   merge | AddLine+merge+commit |    peer | merge/peer | total/peer |"
              " faces | peer faces-tiny | holes | peer holes | model\n");
  // The merge still grows faster than the arrangement (about n^2.7 here):
  // 4000 segments would take about twenty minutes.
  for (int n : sizes) {
    const std::vector<Segment> segments = RandomSegments(n, 20240611u + n);
    const Bulk k = KernelBulk(segments);
    char peer[16] = "n/a", mergeRatio[16] = "n/a", totalRatio[16] = "n/a", peerFaces[32] = "n/a",
         peerHoles[16] = "n/a";
#if MERGE_BENCH_CGAL
    Counts p;
    const double ms = PeerBulk(segments, p);
    std::snprintf(peer, sizeof peer, "%.1f", ms);
    std::snprintf(mergeRatio, sizeof mergeRatio, "%.2f", k.merge / ms);
    std::snprintf(totalRatio, sizeof totalRatio, "%.2f", k.total / ms);
    // Faces under the tolerance are left out of the peer's count, and shown.
    std::snprintf(peerFaces, sizeof peerFaces, "%ld-%ld%s", p.faces, p.tiny,
                  p.faces - p.tiny == k.counts.faces ? "" : " !");
    std::snprintf(peerHoles, sizeof peerHoles, "%ld%s", p.holes, p.holes == k.counts.holes ? "" : " !");
#endif
    std::printf("%6d | %7.1f | %20.1f | %7s | %10s | %10s | %5ld | %15s | %5ld | %10s | %s\n", n, k.merge, k.total,
                peer, mergeRatio, totalRatio, k.counts.faces, peerFaces, k.counts.holes, peerHoles,
                k.valid ? "valid" : "invalid");
    std::fflush(stdout);
  }
}

// Draws an N x N grid, each piece in its own operation (AddLine, a merge of
// that edge, commit): first every horizontal piece, then the vertical ones,
// which are timed. With whole lines a vertical crosses N + 1 horizontals and
// closes N faces; with unit segments it crosses none and closes one face.
void RunIncrementalGrid(bool wholeLines, const std::vector<int>& sizes) {
  if (wholeLines)
    std::printf("\nIncremental, whole lines: per vertical line and per face it closes (µs)\n"
                "    N |    line | per face |   merge | per face |  faces | expected | model\n");
  else
    std::printf("\nIncremental, unit segments: per vertical segment, each closing one face (µs)\n"
                "    N | segment |   merge |  faces | expected | model\n");
  for (int n : sizes) {
    CModel model;
    model.Activate();
    model.EnableUndo();
    CUndoManager* manager = model.UndoManager();
    CComponent* top = model.GetTopComponent();
    std::vector<double> operation, merge;
    auto line = [&](const CVector3D& a, const CVector3D& b, bool timed) {
      const Clock::time_point start = Clock::now();
      manager->StartOperation("line");
      std::vector<CEntity*> edge{surgery::AddLine(top, a, b)};
      const Clock::time_point merged = Clock::now();
      CMergeController(top, edge, nullptr).Compute();
      const double m = MillisecondsSince(merged);
      manager->CommitOperation();
      if (timed) {
        operation.push_back(1000 * MillisecondsSince(start));
        merge.push_back(1000 * m);
      }
    };
    const int step = wholeLines ? n : 1;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x < n; x += step) line(CVector3D(x, y, 0), CVector3D(x + step, y, 0), false);
    for (int x = 0; x <= n; ++x)
      for (int y = 0; y < n; y += step) line(CVector3D(x, y, 0), CVector3D(x, y + step, 0), true);
    const Counts c = CountFaces(top);
    const char* valid = model.HasError() ? "invalid" : "valid";
    const double op = Median(operation), mg = Median(merge);
    if (wholeLines)
      std::printf("%5d | %7.1f | %8.2f | %7.1f | %8.2f | %6ld | %8ld | %s\n", n, op, op / n, mg, mg / n, c.faces,
                  static_cast<long>(n) * n, valid);
    else
      std::printf("%5d | %7.1f | %7.1f | %6ld | %8ld | %s\n", n, op, mg, c.faces, static_cast<long>(n) * n, valid);
    std::fflush(stdout);
    model.Release(false);
    model.Deactivate();
  }
}

}  // namespace

// With an argument, only that part: bulk, segments or lines; the grid parts
// take grid sizes after it.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (only.empty() || only == "bulk") RunBulk(sizes.empty() ? std::vector<int>{100, 200, 400, 1000} : sizes);
  if (sizes.empty()) sizes = {10, 30, 100, 300};
  if (only.empty() || only == "segments") RunIncrementalGrid(false, sizes);
  if (only.empty() || only == "lines") RunIncrementalGrid(true, sizes);
  return 0;
}
