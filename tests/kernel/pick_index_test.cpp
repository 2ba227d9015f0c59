// Picking through the per-component indexes must give what walking every
// list gives (hits, their order, depths, paths, the face plane, selections),
// after any edit, undo or redo, in the active component and inside instances.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "entities/edge.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/vertex.h"
#include "interaction/input_point_finder.h"
#include "interaction/pick_helper.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "model/model.h"
#include "model/undo_manager.h"
#include "operations/merge.h"
#include "operations/surgery.h"
#include "operations/erase.h"

namespace {

// A camera looking at the model from above and a little aside, with a
// perspective or a parallel projection.
class TestView : public IView {
 public:
  // Keeps the component the view reports as active and whether rays spread from the eye or run
  // parallel to the forward axis.
  TestView(CComponent* active, bool perspective) : active_(active), perspective_(perspective) {}

  // Maps a pixel to a point beside the eye at 0.01 units per pixel, measured from the centre (400,
  // 300) of the 800 x 600 view; y grows downward, hence 300 - y. A parallel ray starts at that
  // point and runs along forward; a perspective ray starts at the eye and passes through the point
  // 4 units further ahead. For example, pixel (400, 300) gives at = eye_, so either ray leaves the
  // eye along forward.
  CStraightLine ComputeCameraRay(int x, int y) override {
    const CVector3D at = eye_ + side() * ((x - 400) * 0.01) + up_ * ((300 - y) * 0.01);
    if (!perspective_) return {at, forward_};
    return {eye_, (at + forward_ * 4 - eye_).Normalized()};
  }
  // In a parallel view the visible height is 600 pixels times 0.01 units, which is 6. In a
  // perspective view the height grows by 1.5 for each unit of depth.
  double ComputeHightAtRayDepth(double depth) override { return perspective_ ? depth * 1.5 : 6; }
  int GetViewWidth() override { return 800; }
  int GetViewHeight() override { return 600; }
  CVector3D GetCameraForward() override { return forward_; }
  CVector3D GetCameraUp() override { return up_; }
  CComponent* GetActivateComponent() override { return active_; }

 private:
  // Right-hand vector of the camera, forward x up, normalized because forward and up are not
  // exactly perpendicular.
  CVector3D side() const { return forward_.Cross(up_).Normalized(); }
  CComponent* active_;
  bool perspective_;
  CVector3D eye_{2, 1, 20};
  CVector3D forward_ = CVector3D(0.05, 0.1, -1).Normalized();
  CVector3D up_ = CVector3D(0, 1, 0.1).Normalized();
};

// Comparable copy of a picked item: the raw pointers of its instance path, its depth and its
// instance flag. The defaulted == compares these fields in order, with exact equality on znear.
struct ItemView {
  std::vector<CEntity*> path;
  double znear;
  bool isInst;
  bool operator==(const ItemView&) const = default;
};

// Keeps the order of the items, so equal results mean the same hits in the same order.
std::vector<ItemView> Items(const std::vector<std::shared_ptr<PickedItem>>& items) {
  std::vector<ItemView> out;
  for (const auto& item : items) {
    ItemView v{{}, item->znear, item->is_inst};
    for (const EntityRef& r : item->inst_path) v.path.push_back(r.get());
    out.push_back(v);
  }
  return out;
}

std::vector<CEntity*> Entities(const std::vector<EntityRef>& refs) {
  std::vector<CEntity*> out;
  for (const EntityRef& r : refs) out.push_back(r.get());
  return out;
}

// One seeded random session over its own model. Both projections run against the same model, so
// the edits made under the parallel view carry over into the perspective run, and the counters sum
// over both.
class PickIndexSession {
 public:
  // The model is activated and undo is enabled before the undo manager and top component are
  // fetched.
  explicit PickIndexSession(unsigned seed) : rng_(seed) {
    model_.Activate();
    model_.EnableUndo();
    undo_ = model_.UndoManager();
    top_ = model_.GetTopComponent();
  }
  // Release comes before Deactivate, the reverse of the set-up order.
  ~PickIndexSession() {
    model_.Release();
    model_.Deactivate();
  }

  // Uniform over 0..n-1; n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Lattice point with x from x0 to x0 + 4 and y from 0 to 4 in steps of 0.5. One point in four
  // gets z = 1, so faces are not all flat.
  CVector3D Point(double x0) { return CVector3D(x0 + 0.5 * Pick(9), 0.5 * Pick(9), Pick(4) == 0 ? 1.0 : 0.0); }

  // Segments on a small lattice, merged into faces where they close.
  void Draw(CComponent* c, double x0) {
    // Makes 1 to 4 segments and skips any with coincident ends. Only the segments just drawn are
    // handed to the merge.
    std::vector<CEntity*> drawn;
    for (int i = 1 + Pick(4); i > 0; --i) {
      const CVector3D a = Point(x0), b = Point(x0);
      if (!a.IsEqul(b)) drawn.push_back(surgery::AddLine(c, a, b));
    }
    CMergeController(c, drawn, nullptr).Compute();
  }

