#pragma once

// Builds small polygons of vertices, edges, uses, loops and faces for kernel
// tests. It owns what it makes (and whatever a test hands it with Own) and
// destroys what is still alive at the end; entities that the kernel destroys
// during the test (at once or through an undo manager) drop out by themselves.

#include <unordered_set>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"

class TopologyBuilder {
 public:
  TopologyBuilder() : previous_(current_) {
    current_ = this;
    SetObjectDestroyedHook(&Destroyed);
  }
  ~TopologyBuilder() {
    std::unordered_set<CEntity*> alive;
    alive.swap(owned_);
    for (CEntity* e : alive) e->DeleteThis();
    current_ = previous_;
    SetObjectDestroyedHook(previous_ ? &Destroyed : nullptr);
  }
  TopologyBuilder(const TopologyBuilder&) = delete;
  TopologyBuilder& operator=(const TopologyBuilder&) = delete;

  template <class T>
  T* Own(T* e) {
    owned_.insert(e);
    return e;
  }

  CVertex* Vertex(const CVector3D& p) { return Own(CVertex::Load(p)); }

  // The edge between a and b, made when there is none yet.
  CEdge* Edge(CVertex* a, CVertex* b) {
    if (CEdge* e = a->FindEdgeByOtherVertex(b)) return e;
    return Own(CEdge::Load(false, a, b, false, false));
  }

  CEdgeUse* Use(CEdge* e, bool reversed) { return Own(CEdgeUse::Load(e, reversed)); }

  // A loop through the vertices in order: one use per side running a → b.
  CLoop* Loop(const std::vector<CVertex*>& polygon) {
    std::vector<CEdgeUse*> uses;
    for (size_t i = 0; i < polygon.size(); ++i) {
      CVertex* a = polygon[i];
      CVertex* b = polygon[(i + 1) % polygon.size()];
      CEdge* e = Edge(a, b);
      uses.push_back(Use(e, e->GetStartVertex() != a));
    }
    return Own(CLoop::Load(true, true, uses));
  }
  CLoop* Loop(const std::vector<CVector3D>& points) { return Loop(Vertices(points)); }

  std::vector<CVertex*> Vertices(const std::vector<CVector3D>& points) {
    std::vector<CVertex*> vertices;
    for (const CVector3D& p : points) vertices.push_back(Vertex(p));
    return vertices;
  }

  // A face on the loops (outer first) with its plane fitted to the outer loop.
  CFace* Face(const std::vector<CLoop*>& loops) {
    CFace* face = Own(CFace::Load(false, CPlane(), loops, nullptr, nullptr));
    for (size_t i = 1; i < loops.size(); ++i) loops[i]->SetIsOuterLoop(false);
    face->UpdatePlane();
    return face;
  }

  bool Alive(const CEntity* e) const { return owned_.count(const_cast<CEntity*>(e)) != 0; }

 private:
  static void Destroyed(void* address) {
    for (TopologyBuilder* b = current_; b; b = b->previous_) b->owned_.erase(static_cast<CEntity*>(address));
  }

  inline static TopologyBuilder* current_ = nullptr;
  TopologyBuilder* previous_;
  std::unordered_set<CEntity*> owned_;
};
