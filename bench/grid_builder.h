#pragma once

// The grid every kernel benchmark builds: n x n unit squares at z = 0 with
// shared vertices and edges, one face per square whose loop runs
// counter-clockwise about +Z (bottom and right forwards, top and left
// backwards). Entities are made in one fixed order (vertices, horizontal
// edges, vertical edges, then square by square) so that figures compare
// across benchmarks and runs.

#include <array>
#include <utility>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "geometry/plane.h"
#include "model/entity_factory.h"

struct BuiltGrid {
  int n = 0;
  std::vector<CVertex*> vertices;  // vertices[x + y * (n + 1)] sits at (x, y, 0)
  std::vector<CFace*> faces;       // row by row from (0, 0)
  CVertex* At(int x, int y) const { return vertices[x + y * (n + 1)]; }
};

// An edge of a square's loop and whether the loop runs it backwards.
using GridSide = std::pair<CEdge*, bool>;

// Makes the entities through a model's factory (recorded as the factory records).
struct FactoryGridMaker {
  CEntityFactory& factory;
  CVertex* Vertex(const CVector3D& p) { return factory.NewVertex(p); }
  CEdge* Edge(CVertex* a, CVertex* b) { return factory.NewEdge(a, b, false); }
  CFace* Face(const std::array<GridSide, 4>& sides) {
    CLoop* loop = factory.NewLoop();
    for (auto [edge, reversed] : sides) loop->AddEdgeUseToTail(factory.NewEdgeUse(edge, reversed));
    CFace* face = factory.NewFace();
    face->AddLoop(loop);
    face->UpdatePlane();
    return face;
  }
};

// Makes the entities as a file load does (no model, nothing recorded).
struct LoadGridMaker {
  CVertex* Vertex(const CVector3D& p) { return CVertex::Load(p); }
  CEdge* Edge(CVertex* a, CVertex* b) { return CEdge::Load(false, a, b, false, false); }
  CFace* Face(const std::array<GridSide, 4>& sides) {
    std::vector<CEdgeUse*> uses;
    for (auto [edge, reversed] : sides) uses.push_back(CEdgeUse::Load(edge, reversed));
    return CFace::Load(false, CPlane(0, 0, 1, 0), {CLoop::Load(true, true, uses)}, nullptr, nullptr);
  }
};

template <class Maker>
BuiltGrid BuildGrid(int n, Maker&& make) {
  BuiltGrid grid;
  grid.n = n;
  const int side = n + 1;
  grid.vertices.resize(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) grid.vertices[x + y * side] = make.Vertex(CVector3D(x, y, 0));
  // horizontal[x + y * n] runs from (x, y) to (x + 1, y); vertical[x + y * side] from (x, y) to (x, y + 1).
  std::vector<CEdge*> horizontal(static_cast<size_t>(n) * side), vertical(static_cast<size_t>(side) * n);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < n; ++x) horizontal[x + y * n] = make.Edge(grid.At(x, y), grid.At(x + 1, y));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < side; ++x) vertical[x + y * side] = make.Edge(grid.At(x, y), grid.At(x, y + 1));
  grid.faces.reserve(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      grid.faces.push_back(make.Face({GridSide{horizontal[x + y * n], false}, GridSide{vertical[x + 1 + y * side], false},
                                      GridSide{horizontal[x + (y + 1) * n], true}, GridSide{vertical[x + y * side], true}}));
  return grid;
}

// The usual case: the grid through a factory.
inline BuiltGrid MakeGrid(CEntityFactory& factory, int n) { return BuildGrid(n, FactoryGridMaker{factory}); }
