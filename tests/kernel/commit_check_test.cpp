// The check at commit may look only at what changed since the last one, but
// what it leaves behind must be exactly what checking the whole top component
// leaves: the report's text, error and HasError, the result recorded for
// every entity, the repairs, and so the model itself.
//
// Random editing sessions against an active model with undo: faces built
// along edges of the model, polylines drawn on curves (and cut by a line from
// an inner vertex), meshes imported as connected patches of
// triangles (some with a side shorter than the tolerance or a face without
// area inside), vertices moved (onto or within the tolerance of a
// neighbour's position, to NaN), and topology damaged through the raw calls
// a script can reach (curves included), with the guards the script binding puts in front of
// them (binding/guards.h): inside operations and outside any, recorded or
// not, then committed, aborted, undone and redone. Each session runs twice,
// in two children forked from the same process state (identifiers are
// process-wide and never reused, so both hand out the same ones): once with
// the default check at commit and once with CModel::CheckWholeAtCommit.
// Each child logs the outcome of every step; the two logs must agree line
// for line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "model/validity.h"
#include "entities/vertex.h"
#include "model/check_tracker.h"
#include "model/entity_factory.h"
#include "model/model.h"
#include "model/references.h"
#include "model/undo_manager.h"
#include "recording_double.h"

namespace {

constexpr unsigned kSeeds = 40;
constexpr int kSteps = 60;

// Every entity a session makes, in creation order, each with a birth mark
// (see Session::Born). A slot empties when the kernel destroys its entity (a
// later entity may take over the address).
class Registry {
 public:
  Registry() {
    current_ = this;
    SetObjectDestroyedHook(&Destroyed);
  }

  template <class T>
  T* Add(T* e, uint64_t birth) {
    slots_[e] = all_.size();
    all_.push_back(e);
    births_.push_back(birth);
    return e;
  }
  // Null where the entity has been destroyed.
  const std::vector<CEntity*>& All() const { return all_; }
  bool Alive(const CEntity* e) const { return slots_.count(e) != 0; }
  // Null when the entity is not (or no longer) registered.
  const uint64_t* Birth(const CEntity* e) const {
    auto it = slots_.find(e);
    return it == slots_.end() ? nullptr : &births_[it->second];
  }

 private:
  static void Destroyed(void* address) {
    auto it = current_->slots_.find(static_cast<const CEntity*>(address));
    if (it == current_->slots_.end()) return;
    current_->all_[it->second] = nullptr;
    current_->slots_.erase(it);
  }

