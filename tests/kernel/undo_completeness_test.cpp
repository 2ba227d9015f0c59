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
#include "entities/traversal.h"
#include "model/validity.h"
#include "entities/vertex.h"
#include "model/entity_factory.h"
#include "model/material.h"
#include "model/model.h"
#include "model/undo_manager.h"
#include "operations/merge.h"
#include "operations/surgery.h"
#include "recording_double.h"
#include "operations/erase.h"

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
    for (int i = 0; i < steps; ++i) {
      if (surgery_ && Coin())
        SurgeryStep();
      else
        Step();
      TrackReachable();
    }
    undo->CommitOperation();
    // A repair at commit would change the model outside any operation.
    ASSERT_FALSE(model_.HasError()) << Report();
    ASSERT_EQ(model_.GetLastError()->error, 0) << Report();
  }

  CUndoManager* Undo() { return model_.UndoManager(); }
  // Mixes the topology operators and erasing into the sessions.
  void EnableSurgery() { surgery_ = true; }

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
    switch (Pick(14)) {
      case 0: top_->AddEntity(NewFreeEdge()); break;
      case 1: NewTriangle(); break;
      case 2:
        // (The operators' squares keep their shape: they lie beyond x = 999.)
        if (!edges.empty())
          if (CVertex* v = edges[Pick(edges.size())]->GetStartVertex(); v->Pos().x < 999) v->SetPosition(FreshPoint());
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
      case 12:  // deleted while still listed, unlisted afterwards
        if (!faces.empty() && Coin()) {
          CFace* f = faces[Pick(faces.size())];
          Delete(f);
          top_->RemoveEntity(f);
        } else {
          for (CEdge* e : edges)
            if (!e->GetEdgeUseHead()) {
              CVertex* ends[] = {e->GetStartVertex(), e->GetEndVertex()};
              Delete(e);
              top_->RemoveEntity(e);
              for (CVertex* v : ends)
                if (v->GetID() > 0 && v->GetEdgeCount() == 0) {
                  Delete(v);
                  top_->RemoveVertex(v, Undo());
                }
              break;
            }
        }
        break;
      case 13:  // a hole taken out of its face and deleted
        for (CFace* f : faces)
          if (f->GetNumLoops() > 1) {
            CLoop* hole = f->GetLoop(f->GetNumLoops() - 1);
            f->RemoveLoop(hole);
            Delete(hole);
            break;
          }
        break;
    }
  }

  // Entities the operators make are found from the component after each step.
  void TrackReachable() {
    auto trackUse = [this](CEdgeUse* u) {
      tracked_.insert(u);
      if (u->GetEdge()) tracked_.insert(u->GetEdge());
    };
    for (CEntity* e : top_->Entities().to_vector()) {
      tracked_.insert(e);
      if (e->Type() == kTypeEdge) {
        auto* edge = static_cast<CEdge*>(e);
        for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
          if (v) tracked_.insert(v);
        for (CEdgeUse* u : Ring(edge)) {
          trackUse(u);
          if (u->GetParentLoop()) tracked_.insert(u->GetParentLoop());
        }
      } else if (e->Type() == kTypeFace) {
        auto* face = static_cast<CFace*>(e);
        for (CLoop* loop : LoopsOf(face)) {
          tracked_.insert(loop);
          for (CEdgeUse* u : Cycle(loop)) trackUse(u);
        }
        if (face->GetTextureCoords()) tracked_.insert(face->GetTextureCoords());
      }
    }
    for (CVertex* v : top_->Vertices()) tracked_.insert(v);
  }

  CVertex* NewVertexAt(const CVector3D& p) { return Track(factory_.NewVertex(p)); }

  // A square of side 4 in a region of its own, sometimes with a neighbour
  // across its right edge, coplanar or folded up.
  void NewSquares() {
    const double x = 1000 + 20.0 * regions_++;
    auto square = [&](const std::vector<CVertex*>& v, const std::vector<CEdge*>& given) {
      CLoop* loop = Track(factory_.NewLoop());
      for (size_t i = 0; i < v.size(); ++i) {
        CEdge* e = given[i];
        bool reversed = false;
        if (!e) {
          e = Track(factory_.NewEdge(v[i], v[(i + 1) % v.size()], false));
          top_->AddEntity(e);
        } else {
          reversed = e->GetStartVertex() != v[i];
        }
        loop->AddEdgeUseToTail(Track(factory_.NewEdgeUse(e, reversed)));
      }
      CFace* face = Track(factory_.NewFace());
      face->AddLoop(loop);
      face->UpdatePlane();
      top_->AddEntity(face);
      return loop;
    };
    std::vector<CVertex*> a = {NewVertexAt({x, 0, 0}), NewVertexAt({x + 4, 0, 0}), NewVertexAt({x + 4, 4, 0}),
                               NewVertexAt({x, 4, 0})};
    CLoop* first = square(a, {nullptr, nullptr, nullptr, nullptr});
    if (Coin()) return;
    const double z = Coin() ? 0 : 3;
    std::vector<CVertex*> b = {a[1], NewVertexAt({x + 8, 0, z}), NewVertexAt({x + 8, 4, z}), a[2]};
    CEdge* shared = first->GetEdgeUseHead()->Next()->GetEdge();
    square(b, {nullptr, nullptr, nullptr, shared});
  }

  std::vector<CVertex*> Corners(CLoop* loop) {
    std::vector<CVertex*> all, corners;
    for (const CEdgeUse* u : Cycle(loop)) all.push_back(u->GetStartVertex());
    const size_t n = all.size();
    for (size_t i = 0; i < n; ++i) {
      const CVector3D& prev = all[(i + n - 1) % n]->Pos();
      const CVector3D& next = all[(i + 1) % n]->Pos();
      if (!CEdge::IsPointOnEdge(all[i]->Pos(), prev, next)) corners.push_back(all[i]);
    }
    return corners;
  }

  static CVector3D Toward(const CVector3D& p, const CVector3D& c, double f) { return c + (p - c) * f; }

  static CVector3D Centroid(const std::vector<CVertex*>& vs) {
    CVector3D c;
    for (CVertex* v : vs) c += v->Pos();
    return c * (1.0 / static_cast<double>(vs.size()));
  }

  // Faces of the operator regions (squares and what became of them).
  std::vector<CFace*> RegionFaces() {
    std::vector<CFace*> out;
    for (CFace* f : Live<CFace>(kTypeFace))
      if (f->GetNumLoops() > 0 && f->GetOuterLoop()->GetEdgeUseHead() &&
          f->GetOuterLoop()->GetEdgeUseHead()->GetStartVertex()->Pos().x >= 999)
        out.push_back(f);
    return out;
  }

  void SurgeryStep() {
    const auto faces = RegionFaces();
    CFace* face = faces.empty() ? nullptr : faces[Pick(faces.size())];
    CLoop* outer = face ? face->GetOuterLoop() : nullptr;
    switch (Pick(10)) {
      case 9: {  // random segments on a small lattice, merged
        std::vector<CEntity*> drawn;
        for (int i = 1 + Pick(4); i > 0; --i) {
          auto p = [this] { return CVector3D(3000 + 0.5 * Pick(9), 0.5 * Pick(9), 0); };
          const CVector3D a = p(), b = p();
          if (!a.IsEqul(b)) drawn.push_back(surgery::AddLine(top_, a, b));
        }
        CMergeController(top_, drawn, nullptr).Compute();
        break;
      }
      case 0: NewSquares(); break;
      case 1:  // a vertex in the middle of an edge of a face
        if (outer) {
          CEdge* e = outer->GetEdgeUseHead()->GetEdge();
          surgery::PopulateVertex(top_, (e->GetStartVertex()->Pos() + e->GetEndVertex()->Pos()) * 0.5);
        }
        break;
      case 2:  // a chord between two corners that are not neighbours
        if (outer) {
          const auto corners = Corners(outer);
          if (corners.size() < 4) break;
          const size_t i = Pick(corners.size());
          const size_t j = (i + 2 + Pick(static_cast<int>(corners.size()) - 3)) % corners.size();
          const size_t before = top_->Entities().size();
          CEdge* e = surgery::AddLine(top_, corners[i]->Pos(), corners[j]->Pos());
          if (top_->Entities().size() == before) break;  // the chord was there already
          if (CFace* f = surgery::SplitFace(face, corners[i], e, e, corners[j], outer)) top_->AddEntity(f);
        }
        break;
      case 3: {
        const auto edges = Live<CEdge>(kTypeEdge);
        if (!edges.empty()) EraseElement(edges[Pick(edges.size())], top_);
        break;
      }
      case 4:
        if (face) EraseElement(face, top_);
        break;
      case 5:  // join collinear edges where a vertex is no longer needed
        if (outer) surgery::CheckDelete(outer->GetEdgeUseHead()->GetStartVertex(), top_);
        break;
      case 6:  // a hole: the outline shrunk towards its centre
        if (face && face->GetNumLoops() == 1) {
          const auto corners = Corners(outer);
          const CVector3D c = Centroid(corners);
          std::vector<CVertex*> v;
          for (CVertex* corner : corners) v.push_back(NewVertexAt(Toward(corner->Pos(), c, 0.3)));
          CLoop* loop = Track(factory_.NewLoop());
          for (size_t i = 0; i < v.size(); ++i) {
            CEdge* e = Track(factory_.NewEdge(v[i], v[(i + 1) % v.size()], false));
            top_->AddEntity(e);
            loop->AddEdgeUseToTail(Track(factory_.NewEdgeUse(e, false)));
          }
          surgery::AddHole(face, loop);
        }
        break;
      case 7:  // a bridge from a corner to the hole, joining the two loops
        for (CFace* f : faces)
          if (f->GetNumLoops() == 2) face = f, outer = f->GetOuterLoop();
        if (face && face->GetNumLoops() == 2) {
          const auto corners = Corners(outer);
          CLoop* hole = face->GetLoop(1);
          const auto holeCorners = Corners(hole);
          if (corners.size() != holeCorners.size()) break;
          CVertex* from = corners[Pick(corners.size())];
          const CVector3D target = Toward(from->Pos(), Centroid(corners), 0.3);
          CVertex* to = nullptr;
          for (CVertex* v : holeCorners)
            if (v->Pos().IsEqul(target)) to = v;
          if (!to) break;
          CEdge* e = surgery::AddLine(top_, from->Pos(), to->Pos());
          if (Coin())
            surgery::CombineTwoLoops(face, outer, from, e, e, to, hole);
          else
            surgery::CombineTwoLoops(face, hole, to, e, e, from, outer);
        }
        break;
      case 8:  // a bridge edge taken out again, by erasing it or by splitting its loop
        for (CFace* f : faces)
          for (CEdgeUse* u : std::vector<CEdgeUse*>{f->GetOuterLoop()->GetEdgeUseHead()}) {
            face = f;
            outer = f->GetOuterLoop();
            for (CEdgeUse* x : ToVector(CycleFrom(u)))
              if (x->Partner() != x && x->Partner()->GetParentLoop() == outer) {
                CEdge* bridge = x->GetEdge();
                if (Coin()) {
                  EraseElement(bridge, top_);
                } else {
                  surgery::CombineWithSelf(face, bridge);
                }
                return;
              }
          }
        break;
    }
  }

  bool surgery_ = false;
  int regions_ = 0;
  std::mt19937 rng_;
  CModel model_;
  CEntityFactory factory_;
  CComponent* top_ = nullptr;
  std::vector<CMaterial*> materials_;
  std::set<CEntity*> tracked_;
  int points_ = 0;
};

