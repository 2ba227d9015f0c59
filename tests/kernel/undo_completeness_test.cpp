// Random editing sessions against a real model and undo manager: after
// undoing every operation the model must read exactly as before, and after
// redoing them exactly as after. Catches any mutator that writes an entity
// without recording it first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/validity.h"
#include "entities/vertex.h"
#include "model/entity_factory.h"
#include "model/material.h"
#include "model/model.h"
#include "model/undo_manager.h"
#include "recording_double.h"

namespace {

// Every entity made during a session, minus those the kernel destroys.
std::set<CEntity*>* g_tracked = nullptr;
void Untrack(void* address) {
  if (g_tracked) g_tracked->erase(static_cast<CEntity*>(address));
}

class Session {
 public:
  explicit Session(unsigned seed) : rng_(seed), factory_(&model_) {
    g_tracked = &tracked_;
    SetObjectDestroyedHook(&Untrack);
    model_.Activate();
    model_.EnableUndo();
    for (int i = 0; i < 3; ++i) {
      materials_.push_back(CMaterial::Load(L"m", {0.1 * i, 0, 0}, false, 1, nullptr));
      model_.addMaterial(materials_.back());
    }
    top_ = model_.GetTopComponent();
  }

  ~Session() {
    // The model and its history go first (the history still names vertices
    // that no edge reaches any more); vertices left without edges belong to
    // nothing and go last.
    model_.Release();
    for (CEntity* e : std::vector<CEntity*>(tracked_.begin(), tracked_.end()))
      if (tracked_.count(e) && e->Type() == kTypeVertex && static_cast<CVertex*>(e)->GetEdgeCount() == 0)
        e->FastDelete();
    model_.Deactivate();
    SetObjectDestroyedHook(nullptr);
    g_tracked = nullptr;
  }

  // One canonical text of the whole model: every tracked entity with its
  // identifier (sign included) and fields, and the component's lists as
  // sorted identifiers (undoing a removal appends, so list order may differ).
  std::string Dump(const std::set<CEntity*>& universe) const {
    std::map<std::pair<int, int>, std::string> lines;  // by |id|, then sign
    for (CEntity* e : universe) {
      const int id = e->GetID();
      lines[{std::abs(id), id}] = std::to_string(id) + " " + ::Dump(e);
    }
    std::ostringstream out;
    for (const auto& [key, line] : lines) out << line << "\n";
    std::vector<int> entities, vertices;
    for (CEntity* e : top_->Entities().to_vector()) entities.push_back(e->GetID());
    for (CVertex* v : top_->Vertices()) vertices.push_back(v->GetID());
    std::sort(entities.begin(), entities.end());
    std::sort(vertices.begin(), vertices.end());
    out << "entities:";
    for (int id : entities) out << " " << id;
    out << "\nvertices:";
    for (int id : vertices) out << " " << id;
    out << "\nchildren: " << top_->getNumChildren() << "\n";
    return out.str();
  }

  std::set<CEntity*> Universe() const { return tracked_; }

  void RunOperation(int steps) {
    CUndoManager* undo = model_.UndoManager();
    undo->StartOperation("random");
    for (int i = 0; i < steps; ++i) Step();
    undo->CommitOperation();
    // A repair at commit would change the model outside any operation.
    ASSERT_FALSE(model_.HasError()) << Report();
    ASSERT_EQ(model_.GetLastError()->error, 0) << Report();
  }

  CUndoManager* Undo() { return model_.UndoManager(); }

 private:
  std::string Report() const {
    const std::wstring& w = model_.GetLastError()->GetErrorMessage();
    return std::string(w.begin(), w.end());
  }

  void Delete(CEntity* e) {
    e->DeleteByUndoManager();
  }