  static inline Registry* current_ = nullptr;
  std::vector<CEntity*> all_;
  std::vector<uint64_t> births_;
  std::unordered_map<const CEntity*, size_t> slots_;
};

// Report text as one line of UTF-8. A deleted entity is named by its address,
// which differs between the children once their allocations differ (the
// incremental check keeps bookkeeping of its own); the identifier printed
// next to it names it as well.
std::string ReportLine(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '0' && i + 1 < text.size() && text[i + 1] == 'x' && (i == 0 || text[i - 1] == ' ')) {
      out += "0x#";
      for (i += 2; i < text.size() && std::iswxdigit(text[i]);) ++i;
      --i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Id(const CEntity* e) { return e ? std::to_string(e->GetID()) : "null"; }

class Session {
 public:
  Session(unsigned seed, bool whole, int out) : rng_(seed), out_(out) {
    model_.Activate();
    model_.EnableUndo();
    model_.CheckWholeAtCommit(whole);
    top_ = model_.GetTopComponent();
  }

  void Run(int steps) {
    for (int n = 0; n < steps; ++n) {
      Step(n);
      Flush();
    }
    log_ += "summary " + std::to_string(commits_) + " " + std::to_string(nonEmpty_) + " " +
            std::to_string(errors_) + "\n";
    Flush();
  }

 private:
  int Pick(size_t n) { return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(rng_); }
  bool Coin() { return Pick(2) == 1; }
  template <class T>
  T* Any(const std::vector<T*>& v) {
    return v.empty() ? nullptr : v[Pick(v.size())];
  }
  void Note(const char* what) { (actions_ += " ") += what; }

  // Undo snapshots. RawDestructionRefusal looks at what links to an entity
  // now, not at the snapshots the undo history keeps: destroying an entity
  // that a snapshot names leaves the snapshot pointing at freed memory, which
  // undo or redo would link back into the model, and which a later entity
  // may come to occupy (the history then keeps or frees entities depending
  // on where the allocator put them). So the sessions destroy outside the
  // history only what no snapshot can name: entities made since the last
  // moment a snapshot could be taken (recording in an open operation) or a
  // snapshot's contents replaced (undo, redo). epoch_ counts those moments.
  bool Recorded() const { return model_.UndoManager()->HasOpenOperation() && RecordingOn(); }
  uint64_t Born() const { return Recorded() ? kNamed : epoch_; }
  template <class T>
  T* Made(T* e) {
    return made_.Add(e, Born());
  }
  // e and what destroying it may free with it (a superset).
  bool UnnamedByHistory(CEntity* e) const {
    std::vector<CEntity*> freed{e};
    auto uses = [&freed](CLoop* loop) {
      for (CEdgeUse* u : Cycle(loop)) freed.push_back(u);
    };
    if (e->Type() == kTypeFace) {
      auto* face = static_cast<CFace*>(e);
      for (int i = 0; i < face->GetNumLoops(); ++i) {
        freed.push_back(face->GetLoop(i));
        uses(face->GetLoop(i));
      }
    } else if (e->Type() == kTypeLoop) {
      uses(static_cast<CLoop*>(e));
    } else if (e->Type() == kTypeEdge) {
      auto* edge = static_cast<CEdge*>(e);
      for (CEntity* x : {static_cast<CEntity*>(edge->GetStartVertex()), static_cast<CEntity*>(edge->GetEndVertex()),
                         static_cast<CEntity*>(edge->GetEdgeUseHead())})
        if (x) freed.push_back(x);
    }
    for (const CEntity* x : freed) {
      const uint64_t* birth = made_.Birth(x);
      if (!birth || *birth != epoch_) return false;
    }
    return true;
  }

  void Start(const char* name) {
    model_.UndoManager()->StartOperation(name);
    if (RecordingOn()) ++epoch_;
  }
  void Undo() {
    ++epoch_;
    Note("undo");
    model_.UndoManager()->Undo();
  }
  void Redo() {
    ++epoch_;
    Note("redo");
    model_.UndoManager()->Redo();
  }

  void SetRecording(bool on) {
    if (on && !RecordingOn() && model_.UndoManager()->HasOpenOperation()) ++epoch_;
    if (on)
      model_.EnableUndo();
    else
      model_.DisableUndo();
  }

  // One step: its actions, then its outcome in the log.
  void Step(int n) {
    actions_.clear();
    RestoreNegated();
    CUndoManager* undo = model_.UndoManager();
    bool committed = false;  // the step ends with a check at commit
    const int kind = Pick(100);
    if (clear_) {
      // A host giving up on a model that reports defects commit after commit
      // (a repair that one face undoes for another, a corrupt entity that
      // stops the component's scan): the component lets go of everything.
      Note("clear");
      Start("clear");
      while (top_->getNumEntities() > 0) top_->RemoveEntity(top_->getEntity(0));
      clear_ = false;
      Commit();
      committed = true;
    } else if (!heal_.empty()) {
      // A host answering the last report: what it found broken leaves the component.
      Note("heal");
      Start("heal");
      for (CEntity* e : heal_) top_->RemoveEntity(e);
      heal_.clear();
      Commit();
      committed = true;
    } else if (kind < 50) {
      SetRecording(Pick(6) != 0);
      Note(RecordingOn() ? "op" : "op(unrecorded)");
      Start("edit");
      for (int i = 1 + Pick(3); i > 0; --i) {
        // Now and then one edit inside the operation has recording flipped.
        const bool flip = Pick(8) == 0;
        if (flip) SetRecording(!RecordingOn());
        Edit();
        if (flip) SetRecording(!RecordingOn());
      }
      switch (Pick(20)) {
        case 0:
          Note("abort");
          undo->AbortOperation();
          break;
        case 1: Undo(); break;  // commits (and checks) the open operation first
        case 2: Redo(); break;  // likewise
        default:
          Commit();
          committed = true;
      }
    } else if (kind < 75) {
      SetRecording(Pick(3) != 0);
      Note(RecordingOn() ? "outside" : "outside(unrecorded)");
      for (int i = 1 + Pick(3); i > 0; --i) Edit();
      if (Coin()) {
        Note("bare");  // CommitOperation without an open operation still checks
      } else {
        Note("then-op");
        Start("after");
        if (Coin()) Edit();
      }
      Commit();
      committed = true;
    } else if (kind < 87) {
      for (int i = 1 + Pick(2); i > 0; --i) Undo();
    } else if (kind < 95) {
      Redo();
    } else {
      Note("empty-op");
      Start("empty");
      Commit();
      committed = true;
    }
    negateAtCommit_ = false;
    const bool clean = Log(n, committed);
    if (!committed) return;
    dirty_ = clean ? 0 : dirty_ + 1;
    if (dirty_ >= 3) {
      clear_ = true;
    } else if (model_.HasError() && Pick(4) != 0) {
      for (CEntity* e : top_->Entities().distinct())
        if (model_.GetLastError()->FindEntityResult(e) >= kBroken) heal_.push_back(e);
    }
  }

  // Commits, negating a listed edge's identifier first when an edit asked
  // for it. A negated identifier marks an entity deleted, which the undo
  // history reads as its own doing: the edge gets its identifier back at the
  // start of the next step, before anything replays or discards history.
  void Commit() {
    if (negateAtCommit_) {
      if (CEdge* e = Any(Listed<CEdge>(kTypeEdge))) {
        Note("negate-edge");
        e->NegativeID();
        negated_.push_back(e);
      }
    }
    Note("commit");
    model_.UndoManager()->CommitOperation();
  }

  // --- Edits ---------------------------------------------------------------

  void Edit() {
    bool done = false;
    switch (Pick(40)) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: done = BuildFace(); break;
      case 10: case 11: case 12: done = MoveVertex(); break;
      case 13: done = Restyle(); break;
      case 14: done = DeleteFace(); break;
      case 15: done = DeleteFreeEdge(); break;
      case 16: done = BreakVertexList(); break;
      case 17: done = RelinkUse(); break;
      case 18: done = BreakLoop(); break;
      case 19: done = SetWrongParentComponent(); break;
      case 20: done = NegateEdge(); break;
      case 21: done = Unlist(); break;
      case 22: done = Relist(); break;
      case 23: done = FastDeleteSomething(); break;
      case 24: done = DeleteByUndoManagerRaw(); break;
      case 25: done = RestoreOuterLoop(); break;
      case 26: case 27: done = DrawPolyline(); break;
      case 28: done = BreakCurve(); break;
      case 29: done = LineFromCurve(); break;
      case 30: done = DeleteCurveEdge(); break;
      case 31: case 32: done = BuildPatch(); break;
      default: done = BuildFace();
    }
    if (!done) BuildFace();
  }

  // Live (not deleted) entities of a type, in creation order.
  template <class T>
  std::vector<T*> Live(int type) const {
    std::vector<T*> out;
    for (CEntity* e : made_.All())
      if (e && e->Type() == type && e->GetID() > 0) out.push_back(static_cast<T*>(e));
    return out;
  }

  // Live entities the top component lists, of a type, in list order.
  template <class T>
  std::vector<T*> Listed(int type) const {
    std::vector<T*> out;
    for (CEntity* e : top_->Entities().to_vector())
      if (e->Type() == type && e->GetID() > 0) out.push_back(static_cast<T*>(e));
    return out;
  }

  CVector3D FreshPoint() {
    ++points_;
    return {double(points_ % 97), double(points_ / 97), double(Pick(5))};
  }

  // A triangle or a square, built by the factory and listed by BatchAdd, or
  // constructed directly and listed one by one. Most run backwards along a
  // listed edge (their use joins its ring) and some reuse a vertex, but only
  // when the build is recorded: undoing the creation of an edge that an
  // unrecorded use has joined since leaves the use on an edge the history
  // frees once the undone operation is discarded.
  bool BuildFace() {
    const bool attach = Recorded();
    std::vector<CEdge*> shareable;
    for (CEdge* e : Listed<CEdge>(kTypeEdge)) {
      CVertex* s = e->GetStartVertex();
      CVertex* t = e->GetEndVertex();
      if (s && t && s != t && s->GetID() > 0 && t->GetID() > 0) shareable.push_back(e);
    }
    CEdge* shared = attach && Pick(4) != 0 ? Any(shareable) : nullptr;
    const int corners = Coin() ? 4 : 3;
    const bool byFactory = Coin();
    // Some faces built directly stay out of the component for a while.
    const bool listed = byFactory || Pick(4) != 0;
    Note(byFactory ? "face(factory)" : listed ? "face(direct)" : "face(unlisted)");

    CEntityFactory factory(&model_);
    std::vector<CEntity*> made;  // built directly: the host may report these as new
    auto newVertex = [&] {
      CVertex* v = Made(byFactory ? factory.NewVertex(FreshPoint()) : CVertex::Load(FreshPoint()));
      made.push_back(v);
      return v;
    };
    std::vector<CVertex*> polygon;
    if (shared) polygon = {shared->GetEndVertex(), shared->GetStartVertex()};
    while (static_cast<int>(polygon.size()) < corners) {
      CVertex* v = nullptr;
      if (attach && Pick(5) == 0) {
        v = Any(Live<CVertex>(kTypeVertex));
        if (v && std::find(polygon.begin(), polygon.end(), v) != polygon.end()) v = nullptr;
      }
      polygon.push_back(v ? v : newVertex());
    }

    std::vector<CEdge*> newEdges;
    std::vector<CEdgeUse*> uses;
    for (int i = 0; i < corners; ++i) {
      CVertex* a = polygon[i];
      CVertex* b = polygon[(i + 1) % corners];
      CEdge* edge = i == 0 && shared ? shared : nullptr;
      if (!edge) {
        edge = Made(byFactory ? factory.NewEdge(a, b, false) : CEdge::Load(false, a, b, false, false));
        newEdges.push_back(edge);
        made.push_back(edge);
      }
      const bool reversed = edge->GetStartVertex() != a;
      CEdgeUse* use;
      if (byFactory) {
        use = Made(factory.NewEdgeUse(edge, reversed));
      } else {
        use = Made(CEdgeUse::Load(edge, reversed));
        NoteLooseLinks(use);
        made.push_back(use);
      }
      uses.push_back(use);
    }
    CFace* face;
    if (byFactory) {
      CLoop* loop = Made(factory.NewLoop());
      for (CEdgeUse* u : uses) loop->AddEdgeUseToTail(u);
      face = Made(factory.NewFace());
      face->AddLoop(loop);
    } else {
      CLoop* loop = Made(CLoop::Load(true, true, uses));
      face = Made(CFace::Load(false, CPlane(), {loop}, nullptr, nullptr));
      made.push_back(loop);
      made.push_back(face);
    }
    face->UpdatePlane();
    if (byFactory) {
      top_->BatchAdd(factory);
    } else {
      // A host may report what it constructed as new, so that undo takes it away.
      if (Coin())
        for (CEntity* e : made) e->AddToUndoManager();
      if (listed) {
        for (CEdge* e : newEdges) top_->AddEntity(e);
        top_->AddEntity(face);
      }
    }
    return true;
  }

  // A host's mesh import: triangles over an n x n grid, made by the factory
  // and listed by BatchAdd, sharing their sides, so one connected surface of
  // up to 128 faces. Mostly with one defect inside: an inner point within the
  // tolerance of its upper neighbour (the side between them is shorter than
  // the tolerance) or on the middle of the side below it (a triangle with no
  // area).
  bool BuildPatch() {
    const int n = 2 + Pick(7);
    const double z = 100 + patches_++;
    std::vector<CVector3D> points;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) points.push_back({double(i), double(j), z});
    const int i = 1 + Pick(n - 1), j = 1 + Pick(n - 1);
    CVector3D& inner = points[j * (n + 1) + i];
    switch (Pick(3)) {
      case 0: Note("patch"); break;
      case 1:
        Note("patch(short-edge)");
        inner.y = j + 1 - 0.0005;
        break;
      default:
        Note("patch(zero-area)");
        inner = {i - 0.5, j - 1.0, z};
        break;
    }
    CEntityFactory factory(&model_);
    std::vector<CVertex*> vertices;
    for (const CVector3D& p : points) vertices.push_back(Made(factory.NewVertex(p)));
    std::map<std::pair<int, int>, CEdge*> sides;
    auto use = [&](int a, int b) {
      CEdge*& edge = sides[{std::min(a, b), std::max(a, b)}];
      if (!edge) edge = Made(factory.NewEdge(vertices[a], vertices[b], false));
      return Made(factory.NewEdgeUse(edge, edge->GetStartVertex() != vertices[a]));
    };
    auto triangle = [&](int a, int b, int c) {
      CLoop* loop = Made(factory.NewLoop());
      loop->AddEdgeUseToTail(use(a, b));
      loop->AddEdgeUseToTail(use(b, c));
      loop->AddEdgeUseToTail(use(c, a));
      CFace* face = Made(factory.NewFace());
      face->AddLoop(loop);
      face->UpdatePlane();
    };
    for (int row = 0; row < n; ++row)
      for (int col = 0; col < n; ++col) {
        const int a = row * (n + 1) + col;
        const int d = a + n + 1;
        triangle(a, a + 1, d + 1);
        triangle(a, d + 1, d);
      }
    top_->BatchAdd(factory);
    return true;
  }

