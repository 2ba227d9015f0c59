// Builds an N x N grid of unit squares in one undo operation of an active
// model, commits it (which runs the validity check), undoes and redoes it, and
// reports the time per face of each step. Per-face figures that stay flat as N
// grows show that building, checking and undoing scale linearly.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "model/model.h"
#include "model/undo_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Makes the grid's entities through the factory: shared vertices and edges,
// and per square a loop running counter-clockwise about +Z and its face.
void MakeGrid(CEntityFactory& factory, int n) {
  const int side = n + 1;
  std::vector<CVertex*> vertex(side * side);  // vertex[x + y * side] sits at (x, y, 0)
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) vertex[x + y * side] = factory.NewVertex(CVector3D(x, y, 0));
  auto at = [&](int x, int y) { return vertex[x + y * side]; };

  // horizontal[x + y * n] runs from (x, y) to (x + 1, y); vertical[x + y * side] from (x, y) to (x, y + 1).
  std::vector<CEdge*> horizontal(n * side), vertical(side * n);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < n; ++x) horizontal[x + y * n] = factory.NewEdge(at(x, y), at(x + 1, y), false);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < side; ++x) vertical[x + y * side] = factory.NewEdge(at(x, y), at(x, y + 1), false);

  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      CLoop* loop = factory.NewLoop();
      // Bottom forwards, right forwards, top backwards, left backwards.
      loop->AddEdgeUseToTail(factory.NewEdgeUse(horizontal[x + y * n], false));
      loop->AddEdgeUseToTail(factory.NewEdgeUse(vertical[x + 1 + y * side], false));
      loop->AddEdgeUseToTail(factory.NewEdgeUse(horizontal[x + (y + 1) * n], true));
      loop->AddEdgeUseToTail(factory.NewEdgeUse(vertical[x + y * side], true));
      CFace* face = factory.NewFace();
      face->AddLoop(loop);
      face->UpdatePlane();
    }
  }
}

struct Timings {
  double build = 0, undo = 0, redo = 0;  // seconds
  bool valid = true;                     // the commit's validity check found no error
};

// One round in a new active model with undo: build and commit the grid in one
// operation, undo it, redo it, then release the model.
Timings Round(int n) {
  CModel model;
  model.Activate();
  model.EnableUndo();
  CUndoManager* manager = model.UndoManager();
  Timings t;

  Clock::time_point start = Clock::now();
  manager->StartOperation("grid");
  CEntityFactory factory(&model);
  MakeGrid(factory, n);
  model.GetTopComponent()->BatchAdd(factory);
  manager->CommitOperation();
  t.build = SecondsSince(start);
  t.valid = !model.HasError();

  if (t.valid) {
    start = Clock::now();
    manager->Undo();
    t.undo = SecondsSince(start);

    start = Clock::now();
    manager->Redo();
    t.redo = SecondsSince(start);
  }

  model.Release();
  model.Deactivate();
  return t;
}

void BM_Grid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double faces = static_cast<double>(n) * n;

  // The first round of a size runs on memory fresh from the system, which
  // costs several times more than memory the process reuses; an untimed round
  // first makes every size measure the same steady state.
  Round(n);

  Timings total;
  for (auto _ : state) {
    const Timings t = Round(n);
    if (!t.valid) {
      state.SkipWithError("the committed grid fails the validity check");
      break;
    }
    state.SetIterationTime(t.build + t.undo + t.redo);
    total.build += t.build;
    total.undo += t.undo;
    total.redo += t.redo;
  }

  // Microseconds per face, averaged over the iterations.
  auto perFace = [&](double seconds) {
    return benchmark::Counter(seconds * 1e6 / faces, benchmark::Counter::kAvgIterations);
  };
  state.counters["faces"] = faces;
  state.counters["build_us/face"] = perFace(total.build);
  state.counters["undo_us/face"] = perFace(total.undo);
  state.counters["redo_us/face"] = perFace(total.redo);
}

// The allocator would hand the memory of a released model back to the
// system and take it again page by page in the next round; keeping it makes
// the untimed round above do what it is there for at every size.
const bool kKeepFreedMemory = [] {
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

BENCHMARK(BM_Grid)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