  template <class T>
  T* Track(T* e) {
    tracked_.insert(e);
    return e;
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Coin() { return Pick(2) == 1; }

  // Points never repeat, so no two vertices coincide.
  CVector3D FreshPoint() {
    ++points_;
    return {double(points_ % 97), double(points_ / 97), double(Pick(5))};
  }

  template <class T>
  std::vector<T*> Live(int type) const {
    std::vector<T*> out;
    for (CEntity* e : top_->Entities().to_vector())
      if (e->Type() == type && e->GetID() > 0) out.push_back(static_cast<T*>(e));
    return out;
  }

  CEdge* NewFreeEdge() {
    CVertex* a = Track(factory_.NewVertex(FreshPoint()));
    CVertex* b = Track(factory_.NewVertex(FreshPoint()));
    return Track(factory_.NewEdge(a, b, false));
  }

  void NewTriangle() {
    CVertex* v[3];
    for (CVertex*& p : v) p = Track(factory_.NewVertex(FreshPoint()));
    CLoop* loop = Track(factory_.NewLoop());
    for (int i = 0; i < 3; ++i) {
      CEdge* e = Track(factory_.NewEdge(v[i], v[(i + 1) % 3], false));
      top_->AddEntity(e);
      loop->AddEdgeUseToTail(Track(factory_.NewEdgeUse(e, false)));
    }
    CFace* face = Track(factory_.NewFace());
    face->AddLoop(loop);
    face->UpdatePlane();
    top_->AddEntity(face);
  }

  void Step() {
    const auto edges = Live<CEdge>(kTypeEdge);
    const auto faces = Live<CFace>(kTypeFace);
    switch (Pick(12)) {
      case 0: top_->AddEntity(NewFreeEdge()); break;
      case 1: NewTriangle(); break;
      case 2:
        if (!edges.empty()) edges[Pick(edges.size())]->GetStartVertex()->SetPosition(FreshPoint());
        break;
      case 3:
        if (!edges.empty()) {
          CEdge* e = edges[Pick(edges.size())];
          e->SetSoft(Coin());
          e->SetSmooth(Coin());
          e->SetHide(Coin());
        }
        break;
      case 4:
        if (!faces.empty()) faces[Pick(faces.size())]->Flip();
        break;
      case 5:
        if (!faces.empty()) faces[Pick(faces.size())]->SetMaterial(Coin() ? materials_[Pick(3)] : nullptr);
        break;
      case 6:  // delete a face; its edges stay, now unused
        if (!faces.empty()) {
          CFace* f = faces[Pick(faces.size())];
          top_->RemoveEntity(f);
          Delete(f);
        }
        break;
      case 7:  // delete an edge that no face uses
        for (CEdge* e : edges)
          if (!e->GetEdgeUseHead()) {
            top_->RemoveEntity(e);
            Delete(e);
            break;
          }
        break;
      case 8:  // membership churn: out and back in
        if (!faces.empty()) {
          CFace* f = faces[Pick(faces.size())];
          top_->RemoveEntity(f);
          top_->AddEntity(f);
        }
        break;
      case 9: {  // made and deleted within the operation
        CEdge* e = NewFreeEdge();
        top_->AddEntity(e);
        e->SetSoft(true);
        top_->RemoveEntity(e);
        CVertex* a = e->GetStartVertex();
        CVertex* b = e->GetEndVertex();
        Delete(e);
        Delete(a);
        Delete(b);
        break;
      }
      case 10:
        if (!faces.empty()) faces[Pick(faces.size())]->SetHide(Coin());
        break;
      case 11:  // reconnect a free edge's end to a fresh vertex
        for (CEdge* e : edges)
          if (!e->GetEdgeUseHead()) {
            CVertex* old = e->GetEndVertex();
            CVertex* fresh = Track(factory_.NewVertex(FreshPoint()));
            top_->RemoveEntity(e);
            e->DisconnectVertex(old);
            e->ConnectEndToVertex(fresh, false);
            top_->AddEntity(e);
            if (old->GetEdgeCount() == 0) Delete(old);
            break;
          }
        break;
    }
  }

  std::mt19937 rng_;
  CModel model_;
  CEntityFactory factory_;
  CComponent* top_ = nullptr;
  std::vector<CMaterial*> materials_;
  std::set<CEntity*> tracked_;
  int points_ = 0;
};

}  // namespace

TEST(UndoCompleteness, UndoAllRestoresTheModelAndRedoAllRestoresTheResult) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session s(seed);
    // Some history first, so that undoing starts from a non-empty model.
    for (int i = 0; i < 3; ++i) s.RunOperation(6);
    const std::set<CEntity*> before = s.Universe();
    const std::string dumpBefore = s.Dump(before);
    const int operations = 8;
    for (int i = 0; i < operations; ++i) s.RunOperation(8);
    const std::set<CEntity*> after = s.Universe();
    const std::string dumpAfter = s.Dump(after);

    for (int i = 0; i < operations; ++i) s.Undo()->Undo();
    EXPECT_EQ(s.Dump(before), dumpBefore);
    for (int i = 0; i < operations; ++i) s.Undo()->Redo();
    EXPECT_EQ(s.Dump(after), dumpAfter);
  }
}
