// Triangulates faces as the drawing helpers and render caches do, and reports
// triangles per second for both roads of CFace.ComputeMesh:
//
// - the fan: every face of an N x N grid of unit squares (convex, no holes),
//   once into a new mesh per face (as draw_single_face does) and once into
//   one mesh for the whole grid (as a cache fills its buffers), with the heap
//   allocations per face;
// - the tessellator: single faces with a concave outline of n vertices (round,
//   comb, star), and a square with k square holes. The "ns/(n log2 n)" column
//   divides the time by n log2 n: it stays flat, or falls, when the cost grows
//   no worse. The last column names the triangulator that made the triangles
//   (the sweep, or the general tessellator it falls back to).
//
//   cmake --build build-rel --target mesh_bench && build-rel/bench/mesh_bench [largest N] [largest n]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "grid_builder.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "operations/mesh.h"
#include "operations/sweep_triangulator.h"

#ifndef BREPCORE_SANITIZE
// Heap allocations of the whole process, counted. (The sanitizer build brings
// its own operator new; the column reads n/a there.)
namespace {
size_t g_allocations = 0;
}
void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
constexpr bool kCountsAllocations = true;
#else
namespace {
size_t g_allocations = 0;
}
constexpr bool kCountsAllocations = false;
#endif

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A loop through new vertices at the points, one edge and one use per side.
CLoop* LoopThrough(const std::vector<CVector3D>& points, bool isOuter, bool isConvex) {
  std::vector<CVertex*> vertices;
  vertices.reserve(points.size());
  for (const CVector3D& p : points) vertices.push_back(CVertex::Load(p));
  std::vector<CEdgeUse*> uses;
  uses.reserve(points.size());
  for (size_t i = 0; i < vertices.size(); ++i)
    uses.push_back(CEdgeUse::Load(CEdge::Load(false, vertices[i], vertices[(i + 1) % vertices.size()], false, false),
                                  false));
  return CLoop::Load(isOuter, isConvex, uses);
}

CFace* FaceOf(const std::vector<CLoop*>& loops) { return CFace::Load(false, CPlane(0, 0, 1, 0), loops, nullptr, nullptr); }

// A regular polygon of n corners; its loop is flagged not convex, so that it
// goes through the tessellator.
CFace* Round(int n) {
  std::vector<CVector3D> points;
  points.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    points.emplace_back(n * std::cos(a), n * std::sin(a), 0);
  }
  return FaceOf({LoopThrough(points, true, false)});
}

// A comb of n corners (n a multiple of 4), counter-clockwise: a base from x
// = 0 to the right, then n / 4 teeth one unit wide and eleven high, two units
// apart, concave at the foot of every gap.
CFace* Comb(int n) {
  const int teeth = n / 4;
  std::vector<CVector3D> points{{0, 0, 0}, {2.0 * teeth - 1, 0, 0}};
  points.reserve(n);
  for (int i = teeth - 1; i >= 0; --i) {
    points.insert(points.end(), {{2.0 * i + 1, 11, 0}, {2.0 * i, 11, 0}});
    if (i > 0) points.insert(points.end(), {{2.0 * i, 1, 0}, {2.0 * i - 1, 1, 0}});
  }
  return FaceOf({LoopThrough(points, true, false)});
}

// A star of n corners (n even), every other one pulled in: concave everywhere.
CFace* Star(int n) {
  std::vector<CVector3D> points;
  points.reserve(n);
  const double radius = n;  // keeps neighbouring corners a few units apart
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, r = i % 2 ? 0.8 * radius : radius;
    points.emplace_back(r * std::cos(a), r * std::sin(a), 0);
  }
  return FaceOf({LoopThrough(points, true, false)});
}

// A square with k unit holes on a grid two units apart (holes run clockwise).
CFace* Holes(int k) {
  const int perRow = static_cast<int>(std::ceil(std::sqrt(k)));
  const double size = 2.0 * perRow;
  std::vector<CLoop*> loops{LoopThrough({{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}}, true, true)};
  for (int i = 0; i < k; ++i) {
    const double x = 2.0 * (i % perRow) + 0.5, y = 2.0 * (i / perRow) + 0.5;
    loops.push_back(LoopThrough({{x, y, 0}, {x, y + 1, 0}, {x + 1, y + 1, 0}, {x + 1, y, 0}}, false, true));
  }
  return FaceOf(loops);
}