  // An open polyline of two to four edges on a curve of its own, its edges
  // listed first (a curve takes its component from its edges). When the
  // drawing is recorded it may start at a vertex of the model: at a corner of
  // a face, or inside another curve, which then needs a split (a defect).
  bool DrawPolyline() {
    const bool byFactory = Coin();
    Note(byFactory ? "polyline(factory)" : "polyline(direct)");
    CEntityFactory factory(&model_);
    std::vector<CVertex*> v;
    if (Recorded() && Pick(3) == 0)
      if (CVertex* start = Any(Live<CVertex>(kTypeVertex))) v.push_back(start);
    const int edges = 2 + Pick(3);
    while (static_cast<int>(v.size()) <= edges)
      v.push_back(Made(byFactory ? factory.NewVertex(FreshPoint()) : CVertex::Load(FreshPoint())));
    std::vector<CEdge*> chain;
    for (int i = 0; i < edges; ++i)
      chain.push_back(
          Made(byFactory ? factory.NewEdge(v[i], v[i + 1], false) : CEdge::Load(false, v[i], v[i + 1], false, false)));
    if (byFactory)
      top_->BatchAdd(factory);
    else
      for (CEdge* e : chain) top_->AddEntity(e);
    CCurve* curve = Made(byFactory ? CEntityFactory(&model_).NewCurve() : new CCurve());
    for (CEdge* e : chain) e->SetCurve(curve);
    curve->SetFirstEdge(chain.front());
    curve->SetLastEdge(chain.back());
    return true;
  }

