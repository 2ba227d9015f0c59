// What the check at commit removes from an imported mesh with a few edges
// shorter than the tolerance: each such edge and the faces whose loops use
// it, nothing else, and the same whatever order the component lists them in.
// Each removal is reported once, with its own reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "model/validity.h"
#include "entities/vertex.h"
#include "model/entity_factory.h"
#include "model/model.h"
#include "model/undo_manager.h"

namespace {

// Polygons over shared points, as a mesh file gives them.
struct Mesh {
  std::vector<CVector3D> points;
  std::vector<std::vector<int>> polygons;
};

using Side = std::pair<int, int>;  // point indices, lower first
Side SideOf(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

// A unit cube, its six quadrilaterals running counter-clockwise seen from outside.
Mesh Box() {
  return {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
          {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
}

// An n x n grid of unit squares, each cut along its diagonal into two triangles.
int GridPoint(int n, int i, int j) { return j * (n + 1) + i; }
Mesh Grid(int n) {
  Mesh mesh;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) mesh.points.push_back({double(i), double(j), 0});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = GridPoint(n, i, j), b = GridPoint(n, i + 1, j), c = GridPoint(n, i + 1, j + 1),
                d = GridPoint(n, i, j + 1);
      mesh.polygons.push_back({a, b, c});
      mesh.polygons.push_back({a, c, d});
    }
  return mesh;
}

// Triangles around point 0 (the hub), their outer points on the unit circle.
Mesh Fan(int spokes) {
  Mesh mesh{{{0, 0, 0}}, {}};
  for (int k = 0; k < spokes; ++k) {
    const double angle = 2 * M_PI * k / spokes;
    mesh.points.push_back({std::cos(angle), std::sin(angle), 0});
    mesh.polygons.push_back({0, 1 + k, 1 + (k + 1) % spokes});
  }
  return mesh;
}

// The mesh imported as a host does: every polygon a face with one loop,
// sides shared, all made by the factory in one operation, listed by
// BatchAdd and committed. `order` gives the order the polygons are made in.
class Import {
 public:
  Import(const Mesh& mesh, const std::vector<int>& order) {
    model_.Activate();
    model_.EnableUndo();
    model_.UndoManager()->StartOperation("import");
    CEntityFactory factory(&model_);
    std::vector<CVertex*> vertices;
    for (const CVector3D& p : mesh.points) vertices.push_back(factory.NewVertex(p));
    faces_.resize(mesh.polygons.size());
    for (int index : order) {
      const std::vector<int>& polygon = mesh.polygons[index];
      CLoop* loop = factory.NewLoop();
      for (size_t k = 0; k < polygon.size(); ++k) {
        const int a = polygon[k], b = polygon[(k + 1) % polygon.size()];
        CEdge*& edge = edges_[SideOf(a, b)];
        if (!edge) edge = factory.NewEdge(vertices[a], vertices[b], false);
        loop->AddEdgeUseToTail(factory.NewEdgeUse(edge, edge->GetStartVertex() != vertices[a]));
      }
      CFace* face = factory.NewFace();
      face->AddLoop(loop);
      face->UpdatePlane();
      faces_[index] = face;
    }
    model_.GetTopComponent()->BatchAdd(factory);
    model_.UndoManager()->CommitOperation();
  }
  ~Import() { model_.Release(false); }

  CModel& model() { return model_; }
  bool Listed(const CEntity* e) { return model_.GetTopComponent()->Entities().contains(const_cast<CEntity*>(e)); }

  std::set<int> RemovedFaces() {
    std::set<int> removed;
    for (size_t i = 0; i < faces_.size(); ++i)
      if (!Listed(faces_[i])) removed.insert(static_cast<int>(i));
    return removed;
  }
  // The removed faces' loops share edges with kept faces: those edges must
  // keep their parent.
  bool ListedEdgesBelongToTop() {
    for (const auto& [side, edge] : edges_)
      if (Listed(edge) && edge->GetParentComponent() != model_.GetTopComponent()) return false;
    return true;
  }
  std::set<Side> RemovedEdges() {
    std::set<Side> removed;
    for (const auto& [side, edge] : edges_)
      if (!Listed(edge)) removed.insert(side);
    return removed;
  }

  // The report's lines, sorted (the order follows the walk).
  std::vector<std::wstring> ReportLines() const {
    std::vector<std::wstring> lines;
    const std::wstring& text = model_.GetLastError()->GetErrorMessage();
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find(L'\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::wstring::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // The lines a commit that removes these edges and faces must write.
  std::vector<std::wstring> ExpectedLines(const std::set<Side>& edges, const std::set<int>& faces) {
    std::vector<std::wstring> lines;
    auto removal = [&lines](const CEntity* e) { lines.push_back(L"将删除 Entity" + std::to_wstring(e->GetID())); };
    for (const Side& side : edges) {
      const CEdge* edge = edges_.at(side);
      lines.push_back(L"CEdge(" + std::to_wstring(edge->GetID()) + L")的start_vertex和end_vertex指向同一个顶点");
      removal(edge);
    }
    for (int index : faces) {
      lines.push_back(L"CFace(" + std::to_wstring(faces_[index]->GetID()) + L")的第0个Loop不正确");
      removal(faces_[index]);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  CModel model_;
  std::vector<CFace*> faces_;  // by polygon
  std::map<Side, CEdge*> edges_;
};

struct RepairCase {
  const char* name;
  Mesh mesh;
  std::set<Side> shortEdges;  // what the commit removes
  std::set<int> faces;
};

std::vector<RepairCase> RepairCases() {
  std::vector<RepairCase> cases;

  // The top corner above (1, 1, 0) slides to within 0.0005 of the one above (1, 0, 0).
  Mesh box = Box();
  box.points[6] = {1, 0.0005, 1};
  cases.push_back({"closed box with one edge collapsed", box, {SideOf(5, 6)}, {1, 3}});

  // An inner point moved to 0.0005 below its upper neighbour: the vertical
  // side between them is short; the triangles on either side of it go.
  constexpr int n = 12;
  Mesh grid = Grid(n);
  const int i = 5, j = 6;
  grid.points[GridPoint(n, i, j)] = {double(i), double(j + 1) - 0.0005, 0};
  const int leftSquare = j * n + (i - 1), rightSquare = j * n + i;
  cases.push_back({"grid with one degenerate cell", grid, {SideOf(GridPoint(n, i, j), GridPoint(n, i, j + 1))},
                   {2 * leftSquare, 2 * rightSquare + 1}});

  // One rim point 0.0005 from the hub: its spoke is short.
  Mesh fan = Fan(8);
  fan.points[3] = {0.0005, 0, 0};
  cases.push_back({"fan with one short spoke", fan, {SideOf(0, 3)}, {1, 2}});
  return cases;
}

// The polygons in the order given, reversed, and shuffled.
std::vector<std::vector<int>> Orders(size_t count) {
  std::vector<int> forward(count);
  for (size_t k = 0; k < count; ++k) forward[k] = static_cast<int>(k);
  std::vector<int> backward(forward.rbegin(), forward.rend());
  std::vector<int> shuffled = forward;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  return {forward, backward, shuffled};
}

TEST(CommitRepair, RemovesOnlyTheShortEdgesAndTheFacesUsingThem) {
  for (const RepairCase& k : RepairCases()) {
    for (const std::vector<int>& order : Orders(k.mesh.polygons.size())) {
      SCOPED_TRACE(std::string(k.name) + ", first polygon made: " + std::to_string(order[0]));
      Import import(k.mesh, order);
      EXPECT_EQ(import.RemovedEdges(), k.shortEdges);
      EXPECT_EQ(import.RemovedFaces(), k.faces);
      EXPECT_EQ(import.ReportLines(), import.ExpectedLines(k.shortEdges, k.faces));
      EXPECT_TRUE(import.model().HasError());

      // The edges left in the component still have uses in the removed faces:
      // later commits report the short edge again but remove nothing more,
      // and the removed faces give those edges no parent.
      CUndoManager* undo = import.model().UndoManager();
      undo->StartOperation("next");
      undo->CommitOperation();
      EXPECT_EQ(import.RemovedEdges(), k.shortEdges);
      EXPECT_EQ(import.RemovedFaces(), k.faces);
      EXPECT_TRUE(import.ListedEdgesBelongToTop());

      // The removals belong to the import: undone with it, and redone.
      undo->Undo();
      undo->Undo();
      EXPECT_EQ(import.model().GetTopComponent()->getNumEntities(), 0);
      undo->Redo();
      EXPECT_EQ(import.RemovedEdges(), k.shortEdges);
      EXPECT_EQ(import.RemovedFaces(), k.faces);
    }
  }
}

TEST(CommitRepair, SoundMeshKeepsEverything) {
  for (const Mesh& mesh : {Box(), Grid(12), Fan(8)}) {
    Import import(mesh, Orders(mesh.polygons.size())[0]);
    EXPECT_TRUE(import.RemovedEdges().empty());
    EXPECT_TRUE(import.RemovedFaces().empty());
    EXPECT_EQ(import.model().GetLastError()->GetErrorMessage(), L"");
  }
}

}  // namespace