// The lines of two dumps that differ (the whole dumps are too long to read).
std::string Difference(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string la, lb, out;
  int shown = 0;
  while (shown < 8 && (std::getline(a, la) || std::getline(b, lb))) {
    if (!std::getline(b, lb)) lb = "(none)";
    if (la != lb) {
      out += "- " + la + "\n+ " + lb + "\n";
      ++shown;
    }
    la.clear();
  }
  return out;
}

void RunSessions(unsigned seeds, bool surgery) {
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session s(seed);
    if (surgery) s.EnableSurgery();
    // Some history first, so that undoing starts from a non-empty model.
    for (int i = 0; i < 3; ++i) s.RunOperation(6);
    if (::testing::Test::HasFatalFailure()) return;
    const std::set<CEntity*> before = s.Universe();
    const std::string dumpBefore = s.Dump(before);
    const int operations = 8;
    for (int i = 0; i < operations; ++i) s.RunOperation(8);
    const std::set<CEntity*> after = s.Universe();
    const std::string dumpAfter = s.Dump(after);

    for (int i = 0; i < operations; ++i) s.Undo()->Undo();
    const std::string undone = s.Dump(before);
    EXPECT_TRUE(undone == dumpBefore) << Difference(dumpBefore, undone);
    for (int i = 0; i < operations; ++i) s.Undo()->Redo();
    const std::string redone = s.Dump(after);
    EXPECT_TRUE(redone == dumpAfter) << Difference(dumpAfter, redone);
  }
}

}  // namespace

TEST(UndoCompleteness, UndoAllRestoresTheModelAndRedoAllRestoresTheResult) { RunSessions(12, false); }

TEST(UndoCompleteness, TopologyOperatorsAndErasingUndoAndRedoExactly) { RunSessions(100, true); }