  // The live edges on a curve.
  std::vector<CEdge*> EdgesOn(const CCurve* curve) const {
    std::vector<CEdge*> out;
    for (CEdge* e : Live<CEdge>(kTypeEdge))
      if (e->GetCurve() == curve) out.push_back(e);
    return out;
  }

  // A curve's links and count written as a script can write them: ends moved
  // to another edge (or none), the count raised, an edge joined to the curve
  // or one of its edges taken off it.
  bool BreakCurve() {
    CCurve* curve = Any(Live<CCurve>(kTypeCurve));
    if (!curve) return false;
    switch (Pick(5)) {
      case 0:
        Note("curve-set-first");
        curve->SetFirstEdge(Any(Live<CEdge>(kTypeEdge)));
        NoteLooseLinks(curve);
        return true;
      case 1:
        Note("curve-set-last");
        curve->SetLastEdge(Pick(3) == 0 ? nullptr : Any(Live<CEdge>(kTypeEdge)));
        NoteLooseLinks(curve);
        return true;
      case 2:
        Note("curve-count");
        curve->AddEdgeNumber();
        return true;
      case 3: {
        CEdge* e = Any(Live<CEdge>(kTypeEdge));
        if (!e) return false;
        Note("edge-set-curve");
        e->SetCurve(curve);
        NoteLooseLinks(e);
        return true;
      }
      default: {
        CEdge* e = Any(EdgesOn(curve));
        if (!e) return false;
        Note("edge-clear-curve");
        e->ClearCurve();
        return true;
      }
    }
  }

  // A line from a vertex inside a curve, connected with curve splitting (as a
  // host's line tool connects): the curve splits in two there. Recorded only,
  // like every edit that joins a vertex the history may take away.
  bool LineFromCurve() {
    if (!Recorded()) return false;
    std::vector<CVertex*> inner;
    for (CVertex* v : Live<CVertex>(kTypeVertex))
      if (v->IsCurveVertex()) inner.push_back(v);
    CVertex* v = Any(inner);
    if (!v) return false;
    Note("line-from-curve");
    CVertex* end = Made(CVertex::Load(FreshPoint()));
    top_->AddEntity(Made(new CEdge(v, end, true)));
    return true;
  }