void Fans(int largest) {
  std::printf("Fan road: every face of an N x N grid\n");
  std::printf("%6s %10s | %16s %12s | %16s %12s\n", "N", "faces", "new mesh: Mtri/s", "allocs/face",
              "one mesh: Mtri/s", "allocs/face");
  for (int n : {100, 300, 1000}) {
    if (n > largest) break;
    const std::vector<CFace*> faces = BuildGrid(n, LoadGridMaker{}).faces;
    const double count = static_cast<double>(faces.size());

    // Best of three rounds each; the allocations are those of one round.
    double apart = 1e30, together = 1e30, apartAllocs = 0, togetherAllocs = 0;
    long triangles = 0, together_triangles = 0;
    for (int round = 0; round < 3; ++round) {
      triangles = 0;
      size_t before = g_allocations;
      Clock::time_point start = Clock::now();
      for (const CFace* face : faces) {
        TriangleMesh mesh;
        triangulation::ComputeMesh(*face, mesh);
        triangles += mesh.GetNumTriangles();
      }
      apart = std::min(apart, SecondsSince(start));
      apartAllocs = static_cast<double>(g_allocations - before) / count;

      before = g_allocations;
      start = Clock::now();
      TriangleMesh all;
      for (const CFace* face : faces) triangulation::ComputeMesh(*face, all);
      together = std::min(together, SecondsSince(start));
      togetherAllocs = static_cast<double>(g_allocations - before) / count;
      together_triangles = all.GetNumTriangles();
    }
    if (together_triangles != triangles || triangles != 2 * static_cast<long>(faces.size())) {
      std::printf("wrong triangle count\n");
      std::exit(1);
    }
    if (kCountsAllocations)
      std::printf("%6d %10zu | %16.1f %12.2f | %16.1f %12.5f\n", n, faces.size(), triangles / apart / 1e6,
                  apartAllocs, triangles / together / 1e6, togetherAllocs);
    else
      std::printf("%6d %10zu | %16.1f %12s | %16.1f %12s\n", n, faces.size(), triangles / apart / 1e6, "n/a",
                  triangles / together / 1e6, "n/a");
  }
}

// Best of a few runs for small faces, one run for large ones.
void Tessellated(const char* what, const std::vector<int>& sizes, CFace* (*make)(int), int (*vertices)(int),
                 int largest) {
  std::printf("\nTessellator road: %s\n", what);
  std::printf("%10s %10s %10s %12s %14s %8s\n", "n", "triangles", "ms", "Mtri/s", "ns/(n log2 n)", "by");
  for (int size : sizes) {
    if (vertices(size) > largest) break;
    const CFace* face = make(size);
    TriangleMesh probe;
    triangulation::ComputeMesh(*face, probe);
    const int n = probe.GetNumVertices();
    double best = 1e30;
    for (int round = 0; round < (n < 200000 ? 5 : 1); ++round) {
      TriangleMesh mesh;
      const Clock::time_point start = Clock::now();
      triangulation::ComputeMesh(*face, mesh);
      best = std::min(best, SecondsSince(start));
    }
    const double triangles = probe.GetNumTriangles();
    std::vector<int> sizes, swept;
    for (int k = 0; k < face->GetNumLoops(); ++k) sizes.push_back(face->GetLoop(k)->GetEdgeCount());
    const bool bySweep = TriangulateSweep(probe.Vertices(), sizes, swept) && swept == probe.Indices();
    std::printf("%10d %10.0f %10.2f %12.2f %14.1f %8s\n", n, triangles, best * 1e3, triangles / best / 1e6,
                best * 1e9 / (n * std::log2(n)), bySweep ? "sweep" : "general");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int largestGrid = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int largestOutline = argc > 2 ? std::atoi(argv[2]) : 1000000;
  Fans(largestGrid);
  auto outline = [](int n) { return n; };
  auto holed = [](int k) { return 4 + 4 * k; };
  Tessellated("a round outline of n vertices", {10000, 100000, 1000000}, Round, outline, largestOutline);
  Tessellated("a square with k square holes (n = 4 + 4k vertices)", {100, 1000, 10000}, Holes, holed,
              largestOutline);
  const std::vector<int> outlines{2000, 4000, 8000, 16000, 100000, 1000000};
  Tessellated("a comb-shaped outline of n vertices", outlines, Comb, outline, largestOutline);
  Tessellated("a star-shaped outline of n vertices", outlines, Star, outline, largestOutline);
  // The entities are left to the end of the process.
  return 0;
}