  void Edit() {
    // Only entities with positive ids are candidates, so entities with a negated id are never
    // edited again.
    std::vector<CEntity*> listed = top_->Entities().to_vector();
    std::erase_if(listed, [](CEntity* e) { return e->GetID() <= 0; });
    CEntity* e = listed.empty() ? nullptr : listed[Pick(static_cast<int>(listed.size()))];
    // Cases 0 and 1 both draw, so drawing has two chances in eight.
    switch (Pick(8)) {
      case 0:
      case 1: Draw(top_, 0); break;
      case 2:
        // Scaling by 1.5 can push a vertex off the lattice: Point(0) = (4, 4, 1) becomes (6, 6,
        // 1.5).
        if (e && e->Type() == kTypeEdge) static_cast<CEdge*>(e)->GetEndVertex()->SetPosition(Point(0) * 1.5);
        break;
      case 3:
        if (e && e->IsDrawingElement()) static_cast<CDrawingElement*>(e)->SetHide(Pick(2) == 0);
        break;
      case 4:
        if (e && e->Type() == kTypeEdge) EraseElement(static_cast<CEdge*>(e), top_);
        break;
      case 5: {  // an instance of the definition, moved
        CEntityFactory factory(&model_);
        CComponentInstance* inst = factory.NewComponentInstance();
        inst->SetDefinition(definition_);
        CMatrix m;
        // Offset of 0 to 3.5 in x and y and 0 or 1 in z, so instances overlap the top component's
        // own geometry.
        m.Translate(0.5 * Pick(8), 0.5 * Pick(8), Pick(2));
        inst->SetTransform(m);
        top_->AddEntity(inst);
        break;
      }
      case 6: {
        CEntityFactory factory(&model_);
        CGuideLine* guide = factory.NewGuideLine();
        guide->orig = Point(0);
        guide->dir = CVector3D(Pick(3), 1, 0).Normalized();
        top_->AddEntity(guide);
        break;
      }
      case 7:  // the definition grows; its cached box follows only when asked
        Draw(definition_, 0);
        if (Pick(2)) definition_->ComputeBoundingBox();
        break;
    }
  }

  // The definition is built and committed in its own operation before any edit round, so an undo
  // in a round never removes it.
  void Run() {
    undo_->StartOperation("definition");
    CEntityFactory factory(&model_);
    definition_ = factory.NewComponentDefinition();
    model_.addDefinition(definition_);
    for (int i = 0; i < 4; ++i) Draw(definition_, 0);
    undo_->CommitOperation();
    for (bool perspective : {false, true}) {
      TestView view(top_, perspective);
      // Both helpers share the view; only the second walks every list instead of using the index.
      CPickHelper indexed(&view), walked(&view);
      walked.SetUseIndex(false);
      CInputPointFinder finderIndexed(&view), finderWalked(&view);
      // The finder picks through its own helper, so that helper needs the index turned off
      // separately.
      finderWalked.pick_helper().SetUseIndex(false);
      for (int round = 0; round < 40; ++round) {
        undo_->StartOperation("edit");
        for (int step = 0; step < 3; ++step) Edit();
        undo_->CommitOperation();
        // Undo happens one time in four and redo one time in five, independently, so a redo can
        // also follow a commit with nothing undone.
        if (Pick(4) == 0) undo_->Undo();
        if (Pick(5) == 0) undo_->Redo();
        for (int q = 0; q < 15; ++q) {
          // A random pixel and a pick box 1 to 40 pixels wide; the trace names them when an
          // assertion fails.
          const int x = Pick(800), y = Pick(600), size = 1 + Pick(40);
          SCOPED_TRACE(testing::Message() << "round " << round << " at " << x << "," << y << " size " << size);
          const bool hit = indexed.SinglePick(x, y, size, nullptr);
          ASSERT_EQ(hit, walked.SinglePick(x, y, size, nullptr));
          hits_ += hit;
          // A best pick whose instance path has more than one entry lies inside an instance.
          instanceHits_ += hit && indexed.BestPick()->inst_path.size() > 1;
          ASSERT_EQ(Items(indexed.GetHits()), Items(walked.GetHits()));
          ASSERT_EQ(Items(indexed.GetPicked()), Items(walked.GetPicked()));
          ASSERT_EQ(indexed.HasFacePlane(), walked.HasFacePlane());
          // A selection rectangle 1 to 200 pixels a side, at the same corner, in mode 1 or 2.
          const int w = 1 + Pick(200), h = 1 + Pick(200), mode = 1 + Pick(2);
          ASSERT_EQ(indexed.MultiSelect(x, y, w, h, mode), walked.MultiSelect(x, y, w, h, mode));
          ASSERT_EQ(Entities(indexed.GetSelected()), Entities(walked.GetSelected()));
          selections_ += !indexed.GetSelected().empty();
          // Inference is compared by snap type, the entity snapped to, and the position within
          // IsEqul's tolerance.
          finderIndexed.Inference(x, y, nullptr, std::nullopt);
          finderWalked.Inference(x, y, nullptr, std::nullopt);
          ASSERT_EQ(finderIndexed.snap_type(), finderWalked.snap_type());
          ASSERT_EQ(finderIndexed.snap_to().get(), finderWalked.snap_to().get());
          ASSERT_TRUE(finderIndexed.Position().IsEqul(finderWalked.Position()));
        }
      }
    }
    // The session must have found something to compare.
    EXPECT_GT(hits_, 50);
    // These thresholds only guard against a session that compares empty results; they do not check
    // correctness.
    EXPECT_GT(instanceHits_, 5);
    EXPECT_GT(selections_, 50);
  }

 private:
  std::mt19937 rng_;
  CModel model_;
  CUndoManager* undo_;
  CComponent* top_;
  // Stays null until Run builds the definition; cases 5 and 7 of Edit rely on it.
  CComponentDefinition* definition_ = nullptr;
  int hits_ = 0, instanceHits_ = 0, selections_ = 0;
};

// Each seed gets a fresh session and model, and the trace names the seed on failure.
TEST(PickIndex, PicksAsAWalkOfEveryListAfterEditsUndoAndRedo) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PickIndexSession(seed).Run();
  }
}

}  // namespace
