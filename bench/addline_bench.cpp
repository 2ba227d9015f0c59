// Draws lines one by one into components of 10 000 to 1 000 000 edges, as a
// host's line tool does: each line runs across one square of a grid of unit
// squares, from a point inside one of its edges to a point inside the
// opposite edge, so that both ends split an edge that two faces use. Each
// line is its own undo operation and is committed. Reports the median time
// of AddLine alone and of the whole operation with its commit, in
// microseconds; figures that stay flat as the component grows show that a
// line costs what is near it.
//
//   cmake --build build-rel --target addline_bench && build-rel/bench/addline_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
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
#include "operations/surgery.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Run(int n, int lines) {
  CModel model;
  model.Activate();
  model.EnableUndo();
  CUndoManager* manager = model.UndoManager();
  CComponent* top = model.GetTopComponent();
  manager->StartOperation("grid");
  {
    CEntityFactory factory(&model);
    MakeGrid(factory, n);
    top->BatchAdd(factory);
  }
  manager->CommitOperation();
  const int edges = 2 * n * (n + 1);

  std::mt19937 rng(7);
  std::vector<char> used(static_cast<size_t>(n) * n, 0);
  auto line = [&](bool timed, std::vector<double>* addLine, std::vector<double>* operation) {
    int cell;
    do cell = std::uniform_int_distribution<int>(0, n * n - 1)(rng);
    while (used[cell]);
    used[cell] = 1;
    const double x = cell % n, y = cell / n;
    const Clock::time_point start = Clock::now();
    manager->StartOperation("line");
    const Clock::time_point drawn = Clock::now();
    surgery::AddLine(top, CVector3D(x, y + 0.37, 0), CVector3D(x + 1, y + 0.61, 0));
    const double add = MicrosecondsSince(drawn);
    manager->CommitOperation();
    if (timed) {
      addLine->push_back(add);
      operation->push_back(MicrosecondsSince(start));
    }
  };
  // The first line builds the component's grid of boxes.
  const Clock::time_point first = Clock::now();
  line(false, nullptr, nullptr);
  const double firstLine = MicrosecondsSince(first);
  std::vector<double> addLine, operation;
  for (int i = 0; i < lines; ++i) line(true, &addLine, &operation);
  std::printf("%9d | %8.1f | %8.1f | %10.0f | %s\n", edges, Median(addLine), Median(operation), firstLine,
              model.HasError() ? "invalid" : "valid");
  model.Release();
  model.Deactivate();
}

}  // namespace

int main() {
  std::printf("    edges | AddLine µs | line + commit µs | first line µs | model\n");
  for (int n : {70, 224, 707}) Run(n, 400);
  return 0;
}
