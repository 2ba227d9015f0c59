// Measures the kernel beside two mesh libraries on the same job: an N x N grid
// of unit squares with shared vertices and edges, one face per square. The
// kernel builds it through CEntityFactory in one undo operation of an active
// model and commits it (the commit runs the validity check); CGAL's
// Surface_mesh and OpenMesh's PolyMesh build the same grid point by point and
// square by square. Reports, per face, the time to build, the kernel's undo,
// redo and commit, and the heap each structure holds; then the latency of a
// one-vertex edit committed into a model that already holds the grid.
//
// The mesh libraries are optional: a column shows n/a when the build did not
// find one. Heap figures come from the global operator new/delete below, which
// count live and peak bytes; under AddressSanitizer (which replaces them) the
// heap columns show n/a.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "grid_builder.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "model/model.h"
#include "model/undo_manager.h"

#if PEER_BENCH_CGAL
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#endif
#if PEER_BENCH_OPENMESH
#include <OpenMesh/Core/Mesh/PolyMesh_ArrayKernelT.hh>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define PEER_BENCH_COUNT_HEAP 0
#else
#define PEER_BENCH_COUNT_HEAP 1
#endif

// ---------------------------------------------------------------------------
// Heap accounting: every operator new adds the block's usable size to the live
// count and raises the peak; every delete takes it off again. The block size
// comes from malloc_usable_size, so no header is needed and any form of delete
// can free any block.

