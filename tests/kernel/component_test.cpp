#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/guide_line.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "model/entity_list.h"
#include "model/model.h"
#include "model/undo_manager.h"
#include "recording_double.h"

// Two lists edited at random over the same entities (so that entities are
// held by both at once, as first occurrences, repeats and after removal and
// re-adding) must each behave like a vector. A growing list exercises
// repeats and holes, a balanced one removal of the last slot and re-adding.
TEST(IndexedList, BehavesLikeAVectorUnderRandomEdits) {
  for (unsigned pushesInSix : {4u, 3u}) {
    std::mt19937 rng(7 + pushesInSix);
    CEntity pool[40];
    IndexedList<CEntity> lists[2];
    std::vector<CEntity*> references[2];
    for (int step = 0; step < 20000; ++step) {
      const int which = rng() % 2;
      IndexedList<CEntity>& list = lists[which];
      std::vector<CEntity*>& reference = references[which];
      CEntity* p = &pool[rng() % (step % 1000 < 500 ? 40 : 4)];
      if (rng() % 6 < pushesInSix) {
        list.push_back(p);
        reference.push_back(p);
      } else {
        auto it = std::find(reference.begin(), reference.end(), p);
        EXPECT_EQ(list.erase_first(p), it != reference.end());
        if (it != reference.end()) reference.erase(it);
      }
      ASSERT_EQ(list.size(), reference.size());
      for (int l = 0; l < 2; ++l)
        ASSERT_EQ(lists[l].contains(p), std::count(references[l].begin(), references[l].end(), p) > 0)
            << "step " << step;
      if (step % 97 == 0) {
        for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(list[i], reference[i]) << "step " << step;
        EXPECT_EQ(list.to_vector(), reference);
      }
    }
  }
}

class ComponentTest : public ::testing::Test {
 protected:
  CEdge* NewEdge(CVertex* a, CVertex* b) { return factory_.NewEdge(a, b, false); }
  CVertex* NewVertex(double x) { return factory_.NewVertex({x, 0, 0}); }
  ~ComponentTest() override { model_.Release(); }

  CModel model_;
  CEntityFactory factory_{&model_};
  CComponent* top_ = model_.GetTopComponent();
};

TEST_F(ComponentTest, VertexListFollowsTheEdges) {
  CVertex* a = NewVertex(0);
  CVertex* b = NewVertex(1);
  CVertex* c = NewVertex(2);
  CEdge* ab = NewEdge(a, b);
  CEdge* bc = NewEdge(b, c);
  top_->AddEntity(ab);
  top_->AddEntity(bc);
  EXPECT_EQ(top_->getNumVertices(), 3);
  EXPECT_EQ(top_->getEntityById(b->GetID()), b);  // a vertex, though not an entity of the list
  EXPECT_EQ(top_->getEntityById(ab->GetID()), ab);
  top_->RemoveEntity(ab);  // b keeps bc
  EXPECT_TRUE(top_->HasVertex(b));
  EXPECT_FALSE(top_->HasVertex(a));
  EXPECT_EQ(top_->getEntityById(ab->GetID()), nullptr);
  top_->AddEntity(ab);
}

TEST_F(ComponentTest, DuplicatesAndFirstOccurrence) {
  CGuideLine* g = factory_.NewGuideLine();
  CGuideLine* h = factory_.NewGuideLine();
  top_->AddEntity(g);
  top_->AddEntity(h);
  top_->AddEntity(g);
  top_->RemoveEntity(g);
  ASSERT_EQ(top_->getNumEntities(), 2);
  EXPECT_EQ(top_->getEntity(0), h);
  EXPECT_EQ(top_->getEntity(1), g);
  EXPECT_EQ(top_->getEntityById(g->GetID()), g);
  // A deleted entity is found only by its negated identifier.
  g->NegativeID();
  EXPECT_EQ(top_->getEntityById(-g->GetID()), nullptr);
  EXPECT_EQ(top_->getEntityById(g->GetID()), g);
  g->NegativeID();
}

// Identifier lookups agree with a search of the entity list, then the vertex
// list, through random edits, with lookups both between single edits and
// after long runs of edits; entities are also listed in a second component.
TEST_F(ComponentTest, LookupByIdMatchesASearchOfTheLists) {
  std::mt19937 rng(11);
  std::vector<CVertex*> vertices;
  for (int i = 0; i < 12; ++i) vertices.push_back(NewVertex(i));
  std::vector<CEntity*> pool(vertices.begin(), vertices.begin() + 3);  // vertices listed as entities too
  for (int i = 0; i < 20; ++i) pool.push_back(NewEdge(vertices[rng() % 12], vertices[rng() % 12]));
  for (int i = 0; i < 5; ++i) pool.push_back(factory_.NewGuideLine());
  CComponentDefinition* other = factory_.NewComponentDefinition();
  auto search = [&](int id) -> CEntity* {
    for (int i = 0; i < top_->getNumEntities(); ++i)
      if (top_->getEntity(i)->GetID() == id) return top_->getEntity(i);
    for (CVertex* v : top_->Vertices())
      if (v->GetID() == id) return v;
    return nullptr;
  };
  for (int step = 0; step < 3000; ++step) {
    CEntity* e = pool[rng() % pool.size()];
    CComponent* c = rng() % 4 ? top_ : other;
    if (rng() % 2)
      c->AddEntity(e);
    else
      c->RemoveEntity(e);
    if (step % 500 < 100 || step % 500 == 499) {
      for (CEntity* probe : pool) ASSERT_EQ(top_->getEntityById(probe->GetID()), search(probe->GetID())) << step;
      for (CVertex* v : vertices) ASSERT_EQ(top_->getEntityById(v->GetID()), search(v->GetID())) << step;
    }
  }
  while (other->getNumEntities()) other->RemoveEntity(other->getEntity(0));
  other->DeleteThis();
  // Release frees what is listed, each entity once, however often it is listed.
  for (CEntity* e : pool) top_->AddEntity(e);
  for (CVertex* v : vertices) top_->AddEntity(v);
}