  bool DeleteCurveEdge() {
    std::vector<CEdge*> onCurves;
    for (CEdge* e : Listed<CEdge>(kTypeEdge))
      if (e->GetCurve()) onCurves.push_back(e);
    CEdge* e = Any(onCurves);
    if (!e) return false;
    Note("delete-curve-edge");
    return DeleteListed(e);
  }

  // To a fresh point, onto a neighbour's position or to within the
  // tolerance of it (either way its edge turns degenerate), or to NaN.
  bool MoveVertex() {
    CVertex* v = Any(Live<CVertex>(kTypeVertex));
    if (!v) return false;
    switch (Pick(6)) {
      case 0:
      case 5: {
        CEdge* edge = v->GetEdgeByIndex(Pick(std::max(1, v->GetEdgeCount())));
        CVertex* other = edge ? edge->GetAnotherVertex(v) : nullptr;
        if (other && made_.Alive(other)) {
          const bool near = Coin();
          Note(near ? "move-near-neighbour" : "move-onto-neighbour");
          v->SetPosition(near ? other->Pos() + CVector3D(0, 0, 0.0005) : other->Pos());
          return true;
        }
        [[fallthrough]];
      }
      case 1:
      case 2: Note("move"); v->SetPosition(FreshPoint()); return true;
      case 3:
        Note("move-nan");
        v->SetPosition({std::numeric_limits<double>::quiet_NaN(), 0, 0});
        return true;
      default:
        // As a script's write of the position property does: no recording.
        Note("write-position");
        v->NoteChange(false);
        v->position = Coin() ? FreshPoint() : CVector3D(std::numeric_limits<double>::quiet_NaN(), 0, 0);
        return true;
    }
  }

  // Changes that leave the topology sound.
  bool Restyle() {
    if (Coin()) {
      CEdge* e = Any(Live<CEdge>(kTypeEdge));
      if (!e) return false;
      Note("restyle-edge");
      e->SetSoft(Coin());
      e->SetHide(Coin());
    } else {
      CFace* f = Any(Listed<CFace>(kTypeFace));
      if (!f) return false;
      Note("flip-face");
      f->Flip();
    }
    return true;
  }

  // Unrecorded, DeleteByUndoManager destroys at once: only what the kernel
  // allows and no snapshot names.
  bool MayDeleteByUndoManager(CEntity* e) const {
    return RecordingOn() || (!RawDestructionRefusal(e, RawDestruction::kDeleteByUndoManager) && UnnamedByHistory(e));
  }

  // Out of the component, then deleted (or back in when that is not allowed).
  bool DeleteListed(CEntity* e) {
    top_->RemoveEntity(e);
    if (!MayDeleteByUndoManager(e)) {
      top_->AddEntity(e);
      return false;
    }
    e->DeleteByUndoManager();
    return true;
  }

  bool DeleteFace() {
    CFace* f = Any(Listed<CFace>(kTypeFace));
    if (!f) return false;
    Note("delete-face");
    return DeleteListed(f);
  }

  bool DeleteFreeEdge() {
    std::vector<CEdge*> free;
    for (CEdge* e : Listed<CEdge>(kTypeEdge))
      if (!e->GetEdgeUseHead()) free.push_back(e);
    CEdge* e = Any(free);
    if (!e) return false;
    Note("delete-free-edge");
    return DeleteListed(e);
  }

  // A vertex forgets one of its edges, lists one twice, or lists one that
  // does not end at it.
  bool BreakVertexList() {
    std::vector<CVertex*> vertices;
    for (CVertex* v : Live<CVertex>(kTypeVertex))
      if (v->GetEdgeCount() > 0) vertices.push_back(v);
    CVertex* v = Any(vertices);
    if (!v) return false;
    CEdge* edge = v->GetEdgeByIndex(Pick(v->GetEdgeCount()));
    switch (Pick(3)) {
      case 0:
        Note("vertex-remove-edge");
        v->RemoveEdge(edge);
        NoteLooseLinks(edge);
        return true;
      case 1:
        if (edge->GetID() <= 0) return false;
        Note("vertex-add-edge-twice");
        v->AddEdge(edge, false);
        NoteLooseLinks(v);
        return true;
      default: {
        CEdge* foreign = Any(Live<CEdge>(kTypeEdge));
        if (!foreign || foreign->HasVertex(v)) return false;
        Note("vertex-add-foreign-edge");
        v->AddEdge(foreign, false);
        NoteLooseLinks(v);
        return true;
      }
    }
  }

