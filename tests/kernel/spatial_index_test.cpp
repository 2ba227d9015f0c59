// The spatial index of a component must answer exactly what a walk over the
// component's entity list finds, in the same order, after any edit, undo or
// redo.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "entities/edge.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "model/model.h"
#include "model/undo_manager.h"
#include "model/spatial_index.h"
#include "operations/surgery.h"
#include "operations/erase.h"

namespace {

// Tests strict containment in the box grown by 0.001 on every side. With x spanning 0..1, p.x =
// 1.0005 is inside, but p.x = 1.001 lies on the border and counts as outside.
bool InWidenedBox(const CBoundingBox& box, const CVector3D& p) {
  constexpr double w = 0.001;
  return !(p.x <= box.min_x - w || p.x >= box.max_x + w || p.y <= box.min_y - w || p.y >= box.max_y + w ||
           p.z <= box.min_z - w || p.z >= box.max_z + w);
}

// Only faces and edges can be near a point, so point queries never return guide lines or other
// entities.
bool Near(CEntity* e, const CVector3D& p) {
  if (e->Type() == kTypeFace) return InWidenedBox(static_cast<CFace*>(e)->GetBoundingBox(), p);
  if (e->Type() == kTypeEdge) return InWidenedBox(static_cast<CEdge*>(e)->GetBoundingBox(), p);
  return false;
}

// Reference answer: the component's list, in list order, filtered by Near.
std::vector<CEntity*> ByWalk(CComponent* c, const CVector3D& p) {
  std::vector<CEntity*> out;
  for (CEntity* e : c->Entities().to_vector())
    if (Near(e, p)) out.push_back(e);
  return out;
}

// Filters the index's candidates with the same Near test. Equality with the walk holds only if the
// candidates include every near entity and come in the same relative order as the list.
std::vector<CEntity*> ByIndex(CComponent* c, const CVector3D& p) {
  std::vector<CEntity*> out;
  for (CEntity* e : c->SpatialIndex().Candidates(p))
    if (Near(e, p)) out.push_back(e);
  return out;
}

// A box query: faces and edges whose boxes overlap, and every other drawing
// element (guide lines here), in list order.
bool Kept(CEntity* e, const CBoundingBox& box) {
  if (e->Type() == kTypeFace || e->Type() == kTypeEdge) {
    const CBoundingBox b = e->Type() == kTypeFace ? static_cast<CFace*>(e)->GetBoundingBox()
                                                  : static_cast<CEdge*>(e)->GetBoundingBox();
    // Overlap is inclusive, so boxes that only touch are kept: b.max_x == box.min_x passes.
    return !(b.max_x < box.min_x || b.min_x > box.max_x || b.max_y < box.min_y || b.min_y > box.max_y ||
             b.max_z < box.min_z || b.min_z > box.max_z);
  }
  // Other entities are kept whenever they are drawing elements, whatever their position, so the
  // index must report them too.
  return e->IsDrawingElement();
}

std::vector<CEntity*> BoxByWalk(CComponent* c, const CBoundingBox& box) {
  std::vector<CEntity*> out;
  // Walks Entities().distinct() rather than to_vector(), the sequence the box query is compared
  // against.
  for (CEntity* e : c->Entities().distinct())
    if (Kept(e, box)) out.push_back(e);
  return out;
}

std::vector<CEntity*> BoxByIndex(CComponent* c, const CBoundingBox& box) {
  std::vector<CEntity*> out;
  for (CEntity* e : c->SpatialIndex().Overlapping(box))
    if (Kept(e, box)) out.push_back(e);
  return out;
}

TEST(SpatialIndex, AnswersAsAWalkOfTheListAfterEditsUndoAndRedo) {
  // Six seeds, each with a fresh model that is released and deactivated at the end.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Lattice 0..4 in steps of 0.5 in x and y; one point in three has z = 1.
    auto point = [&] { return CVector3D(pick(9) * 0.5, pick(9) * 0.5, pick(3) == 0 ? 1.0 : 0.0); };
    CModel model;
    model.Activate();
    model.EnableUndo();
    CUndoManager* undo = model.UndoManager();
    CComponent* top = model.GetTopComponent();
    CEntityFactory factory(&model);
    for (int round = 0; round < 60; ++round) {
      undo->StartOperation("edit");
      for (int step = 0; step < 3; ++step) {
        std::vector<CEdge*> edges;
        for (CEntity* e : top->Entities().to_vector())
          if (e->Type() == kTypeEdge && e->GetID() > 0) edges.push_back(static_cast<CEdge*>(e));
        // Seven cases; 0 and 1 both add a line, so lines are added twice as often.
        switch (pick(7)) {
          case 0:
          case 1: surgery::AddLine(top, point(), point()); break;
          case 2:  // a vertex moved far, or a little
            // Scaling by 3 can move a vertex as far as (12, 12, 3), out of every box it had;
            // scaling by 1 keeps it on the lattice.
            if (!edges.empty()) edges[pick(edges.size())]->GetEndVertex()->SetPosition(point() * (pick(2) ? 3 : 1));
            break;
          case 3:
            if (!edges.empty()) EraseElement(edges[pick(edges.size())], top);
            break;
          case 4:
            if (!edges.empty()) {
              CEdge* e = edges[pick(edges.size())];
              // Removal from the list, followed half the time by re-adding within the same
              // operation, so the index sees both a removal and a re-listing.
              top->RemoveEntity(e);
              if (pick(2)) top->AddEntity(e);
            }
            break;
          case 5: {  // guide lines come and go
            // The guide line is reported as new before it is listed, so undo can take it away
            // again.
            auto* g = CGuideLine::Load(point(), CVector3D(1, 0, 0));
            RecordNew(g);
            top->AddEntity(g);
            break;
          }
          case 6:
            // Removes only the first guide line with a positive id, then stops.
            for (CEntity* e : top->Entities().to_vector())
              if (e->Type() == kTypeGuideLine && e->GetID() > 0) {
                top->RemoveEntity(e);
                break;
              }
            break;
        }
      }
      undo->CommitOperation();
      if (pick(4) == 0) undo->Undo();
      if (pick(5) == 0) undo->Redo();
      for (int q = 0; q < 20; ++q) {
        // One query point in four is scaled by 3, reaching up to 12 and often landing beyond all
        // content.
        const CVector3D p = point() * (pick(4) == 0 ? 3 : 1);
        ASSERT_EQ(ByIndex(top, p), ByWalk(top, p)) << "round " << round;
        CBoundingBox box;
        box.Extend(p);
        // The box spans 0 to 2 further in x and y but has no depth in z; with offset (0, 0) it is
        // a single point.
        box.Extend(p + CVector3D(pick(3), pick(3), 0));
        ASSERT_EQ(BoxByIndex(top, box), BoxByWalk(top, box)) << "round " << round;
      }
    }
    model.Release();
    model.Deactivate();
  }
}

}  // namespace
