// Picking under the cursor, rectangle selection and inference in large
// models, through the per-component indexes and by walking every list, side
// by side in one run:
//   grid/N      an N x N grid of unit squares in the top component,
//   placed/K    a 10 x 10 grid definition placed K times.
// A pick at a spot with few entities should cost about the same whatever the
// model's size through the index; the walk grows with the model.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "grid_builder.h"
#include "entities/edge.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "interaction/input_point_finder.h"
#include "interaction/pick_helper.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "model/model.h"

namespace {

// The grid added to `into`.
void MakeGridIn(CModel& model, CComponent* into, int n) {
  CEntityFactory factory(&model);
  MakeGrid(factory, n);
  into->BatchAdd(factory);
}

// Looks straight down at (cx, cy) from above, 100 pixels to the unit.
class TopView : public IView {
 public:
  TopView(CComponent* active, double cx, double cy) : active_(active), cx_(cx), cy_(cy) {}
  CStraightLine ComputeCameraRay(int x, int y) override {
    return {{cx_ + (x - 400) * 0.01, cy_ + (300 - y) * 0.01, 100}, {0, 0, -1}};
  }
  double ComputeHightAtRayDepth(double) override { return 6; }
  int GetViewWidth() override { return 800; }
  int GetViewHeight() override { return 600; }
  CVector3D GetCameraForward() override { return {0, 0, -1}; }
  CVector3D GetCameraUp() override { return {0, 1, 0}; }
  CComponent* GetActivateComponent() override { return active_; }

 private:
  CComponent* active_;
  double cx_, cy_;
};

struct Scene {
  CModel model;
  std::unique_ptr<TopView> view;
};

// Models are built once per process and kept for every benchmark.
Scene& GridScene(int n) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  auto& scene = scenes[n];
  if (!scene) {
    scene = std::make_unique<Scene>();
    MakeGridIn(scene->model, scene->model.GetTopComponent(), n);
    scene->view = std::make_unique<TopView>(scene->model.GetTopComponent(), n / 2 + 0.3, n / 2 + 0.6);
  }
  return *scene;
}

Scene& PlacedScene(int count) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  auto& scene = scenes[count];
  if (!scene) {
    scene = std::make_unique<Scene>();
    CModel& model = scene->model;
    CEntityFactory factory(&model);
    CComponentDefinition* definition = factory.NewComponentDefinition();
    model.addDefinition(definition);
    MakeGridIn(model, definition, 10);
    int side = 1;
    while (side * side < count) ++side;
    CEntityFactory placing(&model);
    for (int i = 0; i < count; ++i) {
      CComponentInstance* inst = placing.NewComponentInstance();
      inst->SetDefinition(definition);
      CMatrix m;
      m.Translate(12.0 * (i % side), 12.0 * (i / side), 0);
      inst->SetTransform(m);
    }
    model.GetTopComponent()->BatchAdd(placing);
    const double middle = 12.0 * (side / 2);
    scene->view = std::make_unique<TopView>(model.GetTopComponent(), middle + 4.3, middle + 5.6);
  }
  return *scene;
}

enum class Kind { kGrid, kPlaced };
enum class Call { kSinglePick, kMultiSelect, kInference };

void Run(benchmark::State& state, Kind kind, Call call, bool indexed) {
  Scene& scene = kind == Kind::kGrid ? GridScene(static_cast<int>(state.range(0)))
                                     : PlacedScene(static_cast<int>(state.range(0)));
  CInputPointFinder finder(scene.view.get());
  CPickHelper& helper = finder.pick_helper();
  helper.SetUseIndex(indexed);
  auto once = [&] {
    switch (call) {
      case Call::kSinglePick: return helper.SinglePick(400, 300, 9, nullptr) ? 1 : 0;
      case Call::kMultiSelect: return helper.MultiSelect(400, 300, 60, 40, 1);
      case Call::kInference: return finder.Inference(400, 300, nullptr, std::nullopt) ? finder.snap_type() : 0;
    }
    return 0;
  };
  once();  // builds the indexes
  for (auto _ : state) benchmark::DoNotOptimize(once());
  state.counters["result"] = once();
}

void Grid(benchmark::internal::Benchmark* b) { b->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond); }
void Placed(benchmark::internal::Benchmark* b) { b->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond); }

#define PICK_BENCH(name, kind, call, sizes)                                                                  \
  BENCHMARK_CAPTURE(Run, name##_index, kind, call, true)->Apply(sizes);                                    \
  BENCHMARK_CAPTURE(Run, name##_walk, kind, call, false)->Apply(sizes);

PICK_BENCH(grid_SinglePick, Kind::kGrid, Call::kSinglePick, Grid)
PICK_BENCH(grid_MultiSelect, Kind::kGrid, Call::kMultiSelect, Grid)
PICK_BENCH(grid_Inference, Kind::kGrid, Call::kInference, Grid)
PICK_BENCH(placed_SinglePick, Kind::kPlaced, Call::kSinglePick, Placed)
PICK_BENCH(placed_MultiSelect, Kind::kPlaced, Call::kMultiSelect, Placed)
PICK_BENCH(placed_Inference, Kind::kPlaced, Call::kInference, Placed)

}  // namespace

BENCHMARK_MAIN();
