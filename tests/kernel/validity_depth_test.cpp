// The validity check walks from each edge use to its partner's loop and on
// across the whole connected surface; on a large model that chain is far
// deeper than the machine stack. It must still finish.
#include <gtest/gtest.h>

#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "model/validity.h"
#include "entities/vertex.h"
#include "model/entity_factory.h"
#include "model/model.h"

TEST(ValidityDepth, LargeConnectedGridChecksWithoutExhaustingTheStack) {
  constexpr int n = 200;  // 40 000 faces sharing their edges
  CModel model;
  CEntityFactory f(&model);
  std::vector<CVertex*> v((n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v[j * (n + 1) + i] = f.NewVertex({double(i), double(j), 0});
  auto at = [&](int i, int j) { return v[j * (n + 1) + i]; };
  std::vector<CEdge*> horizontal(n * (n + 1)), vertical(n * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i < n; ++i) horizontal[j * n + i] = f.NewEdge(at(i, j), at(i + 1, j), false);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < n; ++j) vertical[i * n + j] = f.NewEdge(at(i, j), at(i, j + 1), false);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      CLoop* loop = f.NewLoop();
      loop->AddEdgeUseToTail(f.NewEdgeUse(horizontal[j * n + i], false));
      loop->AddEdgeUseToTail(f.NewEdgeUse(vertical[(i + 1) * n + j], false));
      loop->AddEdgeUseToTail(f.NewEdgeUse(horizontal[(j + 1) * n + i], true));
      loop->AddEdgeUseToTail(f.NewEdgeUse(vertical[i * n + j], true));
      CFace* face = f.NewFace();
      face->AddLoop(loop);
      face->UpdatePlane();
    }
  }
  model.GetTopComponent()->BatchAdd(f);
  ValidityMessage message;
  EXPECT_EQ(CheckValidity(model.GetTopComponent(), 1, &message), kValid);
  EXPECT_TRUE(message.GetErrorMessage().empty());
  model.Release();
}
