// Erasing drawing elements: the element leaves its component and is deleted
// through the undo manager; an edge first repairs the topology around it
// (coplanar faces merge, faces it bounds go, vertices it leaves alone go).
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "base/kernel_output.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/recording.h"
#include "entities/vertex.h"
#include "geometry/tolerances.h"
#include "model/component.h"
#include "operations/erase.h"
#include "operations/surgery.h"

namespace {

bool SameOrOpposite(const CVector3D& a, const CVector3D& b) {
  const bool same = std::fabs(a.x - b.x) < EPS && std::fabs(a.y - b.y) < EPS && std::fabs(a.z - b.z) < EPS;
  const bool opposite = std::fabs(a.x + b.x) < EPS && std::fabs(a.y + b.y) < EPS && std::fabs(a.z + b.z) < EPS;
  return same || opposite;
}

// The two parallel faces on either side of the edge, the second one bounded
// on the outside by it; or nothing.
std::optional<std::pair<CFace*, CFace*>> FindCoplanarFaces(const CEdge* edge) {
  const std::vector<CEdgeUse*> uses = surgery::RingOf(edge);
  for (size_t j = 0; j < uses.size(); ++j) {
    CFace* fj = uses[j]->GetParentFace();
    if (!fj) continue;
    for (size_t i = j + 1; i < uses.size(); ++i) {
      CFace* fi = uses[i]->GetParentFace();
      if (!fi || !SameOrOpposite(fj->GetPlane().GetNormal(), fi->GetPlane().GetNormal())) continue;
      if (uses[i]->GetParentLoop()->IsOuterLoop()) return std::make_pair(fj, fi);
      if (uses[j]->GetParentLoop()->IsOuterLoop()) return std::make_pair(fi, fj);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// An element already deleted belongs to the undo history, which restores its
// links and its neighbours' as they were: it only leaves the lists, and
// nothing around it is repaired or deleted again.
namespace {

void EraseOther(CDrawingElement* element, CComponent* component) {
  surgery::Unlist(element, component);
  if (element->GetID() >= 0) element->DeleteByUndoManager();
}

void EraseFace(CFace* face, CComponent* component) {
  if (face->GetID() < 0) {
    KernelPrint("CFace is already deleted\n");
    surgery::Unlist(face, component);
    return;
  }
  RecordChange(face);
  surgery::Unlist(face, component);
  face->DeleteByUndoManager();
}

void EraseEdge(CEdge* edge) {
  const bool deleted = edge->GetID() < 0;
  if (deleted)
    KernelPrint("CEdge is already deleted\n");
  else
    RecordChange(edge);
  CComponent* P = edge->GetParentComponent();
  if (!P) {
    KernelPrint("edge already removed,skip!!!\n");
    return;
  }
  if (deleted) {
    surgery::Unlist(edge, P);
    return;
  }
  if (auto faces = FindCoplanarFaces(edge)) {
    auto [F, G] = *faces;
    if (F == G) {
      surgery::CombineWithSelf(F, edge);
      F->MarkDirty();
    } else {
      surgery::CombineOtherFace(F, G, edge);
      F->MarkDirty();
      EraseFace(G, P);
    }
  }
  surgery::RemoveAllConnectedInnerLoop(edge);
  // The faces still running along the edge go with it.
  std::vector<CFace*> faces;
  for (CFace* f : FacesAlong(edge))
    if (std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
  for (CFace* f : faces) EraseFace(f, P);
  // Uses still on the edge belong to no face (in no loop, or in a loop that
  // no face holds): they cannot outlive the edge they name.
  for (CEdgeUse* u : surgery::RingOf(edge)) u->DeleteByUndoManager();
  // The edge leaves the component while it still names its vertices, so that
  // the vertices it alone reached leave the vertex list with it; both ends
  // are disconnected before either is looked at, so that joining the edges
  // at one end never meets this edge.
  surgery::Unlist(edge, P);
  CVertex* start = edge->GetStartVertex();
  CVertex* end = edge->GetEndVertex();
  if (start) edge->DisconnectVertex(start);
  if (end) edge->DisconnectEnd();
  if (start) surgery::CheckDelete(start, P);
  if (end && end != start) surgery::CheckDelete(end, P);
  edge->DeleteByUndoManager();
}

}  // namespace

void EraseElement(CDrawingElement* element, CComponent* component) {
  switch (element->Type()) {
    case kTypeFace: EraseFace(static_cast<CFace*>(element), component); break;
    case kTypeEdge: EraseEdge(static_cast<CEdge*>(element)); break;
    default: EraseOther(element, component); break;
  }
}