#if PEER_BENCH_COUNT_HEAP
namespace heap {

std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

void* Allocate(size_t size, size_t align) noexcept {
  if (size == 0) size = 1;
  void* p = nullptr;
  if (align <= alignof(std::max_align_t))
    p = std::malloc(size);
  else if (posix_memalign(&p, std::max(align, sizeof(void*)), size) != 0)
    p = nullptr;
  if (!p) return nullptr;
  const size_t now = live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t before = peak.load(std::memory_order_relaxed);
  while (now > before && !peak.compare_exchange_weak(before, now, std::memory_order_relaxed)) {
  }
  return p;
}

void* AllocateOrThrow(size_t size, size_t align) {
  if (void* p = Allocate(size, align)) return p;
  throw std::bad_alloc();
}

void Free(void* p) noexcept {
  if (!p) return;
  live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace heap

void* operator new(size_t size) { return heap::AllocateOrThrow(size, 0); }
void* operator new[](size_t size) { return heap::AllocateOrThrow(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return heap::Allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return heap::Allocate(size, 0); }
void* operator new(size_t size, std::align_val_t al) { return heap::AllocateOrThrow(size, size_t(al)); }
void* operator new[](size_t size, std::align_val_t al) { return heap::AllocateOrThrow(size, size_t(al)); }
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return heap::Allocate(size, size_t(al));
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return heap::Allocate(size, size_t(al));
}

void operator delete(void* p) noexcept { heap::Free(p); }
void operator delete[](void* p) noexcept { heap::Free(p); }
void operator delete(void* p, size_t) noexcept { heap::Free(p); }
void operator delete[](void* p, size_t) noexcept { heap::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { heap::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { heap::Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { heap::Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { heap::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { heap::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { heap::Free(p); }
#endif

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Heap bytes live now; 0 when the heap is not counted.
double LiveBytes() {
#if PEER_BENCH_COUNT_HEAP
  return double(heap::live.load(std::memory_order_relaxed));
#else
  return 0;
#endif
}

// Starts a new peak at the bytes live now.
void ResetPeak() {
#if PEER_BENCH_COUNT_HEAP
  heap::peak.store(heap::live.load(std::memory_order_relaxed), std::memory_order_relaxed);
#endif
}

double PeakBytes() {
#if PEER_BENCH_COUNT_HEAP
  return double(heap::peak.load(std::memory_order_relaxed));
#else
  return 0;
#endif
}

// What one build of the grid measured; a negative time means "not run".
struct Measure {
  double seconds = -1;
  double bytes = -1;  // heap held by the finished structure
  bool ok = true;     // the structure came out complete and valid
};

// ---------------------------------------------------------------------------
// Kernel

struct KernelRound {
  Measure build;                            // factory, BatchAdd and commit
  double commit = -1, undo = -1, redo = -1;  // seconds
  double commitPeak = -1;                    // heap peak during the commit, bytes above the start
  std::vector<double> edits;                 // seconds per one-vertex edit
  bool editsOk = true;                       // no edit's commit left the model in error
};

// One round in a new active model with undo: build and commit the grid in one
// operation, undo it, redo it, then (when edits > 0) move the middle vertex
// in operations of its own, and release the model.
KernelRound RunKernel(int n, int edits) {
  const double base = LiveBytes();
  KernelRound r;
  CModel model;
  model.Activate();
  model.EnableUndo();
  CUndoManager* manager = model.UndoManager();

  Clock::time_point start = Clock::now();
  manager->StartOperation("grid");
  CVertex* middle;
  {
    // The factory's creation list is scaffolding: it goes before the commit
    // so that the heap figures show what the model keeps.
    CEntityFactory factory(&model);
    middle = MakeGrid(factory, n).At(n / 2, n / 2);
    model.GetTopComponent()->BatchAdd(factory);
  }
  ResetPeak();
  const Clock::time_point commitStart = Clock::now();
  manager->CommitOperation();
  r.commit = SecondsSince(commitStart);
  r.build.seconds = SecondsSince(start);
  r.commitPeak = PeakBytes() - base;
  r.build.bytes = LiveBytes() - base;
  r.build.ok = !model.HasError();

  if (r.build.ok) {
    start = Clock::now();
    manager->Undo();
    r.undo = SecondsSince(start);

    start = Clock::now();
    manager->Redo();
    r.redo = SecondsSince(start);

    // Up to `edits` repetitions; after a few seconds, only while each commit
    // stays quick (one that checks the whole model takes seconds at 1M faces).
    const Clock::time_point editsStart = Clock::now();
    for (int i = 0; i < edits; ++i) {
      if (i >= 3 && SecondsSince(editsStart) > 5.0 && r.edits.back() > 0.01) break;
      CVector3D p = middle->Pos();
      p.z += i % 2 == 0 ? 0.5 : -0.5;
      start = Clock::now();
      manager->StartOperation("move");
      middle->SetPosition(p);
      manager->CommitOperation();
      r.edits.push_back(SecondsSince(start));
      r.editsOk = r.editsOk && !model.HasError();
    }
  }

  model.Release(false);  // without the progress lines, which would break up the tables
  model.Deactivate();
  return r;
}

// ---------------------------------------------------------------------------
// Peers: the same grid, one vertex per grid point and one quad per square.
// Both are told the final counts up front (the kernel has no such call),
// so their figures are their best case.

#if PEER_BENCH_CGAL
Measure RunCgal(int n) {
  using Mesh = CGAL::Surface_mesh<CGAL::Simple_cartesian<double>::Point_3>;
  const double base = LiveBytes();
  const int side = n + 1;
  Measure m;
  Mesh mesh;
  const Clock::time_point start = Clock::now();
  {
    mesh.reserve(side * side, 2 * n * side, n * n);
    std::vector<Mesh::Vertex_index> v(side * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) v[x + y * side] = mesh.add_vertex(Mesh::Point(x, y, 0));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int i = x + y * side;
        m.ok = m.ok && mesh.add_face(v[i], v[i + 1], v[i + 1 + side], v[i + side]) != Mesh::null_face();
      }
  }
  m.seconds = SecondsSince(start);
  m.bytes = LiveBytes() - base;
  m.ok = m.ok && mesh.number_of_faces() == size_t(n) * n;
  return m;
}
#endif

#if PEER_BENCH_OPENMESH
Measure RunOpenMesh(int n) {
  using Mesh = OpenMesh::PolyMesh_ArrayKernelT<>;
  const double base = LiveBytes();
  const int side = n + 1;
  Measure m;
  Mesh mesh;
  const Clock::time_point start = Clock::now();
  {
    mesh.reserve(side * side, 2 * n * side, n * n);
    std::vector<Mesh::VertexHandle> v(side * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) v[x + y * side] = mesh.add_vertex(Mesh::Point(x, y, 0));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int i = x + y * side;
        m.ok = m.ok && mesh.add_face(v[i], v[i + 1], v[i + 1 + side], v[i + side]).is_valid();
      }
  }
  m.seconds = SecondsSince(start);
  m.bytes = LiveBytes() - base;
  m.ok = m.ok && mesh.n_faces() == size_t(n) * n;
  return m;
}
#endif

// ---------------------------------------------------------------------------
// Tables

struct SizeResult {
  int n = 0;
  KernelRound kernel;
  Measure cgal, openMesh;
  double Faces() const { return double(n) * n; }
};

// A figure per face in a column of `width`, or n/a when it was not measured.
void Cell(int width, double value, double faces, double scale, const char* format = "%*.2f") {
  if (value < 0)
    std::printf("%*s", width, "n/a");
  else
    std::printf(format, width, value * scale / faces);
}

void Ratio(int width, double kernel, const Measure& peer, bool bytes) {
  const double other = bytes ? peer.bytes : peer.seconds;
  if (kernel < 0 || other <= 0 || !peer.ok)
    std::printf("%*s", width, "n/a");
  else
    std::printf("%*.1fx", width - 1, kernel / other);
}

const char* Status(const SizeResult& s) { return s.kernel.build.ok ? "" : "  (kernel: validity check failed)"; }

void PrintBuild(const std::vector<SizeResult>& sizes) {
  std::printf("\nBuild, microseconds per face (kernel: factory + BatchAdd + commit, and the commit alone)\n");
  std::printf("%6s %9s %14s %8s %8s %9s %12s %16s\n", "N", "faces", "kernel build", "commit", "CGAL", "OpenMesh",
              "kernel/CGAL", "kernel/OpenMesh");
  for (const SizeResult& s : sizes) {
    std::printf("%6d %9.0f", s.n, s.Faces());
    Cell(15, s.kernel.build.seconds, s.Faces(), 1e6);
    Cell(9, s.kernel.commit, s.Faces(), 1e6);
    Cell(9, s.cgal.seconds, s.Faces(), 1e6);
    Cell(10, s.openMesh.seconds, s.Faces(), 1e6);
    Ratio(13, s.kernel.build.seconds, s.cgal, false);
    Ratio(17, s.kernel.build.seconds, s.openMesh, false);
    std::printf("%s\n", Status(s));
  }
}

void PrintUndoRedo(const std::vector<SizeResult>& sizes) {
  std::printf("\nUndo and redo of the grid's operation, microseconds per face (ratios against CGAL's build)\n");
  std::printf("%6s %9s %8s %8s %16s %16s\n", "N", "faces", "undo", "redo", "undo/CGAL build", "redo/CGAL build");
  for (const SizeResult& s : sizes) {
    std::printf("%6d %9.0f", s.n, s.Faces());
    Cell(9, s.kernel.undo, s.Faces(), 1e6);
    Cell(9, s.kernel.redo, s.Faces(), 1e6);
    Ratio(17, s.kernel.undo, s.cgal, false);
    Ratio(17, s.kernel.redo, s.cgal, false);
    std::printf("%s\n", Status(s));
  }
}

void PrintHeap(const std::vector<SizeResult>& sizes) {
  std::printf("\nHeap, bytes per face held by the finished grid (kernel: model alive after the commit, undo on)\n");
  if (!PEER_BENCH_COUNT_HEAP) std::printf("(not counted: AddressSanitizer owns operator new in this build)\n");
  std::printf("%6s %9s %8s %8s %9s %12s %16s %18s\n", "N", "faces", "kernel", "CGAL", "OpenMesh", "kernel/CGAL",
              "kernel/OpenMesh", "commit peak/live");
  for (const SizeResult& s : sizes) {
    const double faces = s.Faces();
    const bool counted = PEER_BENCH_COUNT_HEAP;
    Measure kernel = s.kernel.build, cgal = s.cgal, openMesh = s.openMesh;
    if (!counted) kernel.bytes = cgal.bytes = openMesh.bytes = -1;
    std::printf("%6d %9.0f", s.n, faces);
    Cell(9, kernel.bytes, faces, 1, "%*.0f");
    Cell(9, cgal.bytes, faces, 1, "%*.0f");
    Cell(10, openMesh.bytes, faces, 1, "%*.0f");
    Ratio(13, kernel.bytes, cgal, true);
    Ratio(17, kernel.bytes, openMesh, true);
    if (counted && kernel.bytes > 0)
      std::printf("%18.2fx", s.kernel.commitPeak / kernel.bytes);
    else
      std::printf("%19s", "n/a");
    std::printf("%s\n", Status(s));
  }
}

void PrintEdits(const std::vector<SizeResult>& sizes) {
  std::printf("\nOne-vertex edit in its own operation (StartOperation, SetPosition z +/- 0.5, CommitOperation), "
              "microseconds\n");
  std::printf("%9s %5s %12s %12s %12s %12s %10s\n", "faces", "reps", "first", "median", "min", "max", "HasError");
  for (const SizeResult& s : sizes) {
    std::vector<double> t = s.kernel.edits;
    if (t.empty()) continue;
    const double first = t.front();  // the first commit after the grid's redo
    std::sort(t.begin(), t.end());
    const double median = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    std::printf("%9.0f %5zu %12.1f %12.1f %12.1f %12.1f %10s\n", s.Faces(), t.size(), first * 1e6, median * 1e6,
                t.front() * 1e6, t.back() * 1e6, s.kernel.editsOk ? "false" : "TRUE");
  }
}

// The allocator would hand the memory of a released model back to the system
// and take it again page by page in the next round; keeping it lets the
// untimed warm-up rounds do what they are there for.
const bool kKeepFreedMemory = [] {
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

}  // namespace

int main() {
  // A size below this gets one untimed round first; the largest is measured
  // cold, on memory fresh from the system, because a second round of it costs
  // too much. The mesh libraries are cheap enough to warm up at every size.
  constexpr int kWarmUpBelow = 1000;
  constexpr int kEdits = 20;

  std::vector<SizeResult> sizes;
  for (int n : {100, 300, 1000}) {
    SizeResult s;
    s.n = n;
#if PEER_BENCH_CGAL
    RunCgal(n);
    s.cgal = RunCgal(n);
#endif
#if PEER_BENCH_OPENMESH
    RunOpenMesh(n);
    s.openMesh = RunOpenMesh(n);
#endif
    if (n < kWarmUpBelow) RunKernel(n, 0);
    s.kernel = RunKernel(n, n == 300 ? 0 : kEdits);
    sizes.push_back(std::move(s));
  }

  std::printf("N x N grid of unit squares, shared vertices and edges. Kernel rounds for N < %d follow an untimed "
              "warm-up round; mesh libraries are warmed up at every size and reserve their final counts.\n",
              kWarmUpBelow);
  PrintBuild(sizes);
  PrintUndoRedo(sizes);
  PrintHeap(sizes);
  PrintEdits(sizes);
  return 0;
}