  // A use's next, prev, loop or partner set to a wrong target: a use of the
  // same loop (the one after next, which cuts a use out of the cycle, or the
  // use itself), a use of the same edge, another loop or none. These are what
  // the binding lets a script write; it notes the links as loose after each.
  bool RelinkUse() {
    CEdgeUse* u = Any(Live<CEdgeUse>(kTypeEdgeUse));
    if (!u) return false;
    std::vector<CEdgeUse*> sameLoop, sameEdge;
    for (CEdgeUse* w : Live<CEdgeUse>(kTypeEdgeUse)) {
      if (w->GetParentLoop() == u->GetParentLoop()) sameLoop.push_back(w);
      if (w->GetEdge() == u->GetEdge()) sameEdge.push_back(w);
    }
    // The use two links away along next (or prev), when it belongs to u's loop.
    auto along = [&](CEdgeUse* (CEdgeUse::*link)() const) -> CEdgeUse* {
      CEdgeUse* first = (u->*link)();
      CEdgeUse* second = first && made_.Alive(first) ? (first->*link)() : nullptr;
      if (!second || std::find(sameLoop.begin(), sameLoop.end(), second) == sameLoop.end()) return Any(sameLoop);
      return second;
    };
    auto target = [&](CEdgeUse* (CEdgeUse::*link)() const) {
      switch (Pick(3)) {
        case 0: return along(link);
        case 1: return u;
        default: return Any(sameLoop);
      }
    };
    auto noteLoose = [](std::initializer_list<CEntity*> holders) {
      for (CEntity* e : holders)
        if (e) NoteLooseLinks(e);
    };
    switch (Pick(4)) {
      case 0: {
        CEdgeUse* t = target(&CEdgeUse::Next);
        CEdgeUse* old = u->Next();
        Note("use-set-next");
        u->SetNext(t);
        noteLoose({u, old, t});
        return true;
      }
      case 1: {
        CEdgeUse* t = target(&CEdgeUse::Prev);
        CEdgeUse* old = u->Prev();
        Note("use-set-prev");
        u->SetPrev(t);
        noteLoose({u, old, t});
        return true;
      }
      case 2: {
        CLoop* loop = Pick(4) == 0 ? nullptr : Any(Live<CLoop>(kTypeLoop));
        CLoop* old = u->GetParentLoop();
        Note("use-set-loop");
        u->SetParentLoop(loop);
        noteLoose({u, old});
        return true;
      }
      default: {
        CEdgeUse* t = Any(sameEdge);
        CEdgeUse* old = u->Partner();
        Note("use-set-partner");
        u->SetPartners(t);
        noteLoose({u, old, t});
        return true;
      }
    }
  }

  // An outer loop marked inner, or a loop pointed at another face (or none).
  bool BreakLoop() {
    if (Coin()) {
      std::vector<CLoop*> outer;
      for (CFace* f : Live<CFace>(kTypeFace))
        if (f->GetNumLoops() > 0 && made_.Alive(f->GetLoop(0)) && f->GetLoop(0)->IsOuterLoop())
          outer.push_back(f->GetLoop(0));
      CLoop* loop = Any(outer);
      if (!loop) return false;
      Note("loop-not-outer");
      loop->SetIsOuterLoop(false);
      return true;
    }
    CLoop* loop = Any(Live<CLoop>(kTypeLoop));
    if (!loop) return false;
    CFace* face = Pick(3) == 0 ? nullptr : Any(Live<CFace>(kTypeFace));
    CFace* old = loop->GetParentFace();
    Note("loop-set-face");
    loop->SetParentFace(face);
    NoteLooseLinks(loop);
    if (old) NoteLooseLinks(old);
    return true;
  }

  bool RestoreOuterLoop() {
    std::vector<CLoop*> inner;
    for (CLoop* l : Live<CLoop>(kTypeLoop))
      if (!l->IsOuterLoop()) inner.push_back(l);
    CLoop* loop = Any(inner);
    if (!loop) return false;
    Note("loop-outer-again");
    loop->SetIsOuterLoop(true);
    return true;
  }

  // Vertices and loops belong to no component list.
  bool SetWrongParentComponent() {
    CEntity* e = Coin() ? static_cast<CEntity*>(Any(Live<CVertex>(kTypeVertex)))
                        : static_cast<CEntity*>(Any(Live<CLoop>(kTypeLoop)));
    if (!e) return false;
    Note("set-parent-component");
    e->SetParentComponent(top_);
    NoteLooseLinks(e);
    return true;
  }

  // A listed edge's identifier is negated right before the step's commit.
  bool NegateEdge() {
    negateAtCommit_ = true;
    return true;
  }

  void RestoreNegated() {
    for (CEntity* e : negated_) {
      Note("negate-edge-back");
      e->NegativeID();
    }
    negated_.clear();
  }

  // Out of the component without being deleted.
  bool Unlist() {
    std::vector<CEntity*> listed;
    for (CEntity* e : top_->Entities().to_vector())
      if (e->GetID() > 0 && (e->Type() == kTypeFace || e->Type() == kTypeEdge)) listed.push_back(e);
    CEntity* e = Any(listed);
    if (!e) return false;
    Note("unlist");
    top_->RemoveEntity(e);
    return true;
  }

  bool Relist() {
    std::vector<CEntity*> unlisted;
    for (CEntity* e : made_.All())
      if (e && e->GetID() > 0 && (e->Type() == kTypeFace || e->Type() == kTypeEdge) && !CComponent::ListerOf(e))
        unlisted.push_back(e);
    CEntity* e = Any(unlisted);
    if (!e) return false;
    Note("relist");
    top_->AddEntity(e);
    return true;
  }

  // Raw destructions, only those that leave nothing pointing at freed memory.
  // (Not curves: their edges' links to them are not loose links.)
  bool FastDeleteSomething() {
    std::vector<CEntity*> allowed;
    for (CEntity* e : made_.All())
      if (e && e->GetID() > 0 && e->Type() != kTypeCurve && UnnamedByHistory(e) &&
          !RawDestructionRefusal(e, RawDestruction::kFastDelete))
        allowed.push_back(e);
    CEntity* e = Any(allowed);
    if (!e) return false;
    Note("fast-delete");
    e->FastDelete();
    return true;
  }

  // Without taking the entity out of the component first.
  bool DeleteByUndoManagerRaw() {
    std::vector<CEntity*> allowed;
    for (CEntity* e : made_.All())
      if (e && e->GetID() > 0 && (e->Type() != kTypeCurve || Recorded()) && MayDeleteByUndoManager(e))
        allowed.push_back(e);
    CEntity* e = Any(allowed);
    if (!e) return false;
    Note("delete-by-undo-manager");
    e->DeleteByUndoManager();
    return true;
  }

