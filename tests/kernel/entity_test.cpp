/*
 * Checks the base behaviour that every entity kind shares. It covers identifier numbering and the
 * sign flip that marks deletion, the class table each kind reports, and the padded bounding box.
 * It also checks how the hide flag, Record, AddToUndoManager and material deletion meet the
 * recording undo manager double. Entities are built on their own and released through Owned, which
 * calls FastDelete when the test ends. Recording checks go through ExpectRecordedBeforeWrite,
 * which hands back the manager whose events are then read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "model/material.h"
#include "recording_double.h"

namespace {

// Owns test entities that are not part of any structure.
template <class T>
struct Owned {
  // The entity this wrapper frees; FastDelete runs once in the destructor, so two Owned must never
  // hold the same entity, nor one that something else frees.
  T* p;
  explicit Owned(T* e) : p(e) {}
  ~Owned() { p->FastDelete(); }
  T* operator->() const { return p; }
};

}  // namespace

// Two entities made one after the other get consecutive identifiers, and NegativeID flips the
// sign, with HasDeleted following the sign. If a is 5 and b is 6, a reads -5 after the first flip
// and 5 after the second.
TEST(Entity, IdentifiersAreConsecutiveAndNegatable) {
  Owned<CEntity> a(new CGuideLine());
  Owned<CEntity> b(CMaterial::Load(L"m", {}, false, 1, nullptr));
  EXPECT_EQ(b->GetID(), a->GetID() + 1);
  a->NegativeID();
  EXPECT_TRUE(a->HasDeleted());
  EXPECT_EQ(a->GetID(), -(b->GetID() - 1));
  a->NegativeID();
  EXPECT_FALSE(a->HasDeleted());
  EXPECT_EQ(a->GetID(), b->GetID() - 1);
}

// Each row gives the Type number, the class name, the drawing-element flag and one type that
// IsDerived must accept. Guide lines, materials, textures, bitmaps, texture coordinates and plain
// drawing elements all report the base class name.
TEST(Entity, ClassTable) {
  // FastDelete of the edge takes its two vertices, left without edges, along.
  Owned<CEdge> edge(CEdge::Load(false, CVertex::Load({0, 0, 0}), CVertex::Load({1, 0, 0}), false, false));
  // The start vertex is held as a raw pointer, not wrapped in Owned, because the edge's FastDelete
  // already frees it and a second wrapper would free it twice.
  CVertex* v = edge->GetStartVertex();
  Owned<CLoop> loop(new CLoop());
  Owned<CFace> face(new CFace());
  Owned<CCurve> curve(new CCurve());
  Owned<CGuideLine> guide(new CGuideLine());
  Owned<CMaterial> material(CMaterial::Load(L"m", {}, false, 1, nullptr));
  Owned<CTexture> texture(CTexture::Load(L"t", 1, 1, nullptr));
  Owned<CDib> dib(CDib::Load({}));
  Owned<CFaceTextureCoords> coords(CFaceTextureCoords::Load({}));
  Owned<CDrawingElement> element(new CDrawingElement());

  struct Row {
    const CEntity* e;
    int type;
    const char* name;
    bool drawing;
    int derivedFrom;  // a type number IsDerived answers true for, besides 0
  } rows[] = {
      {v, 39, "CVertex", false, 0},       {edge.p, 16, "CEdge", true, 15},
      {loop.p, 24, "CLoop", false, 0},    {face.p, 18, "CFace", true, 15},
      {curve.p, 9, "CCurve", false, 0},   {guide.p, 7, "CEntity", true, 15},
      {material.p, 25, "CEntity", false, 0}, {texture.p, 37, "CEntity", false, 0},
      {dib.p, 0, "CEntity", false, 0},    {coords.p, 0, "CEntity", false, 0},
      {element.p, 15, "CEntity", true, 15},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.e->Type(), r.type);
    EXPECT_STREQ(r.e->GetClassName(), r.name);
    EXPECT_EQ(r.e->IsDrawingElement(), r.drawing);
    EXPECT_TRUE(r.e->IsDerived(0));
    EXPECT_TRUE(r.e->IsDerived(r.derivedFrom));
    EXPECT_EQ(r.e->IsDerived(r.type), r.type == 0 || r.type == 15);  // own type only for the base rows
    // Per this table, TestDerivedClass against the base class holds only for base-class entities,
    // and against the edge class only for edges and base-class entities.
    EXPECT_TRUE(r.e->TestDerivedClass(&kEntityClass) == (r.e->GetClass() == &kEntityClass));
    EXPECT_TRUE(r.e->TestDerivedClass(&kEdgeClass) == (r.e->GetClass() == &kEdgeClass || r.e->GetClass() == &kEntityClass));
  }
}

// The guide line has an empty box, and its minimum stays HUGE_COORD. The edge from (0,0,0) to
// (1,0,0) grows by 0.001 on every side, so x runs from -0.001 to 1.001, and its zero-width y and z
// become ±0.001.
TEST(Entity, BoundingBoxEpsGrowsOnlyNonEmptyAxes) {
  Owned<CGuideLine> guide(new CGuideLine());
  EXPECT_EQ(guide->GetBoundingBoxEPS().min_x, HUGE_COORD);
  Owned<CEdge> edge(CEdge::Load(false, CVertex::Load({0, 0, 0}), CVertex::Load({1, 0, 0}), false, false));
  const CBoundingBox b = edge->GetBoundingBoxEPS();
  EXPECT_DOUBLE_EQ(b.min_x, -0.001);
  EXPECT_DOUBLE_EQ(b.max_x, 1.001);
  EXPECT_DOUBLE_EQ(b.min_y, -0.001);
  EXPECT_DOUBLE_EQ(b.max_z, 0.001);
}

// SetHide must report the guide line to the undo manager as a change before it writes the flag,
// and ExpectRecordedBeforeWrite checks that order.
TEST(Entity, SetHideIsRecordedBeforeTheFlagChanges) {
  Owned<CGuideLine> guide(new CGuideLine());
  auto manager = ExpectRecordedBeforeWrite({guide.p}, [&] { guide->SetHide(true); });
  EXPECT_TRUE(guide->IsHide());
  EXPECT_TRUE(manager->Reported(RecordingUndoManager::Kind::kChange, guide.p));

  // The drawing element's snapshot carries the flags, and exchanging restores them.
  std::unique_ptr<CEntity, void (*)(CEntity*)> snapshot(guide->MakeCopy(), [](CEntity* e) { e->DeleteThis(); });
  // A snapshot from MakeCopy has identifier 0 and the plain drawing-element type rather than the
  // guide line's. Its deleter calls DeleteThis.
  EXPECT_EQ(snapshot->GetID(), 0);
  EXPECT_EQ(snapshot->Type(), kTypeDrawingElement);
  guide->SetHide(false);
  // The snapshot was taken while the flag was true, so after clearing the flag, exchanging with
  // the snapshot brings true back.
  guide->ExchangeData(snapshot.get());
  EXPECT_TRUE(guide->IsHide());
}

// With recording off, Record and AddToUndoManager report nothing, and AddToUndoManager still
// returns the entity. Once recording is on, Record yields a change and AddToUndoManager a
// new-entity event, both checked after ScopedRecording ends.
TEST(Entity, RecordAndAddToUndoManagerFollowTheRecordingFlag) {
  Owned<CGuideLine> guide(new CGuideLine());
  RecordingUndoManager manager;
  {
    ScopedRecording rec(manager);
    Active().recording = false;
    guide->Record(true);
    EXPECT_EQ(guide->AddToUndoManager(), guide.p);
    EXPECT_TRUE(manager.events.empty());
    Active().recording = true;
    guide->Record(false);
    guide->AddToUndoManager();
  }
  EXPECT_TRUE(manager.Reported(RecordingUndoManager::Kind::kChange, guide.p));
  EXPECT_TRUE(manager.Reported(RecordingUndoManager::Kind::kNew, guide.p));
}

TEST(Material, DeletionCascadesToTextureAndBitmap) {
  // Recording on: all three are handed to the undo manager, texture first.
  CDib* dib = CDib::Load({1, 2, 3});
  CTexture* texture = CTexture::Load(L"t", 2, 3, dib);
  CMaterial* material = CMaterial::Load(L"m", {1, 0, 0}, false, 0.5, texture);
  auto manager = ExpectRecordedBeforeWrite({material, texture, dib}, [&] { material->DeleteByUndoManager(); });
  // The bitmap is handed over first, then the texture, then the material, so each owner follows
  // what it owns.
  ASSERT_EQ(manager->handedOver.size(), 3u);
  EXPECT_EQ(manager->handedOver[0], dib);
  EXPECT_EQ(manager->handedOver[1], texture);
  EXPECT_EQ(manager->handedOver[2], material);
  EXPECT_TRUE(material->HasDeleted());

  // Recording off: destroyed at once (the sanitizer build checks for leaks and double frees).
  CMaterial* plain = CMaterial::Load(L"p", {}, true, 1, CTexture::Load(L"t", 1, 1, CDib::Load({9})));
  // With recording off, both DeleteByUndoManager and FastDelete free the material together with
  // its texture and bitmap, so nothing here is released by hand.
  plain->DeleteByUndoManager();
  CMaterial* fast = CMaterial::Load(L"f", {}, true, 1, CTexture::Load(L"t", 1, 1, nullptr));
  fast->FastDelete();
}
