/*
 * Backs each enumerator class with its own pool and implements their Next methods, each handing
 * its result out through Yield. The face walks are layered: CEnumEdgeUseFace asks a CEnumLoopFace
 * for loops and, for each one, creates a pooled CEnumEdgeUseLoop that it drains and then deletes.
 * The vertex and edge face walks map each of its uses. The index-based walks null their source
 * pointer when they run out, so they stay exhausted.
 */
#include "entities/enumerators.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"

// One pool per enumerator class, each filled with one block as the library loads.
#define BREP_DEFINE_POOL(Class)                         \
  namespace {                                           \
  EnumeratorPool g_pool##Class(sizeof(Class));          \
  }                                                     \
  EnumeratorPool& Class::Pool() { return g_pool##Class; }
// Each pool is a namespace-scope object sized to its class, so it is built during static
// initialization with one block of sixteen slots.
BREP_DEFINE_POOL(CEnumEdgeVertex)
BREP_DEFINE_POOL(CEnumLoopVertex)
BREP_DEFINE_POOL(CEnumEdgeUseEdge)
BREP_DEFINE_POOL(CEnumPartnersEdgeUse)
BREP_DEFINE_POOL(CEnumEdgeUseLoop)
BREP_DEFINE_POOL(CEnumVertexLoop)
BREP_DEFINE_POOL(CEnumLoopFace)
BREP_DEFINE_POOL(CEnumEdgeUseFace)
BREP_DEFINE_POOL(CEnumVertexFace)
BREP_DEFINE_POOL(CEnumEdgeFace)
#undef BREP_DEFINE_POOL

namespace {

// Yields p (when set) through e.
template <class T>
bool Yield(T* p, CEntity*& e) {
  // A null p ends the walk and leaves e unchanged.
  if (!p) return false;
  e = p;
  return true;
}

}  // namespace

bool CEnumEdgeVertex::Next(CEntity*& e) {
  if (!vertex_) return false;
  // The count is re-read on every call, so edges added before exhaustion are still yielded.
  if (index_ >= vertex_->GetEdgeCount()) {
    vertex_ = nullptr;  // stays exhausted even if edges are added later
    return false;
  }
  e = vertex_->GetEdgeByIndex(index_++);
  return true;
}

CEnumLoopVertex::CEnumLoopVertex(const CVertex* v) {
  // Example: two edges whose uses lie in loops A and B give A, then B, once each; the linear find
  // keeps first-seen order.
  for (CEdge* edge : EdgesAt(v))
    for (const CEdgeUse* use : Ring(edge)) {
      CLoop* loop = use->GetParentLoop();
      if (std::find(loops_, loops_ + count_, loop) == loops_ + count_) Append(loop);
    }
}

CEnumLoopVertex::~CEnumLoopVertex() {
  if (loops_ != inline_) delete[] loops_;
}

void CEnumLoopVertex::Append(CLoop* loop) {
  // Capacity doubles from eight: the ninth loop moves all entries to a sixteen-slot heap array,
  // and inline_ is never deleted.
  if (count_ == capacity_) {
    auto* grown = new CLoop*[capacity_ * 2];
    std::copy(loops_, loops_ + count_, grown);
    if (loops_ != inline_) delete[] loops_;
    loops_ = grown;
    capacity_ *= 2;
  }
  loops_[count_++] = loop;
}

bool CEnumLoopVertex::Next(CEntity*& e) {
  if (index_ >= count_) return false;
  e = loops_[index_++];
  return true;
}

namespace {

// The element at, stepping at past it first.
template <class Iterator>
CEdgeUse* Take(Iterator& at) {
  // at is stepped before the use is returned, so a caller may relink that use without redirecting
  // the walk.
  if (at == std::default_sentinel) return nullptr;
  CEdgeUse* use = *at;
  ++at;
  return use;
}

}  // namespace

bool CEnumEdgeUseEdge::Next(CEntity*& e) { return Yield(Take(at_), e); }

// The ring from the use itself, stepped past it: the walk only reads the ring.
CEnumPartnersEdgeUse::CEnumPartnersEdgeUse(const CEdgeUse* use) : at_(RingFrom(const_cast<CEdgeUse*>(use)).begin()) {
  // begin() sits on the use itself; one step moves to its partner, so the use is not yielded.
  ++at_;
}

bool CEnumPartnersEdgeUse::Next(CEntity*& e) { return Yield(Take(at_), e); }

CEdgeUse* CEnumEdgeUseLoop::NextUse() { return Take(at_); }

bool CEnumEdgeUseLoop::Next(CEntity*& e) { return Yield(NextUse(), e); }

bool CEnumVertexLoop::Next(CEntity*& e) {
  const CEdgeUse* use = uses_.NextUse();
  return use && Yield(use->GetStartVertex(), e);
}

CLoop* CEnumLoopFace::NextLoop() {
  if (!face_) return nullptr;
  if (index_ >= face_->GetNumLoops()) {
    face_ = nullptr;
    return nullptr;
  }
  return face_->GetLoop(index_++);
}

bool CEnumLoopFace::Next(CEntity*& e) { return Yield(NextLoop(), e); }

CEnumEdgeUseFace::~CEnumEdgeUseFace() { delete uses_; }

CEdgeUse* CEnumEdgeUseFace::NextUse() {
  // Drains the current loop's walk, returns it to its pool, then asks for the next loop; a loop
  // with no uses just moves on.
  while (!done_) {
    if (uses_) {
      if (CEdgeUse* use = uses_->NextUse()) return use;
      delete uses_;  // back to its pool
      uses_ = nullptr;
    }
    CLoop* loop = loops_.NextLoop();
    if (!loop) {
      // done_ makes later calls return null without touching loops_ again.
      done_ = true;
      break;
    }
    uses_ = new CEnumEdgeUseLoop(loop);
  }
  return nullptr;
}

bool CEnumEdgeUseFace::Next(CEntity*& e) { return Yield(NextUse(), e); }

bool CEnumVertexFace::Next(CEntity*& e) {
  const CEdgeUse* use = uses_.NextUse();
  return use && Yield(use->GetStartVertex(), e);
}

bool CEnumEdgeFace::Next(CEntity*& e) {
  const CEdgeUse* use = uses_.NextUse();
  return use && Yield(use->GetEdge(), e);
}

// The Enum... methods of the entity classes.
std::unique_ptr<EntityIterator> CVertex::EnumEdges() const { return std::make_unique<CEnumEdgeVertex>(this); }
// make_unique's new finds the class's pooled operator new, and the virtual destructor lets
// unique_ptr's delete return the object to the same pool.
std::unique_ptr<EntityIterator> CVertex::EnumLoops() const { return std::make_unique<CEnumLoopVertex>(this); }
std::unique_ptr<EntityIterator> CEdge::EnumEdgeUse() const { return std::make_unique<CEnumEdgeUseEdge>(this); }
std::unique_ptr<EntityIterator> CEdgeUse::EnumPartners() const {
  return std::make_unique<CEnumPartnersEdgeUse>(this);
}
std::unique_ptr<EntityIterator> CLoop::EnumEdgeUse() const { return std::make_unique<CEnumEdgeUseLoop>(this); }
std::unique_ptr<EntityIterator> CLoop::EnumVertices() const { return std::make_unique<CEnumVertexLoop>(this); }
std::unique_ptr<EntityIterator> CFace::EnumLoops() const { return std::make_unique<CEnumLoopFace>(this); }
std::unique_ptr<EntityIterator> CFace::EnumEdgeUse() const { return std::make_unique<CEnumEdgeUseFace>(this); }
std::unique_ptr<EntityIterator> CFace::EnumVertices() const { return std::make_unique<CEnumVertexFace>(this); }
std::unique_ptr<EntityIterator> CFace::EnumEdges() const { return std::make_unique<CEnumEdgeFace>(this); }