  // --- Log -----------------------------------------------------------------

  // The last report, the results right after a commit, and the model: the
  // component's lists in order and every entity whose line changed since the
  // last step (a divergence shows at the first step where it appears).
  // Returns whether the step's check left an empty report.
  bool Log(int n, bool committed) {
    bool clean = true;
    log_ += "step " + std::to_string(n) + ":" + actions_ + "\n";
    if (const ValidityMessage* report = model_.GetLastError()) {
      const std::string text = ReportLine(report->GetErrorMessage());
      log_ += "report error=" + std::to_string(report->error) + " has=" + std::to_string(model_.HasError()) +
              " text=" + text + "\n";
      if (committed) {
        ++commits_;
        clean = text.empty() && report->error == 0;
        if (!clean) ++nonEmpty_;
        if (model_.HasError()) ++errors_;
        std::string results = "results top=" + std::to_string(report->FindEntityResult(top_)) + " ";
        for (CEntity* e : made_.All()) {
          const int r = e ? report->FindEntityResult(e) : -1;
          results += !e ? '_' : r == -1 ? '-' : (r >= 0 && r <= 9) ? static_cast<char>('0' + r) : '?';
        }
        log_ += results + "\n";
      }
    } else {
      log_ += "report none\n";
      if (committed) ++commits_;
    }
    log_ += "listed";
    for (CEntity* e : top_->Entities().to_vector()) log_ += " " + Id(e);
    log_ += "\nvertices";
    for (CVertex* v : top_->Vertices()) log_ += " " + Id(v);
    log_ += "\nundo " + std::to_string(model_.UndoManager()->UndoDepth()) + "\n";
    const std::vector<CEntity*>& all = made_.All();
    lines_.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      CEntity* e = all[i];
      if (!e && lines_[i] == "gone") continue;
      std::string line = e ? Id(e) + " parent=" + Id(e->GetParentComponent()) + " " + Dump(e) : "gone";
      if (line == lines_[i]) continue;
      log_ += "= " + std::to_string(i) + " " + line + "\n";
      lines_[i] = std::move(line);
    }
    return clean;
  }

  void Flush() {
    for (size_t done = 0; done < log_.size();) {
      const ssize_t n = write(out_, log_.data() + done, log_.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<size_t>(n);
    }
    log_.clear();
  }

  std::mt19937 rng_;
  const int out_;
  Registry made_;
  CModel model_;
  CComponent* top_ = nullptr;
  bool negateAtCommit_ = false;
  std::vector<CEntity*> negated_;  // restored at the start of the next step
  std::vector<CEntity*> heal_;     // to leave the component in the next step
  int dirty_ = 0;                  // commits in a row with a non-empty report
  bool clear_ = false;             // the next step empties the component
  static constexpr uint64_t kNamed = UINT64_MAX;  // born where a snapshot may name it
  uint64_t epoch_ = 0;
  int points_ = 0;
  int patches_ = 0;
  std::string actions_;
  std::string log_;
  std::vector<std::string> lines_;
  int commits_ = 0, nonEmpty_ = 0, errors_ = 0;
};

// --- Children ----------------------------------------------------------------

struct Child {
  const char* mode;
  FILE* log = nullptr;
  pid_t pid = -1;
};

void Launch(Child& child, unsigned seed, bool whole) {
  child.pid = fork();
  if (child.pid != 0) return;
  // The kernel prints progress notes on stdout; the log goes to the file.
  const int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
  alarm(120);  // a check that never ends shows as SIGALRM
  auto* session = new Session(seed, whole, fileno(child.log));  // never freed: the child ends here
  session->Run(kSteps);
  _exit(0);
}

// The child's log, or an empty string with the reason added to `failure` when
// the child did not end well.
std::string Collect(Child& child, std::string& failure) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  std::string log;
  std::rewind(child.log);
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child.log)) > 0;) log.append(buffer, n);
  std::fclose(child.log);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return log;
  const size_t lastStep = log.rfind("step ");
  if (!failure.empty()) failure += "; ";
  failure += std::string(child.mode) + " child " +
            (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                 : "exited with " + std::to_string(WEXITSTATUS(status))) +
            (lastStep == std::string::npos ? " before its first step"
                                           : " after " + log.substr(lastStep, log.find('\n', lastStep) - lastStep));
  return {};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The first differing lines of the two logs, shown around their first
// differing column; for a results line also the entity whose result differs
// (its latest line in the log).
std::string Difference(const std::vector<std::string>& incremental, const std::vector<std::string>& whole, size_t i) {
  const std::string& x = i < incremental.size() ? incremental[i] : "(end of log)";
  const std::string& y = i < whole.size() ? whole[i] : "(end of log)";
  size_t column = 0;
  while (column < x.size() && column < y.size() && x[column] == y[column]) ++column;
  const size_t from = column > 80 ? column - 80 : 0;
  auto window = [from](const std::string& line) {
    return (from ? "..." : "") + line.substr(from, 240) + (line.size() > from + 240 ? "..." : "");
  };
  std::string out = "\n  incremental: " + window(x) + "\n  whole check: " + window(y) + "\n  (column " +
                    std::to_string(column) + ")";
  if (x.rfind("results ", 0) == 0) {
    const size_t first = x.find(' ', 8) + 1;  // after "results top=N "
    if (column >= first) {
      const std::string key = "= " + std::to_string(column - first) + " ";
      for (size_t k = i; k-- > 0;)
        if (incremental[k].rfind(key, 0) == 0) {
          out += "\n  entity: " + incremental[k].substr(key.size(), 240);
          break;
        }
    }
  }
  return out;
}

}  // namespace

