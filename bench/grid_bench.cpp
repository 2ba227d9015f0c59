// Builds an N x N grid of unit squares in one undo operation of an active
// model, commits it (which runs the validity check), undoes and redoes it, and
// reports the time per face of each step. Per-face figures that stay flat as N
// grows show that building, checking and undoing scale linearly.
//
// BM_EditBesideCurves times a one-vertex edit, committed, in a model holding
// the grid and (second argument) that many polyline curves beside it: the
// check at commit must look at curves only when an edit touches one.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "grid_builder.h"
#include "entities/curve.h"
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

// `count` open polylines of three unit edges in a row below the grid (y = -3),
// listed by the top component, each on a curve of its own. Returns the second
// vertex of each.
std::vector<CVertex*> MakePolylines(CModel& model, int count) {
  std::vector<std::vector<CEdge*>> chains(count);
  std::vector<CVertex*> inner;
  {
    CEntityFactory factory(&model);
    for (int i = 0; i < count; ++i) {
      std::vector<CVertex*> v;
      for (int k = 0; k < 4; ++k) v.push_back(factory.NewVertex(CVector3D(4 * i + k, -3, 0)));
      for (int k = 0; k < 3; ++k) chains[i].push_back(factory.NewEdge(v[k], v[k + 1], false));
      inner.push_back(v[1]);
    }
    model.GetTopComponent()->BatchAdd(factory);
  }
  // A curve takes its component from its edges, so they are listed first. The
  // curves come from a factory of their own: a component does not list curves.
  CEntityFactory curves(&model);
  for (const std::vector<CEdge*>& chain : chains) {
    CCurve* curve = curves.NewCurve();
    for (CEdge* e : chain) e->SetCurve(curve);
    curve->SetFirstEdge(chain.front());
    curve->SetLastEdge(chain.back());
  }
  return inner;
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

// Moves v up or down by half a unit in an operation of its own, committed;
// returns the seconds taken.
double Nudge(CUndoManager* manager, CVertex* v, bool up) {
  CVector3D p = v->Pos();
  p.z += up ? 0.5 : -0.5;
  const Clock::time_point start = Clock::now();
  manager->StartOperation("move");
  v->SetPosition(p);
  manager->CommitOperation();
  return SecondsSince(start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Iterations time the edit of the grid's middle vertex; the counters give the
// medians in microseconds, and for a model with curves the median of the same
// edit on an inner vertex of a polyline.
void BM_EditBesideCurves(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int curveCount = static_cast<int>(state.range(1));
  CModel model;
  model.Activate();
  model.EnableUndo();
  CUndoManager* manager = model.UndoManager();
  manager->StartOperation("grid");
  CVertex* middle;
  {
    CEntityFactory factory(&model);
    middle = MakeGrid(factory, n).At((n + 1) / 2, (n + 1) / 2);
    model.GetTopComponent()->BatchAdd(factory);
  }
  manager->CommitOperation();
  std::vector<CVertex*> onCurves;
  if (curveCount > 0) {
    manager->StartOperation("curves");
    onCurves = MakePolylines(model, curveCount);
    manager->CommitOperation();
  }
  if (model.HasError()) state.SkipWithError("the model fails the validity check");

  std::vector<double> grid, curve;
  bool up = true;
  for (auto _ : state) {
    grid.push_back(Nudge(manager, middle, up = !up));
    state.SetIterationTime(grid.back());
  }
  for (size_t i = 0; i < grid.size() && !onCurves.empty(); ++i)
    curve.push_back(Nudge(manager, onCurves[onCurves.size() / 2], i % 2 == 0));
  if (model.HasError()) state.SkipWithError("an edit left the model failing the validity check");
  state.counters["faces"] = static_cast<double>(n) * n;
  state.counters["curves"] = curveCount;
  state.counters["grid_edit_us"] = Median(grid) * 1e6;
  if (!curve.empty()) state.counters["curve_edit_us"] = Median(curve) * 1e6;
  model.Release(false);
  model.Deactivate();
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
BENCHMARK(BM_EditBesideCurves)
    ->ArgsProduct({{100, 500, 1000}, {0, 1000}})
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