TEST_F(ComponentTest, AdditionsAreRecordedOnlyForTheComponentsOwnEnabledModel) {
  CComponentDefinition* loose = factory_.NewComponentDefinition();  // never given to a model
  RecordingUndoManager spy;
  ScopedRecording rec(spy);
  loose->AddEntity(factory_.NewGuideLine());
  EXPECT_EQ(spy.Count(RecordingUndoManager::Kind::kAddToComponent), 0);
  model_.UndoManager()->Enable();
  model_.UndoManager()->StartOperation("add");
  top_->AddEntity(factory_.NewGuideLine());
  model_.UndoManager()->CommitOperation();
  model_.UndoManager()->Undo();
  EXPECT_EQ(top_->getNumEntities(), 0);  // recorded in the model's own manager
  model_.addDefinition(loose);
}

TEST_F(ComponentTest, EntityMadeAndDeletedInOneOperationLeavesNoTrace) {
  model_.Activate();
  model_.EnableUndo();
  CUndoManager* undo = model_.UndoManager();
  undo->StartOperation("first");
  CGuideLine* kept = factory_.NewGuideLine();
  top_->AddEntity(kept);
  // Starting the next operation commits this one.
  undo->StartOperation("second");
  CGuideLine* g = factory_.NewGuideLine();
  top_->AddEntity(g);
  g->SetHide(true);
  top_->RemoveEntity(g);
  g->DeleteByUndoManager();
  EXPECT_FALSE(g->HasDeleted());
  undo->CommitOperation();
  EXPECT_EQ(undo->UndoDepth(), 2u);
  undo->Undo();
  EXPECT_EQ(top_->getNumEntities(), 1);
  undo->Undo();
  EXPECT_EQ(top_->getNumEntities(), 0);
  EXPECT_TRUE(kept->HasDeleted());
  undo->Redo();
  undo->Redo();
  EXPECT_EQ(top_->getNumEntities(), 1);
  EXPECT_EQ(top_->getEntity(0), kept);
  model_.Deactivate();
}

// Curves belong to no list: a model's release frees them with their edges,
// except one that a live undo history of another model still names, which
// stays and drops its links to the freed edges.
namespace {

std::vector<const void*> g_destroyedAddresses;
void NoteDestroyed(void* address) { g_destroyedAddresses.push_back(address); }

// A polyline of three edges listed by model's top component, on curve.
void DrawPolyline(CModel& model, CCurve* curve) {
  CEntityFactory factory(&model);
  std::vector<CVertex*> v;
  for (int i = 0; i < 4; ++i) v.push_back(factory.NewVertex({double(i), double(i % 2), 0}));
  std::vector<CEdge*> chain;
  for (int i = 0; i < 3; ++i) chain.push_back(factory.NewEdge(v[i], v[i + 1], false));
  model.GetTopComponent()->BatchAdd(factory);
  for (CEdge* e : chain) e->SetCurve(curve);
  curve->SetFirstEdge(chain.front());
  curve->SetLastEdge(chain.back());
}

}  // namespace

TEST(CurveRelease, CurvesGoWithTheirModelUnlessAnotherHistoryNamesThem) {
  SetObjectDestroyedHook(&NoteDestroyed);
  // A curve made while another model records, before it belongs to any
  // model, is in that model's history as new.
  CModel other;
  other.Activate();
  other.EnableUndo();
  other.UndoManager()->StartOperation("made elsewhere");
  CCurve* held = CEntityFactory(&other).NewCurve();
  ASSERT_TRUE(held->HeldByHistory());

  auto model = std::make_unique<CModel>();
  model->Activate();
  CCurve* mine = CEntityFactory(model.get()).NewCurve();
  DrawPolyline(*model, mine);
  DrawPolyline(*model, held);
  model->TestModelValidity();
  ASSERT_FALSE(model->HasError());

  g_destroyedAddresses.clear();
  model->Release(false);
  auto destroyed = [](const CEntity* e) {
    return std::find(g_destroyedAddresses.begin(), g_destroyedAddresses.end(), e) != g_destroyedAddresses.end();
  };
  EXPECT_TRUE(destroyed(mine));
  ASSERT_FALSE(destroyed(held));
  EXPECT_EQ(held->GetFirstEdge(), nullptr);
  EXPECT_EQ(held->GetLastEdge(), nullptr);
  SetObjectDestroyedHook(nullptr);
  model.reset();
  // The other model's commit has nothing of the released model left to look at.
  other.Activate();
  other.UndoManager()->CommitOperation();
  EXPECT_FALSE(other.HasError());
  other.Release(false);
  other.Deactivate();
}