TEST(CommitCheck, EveryCommitLeavesWhatTheWholeCheckLeaves) {
  // For a debugger: COMMIT_CHECK_SEED=n runs that session here, in the
  // incremental mode (COMMIT_CHECK_WHOLE=1: the whole check), logging to stderr.
  if (const char* only = std::getenv("COMMIT_CHECK_SEED")) {
    Session session(static_cast<unsigned>(std::atoi(only)), std::getenv("COMMIT_CHECK_WHOLE") != nullptr,
                    fileno(stderr));
    session.Run(kSteps);
    return;
  }
  long commits = 0, nonEmpty = 0, errors = 0;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    Child incremental{"incremental"}, whole{"whole-check"};
    // Both logs exist before either child is forked, so that both start from
    // the same process state.
    incremental.log = std::tmpfile();
    whole.log = std::tmpfile();
    ASSERT_TRUE(incremental.log && whole.log);
    std::fflush(stdout);
    std::fflush(stderr);
    Launch(incremental, seed, false);
    Launch(whole, seed, true);
    ASSERT_TRUE(incremental.pid > 0 && whole.pid > 0) << "fork failed";
    std::string failure;
    const std::string a = Collect(incremental, failure);
    const std::string b = Collect(whole, failure);
    ASSERT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;

    const std::vector<std::string> la = Lines(a), lb = Lines(b);
    std::string step = "(before the first step)";
    for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
      if (i >= la.size() || i >= lb.size() || la[i] != lb[i]) FAIL() << "seed " << seed << ", " << step << Difference(la, lb, i);
      if (la[i].rfind("step ", 0) == 0) step = la[i];
    }
    long c = 0, n = 0, e = 0;
    ASSERT_EQ(std::sscanf(la.back().c_str(), "summary %ld %ld %ld", &c, &n, &e), 3) << la.back();
    commits += c;
    nonEmpty += n;
    errors += e;
  }
  RecordProperty("commits", std::to_string(commits));
  RecordProperty("non_empty_reports", std::to_string(nonEmpty));
  RecordProperty("reports_with_errors", std::to_string(errors));
  // The sessions must exercise both sides: commits that find defects (and
  // repair some), and commits of a sound model.
  const std::string counts = std::to_string(commits) + " commits, " + std::to_string(nonEmpty) +
                             " non-empty reports, " + std::to_string(errors) + " with HasError";
  EXPECT_GE(nonEmpty * 5, commits) << counts;
  EXPECT_GE((commits - nonEmpty) * 5, commits) << counts;
  EXPECT_GE(errors * 10, commits) << counts;
}

// A model holding a valid polyline on a curve: an edit that keeps the curve
// valid leaves nothing for the whole check to decide; one that breaks the
// curve's rules is found by the check at commit.
TEST(CommitCheck, CurvesAreFollowedWithoutTheWholeCheck) {
  struct Case {
    const char* name;
    void (*edit)(CModel&, CCurve*, const std::vector<CVertex*>&);
    bool sound;
  };
  const Case cases[] = {
      {"inner vertex moved", [](CModel&, CCurve*, const std::vector<CVertex*>& v) { v[1]->SetPosition({1, 2, 3}); },
       true},
      {"count raised", [](CModel&, CCurve* c, const std::vector<CVertex*>&) { c->AddEdgeNumber(); }, false},
      {"hard line from an inner vertex, not split",
       [](CModel& m, CCurve*, const std::vector<CVertex*>& v) {
         m.GetTopComponent()->AddEntity(CEdge::Load(false, v[2], CVertex::Load({2, 5, 0}), false, false));
       },
       false},
      {"end edge deleted", [](CModel& m, CCurve* c, const std::vector<CVertex*>&) {
         CEdge* last = c->GetLastEdge();
         m.GetTopComponent()->RemoveEntity(last);
         last->DeleteByUndoManager();
       },
       false},
  };
  for (const Case& k : cases) {
    CModel model;
    model.Activate();
    model.EnableUndo();
    CUndoManager* undo = model.UndoManager();
    undo->StartOperation("polyline");
    CEntityFactory factory(&model);
    std::vector<CVertex*> v;
    for (int i = 0; i < 4; ++i) v.push_back(factory.NewVertex({double(i), double(i % 2), 0}));
    std::vector<CEdge*> chain;
    for (int i = 0; i < 3; ++i) chain.push_back(factory.NewEdge(v[i], v[i + 1], false));
    model.GetTopComponent()->BatchAdd(factory);
    CCurve* curve = CEntityFactory(&model).NewCurve();
    for (CEdge* e : chain) e->SetCurve(curve);
    curve->SetFirstEdge(chain.front());
    curve->SetLastEdge(chain.back());
    undo->CommitOperation();
    ASSERT_FALSE(model.HasError()) << k.name;
    EXPECT_TRUE(check_tracker::ProveSound()) << k.name;

    undo->StartOperation("edit");
    k.edit(model, curve, v);
    undo->CommitOperation();
    EXPECT_EQ(model.HasError(), !k.sound) << k.name;
    EXPECT_EQ(check_tracker::ProveSound(), k.sound) << k.name;
    model.Release(false);
    model.Deactivate();
  }
}
