#pragma once

// Topological surgery on a component's boundary representation: splitting and
// joining edges, cutting and joining loops and faces, holes, and making
// vertices and edges at points. Each operator is told exactly what to act on;
// every write goes through the recording helpers, so an open undo operation
// can take it back. Entities the operators delete go through
// DeleteByUndoManager (freed at once when nothing records).
//
// The operators work on structures that the validity check passes. Caller
// mistakes that can be seen before anything changes (a vertex not on the
// loop, a chain of edges that does not lead from one vertex to the other, an
// empty chain) make them return their failure result (null, false, nothing)
// and leave the model as it was.

#include <vector>

#include "geometry/vector.h"

class CComponent;
class CEdge;
class CEntity;
class CEdgeUse;
class CFace;
class CLoop;
class CVertex;

namespace surgery {

// The normal that the operators orient loops about: the plane normal of the
// loop's face, or +z for a loop without a face.
CVector3D LoopNormal(const CLoop* loop);

// A new use of edge after use in loop's cycle, starting where use ends.
CEdgeUse* InsertEdgeTo(CLoop* loop, CEdgeUse* use, CEdge* edge);

// e = (s, t) becomes (s, v); the new edge (v, t) is returned, used wherever e
// is used and added to no component.
CEdge* SplitByVertex(CEdge* e, CVertex* v);
// Replaces e and other, which meet at v (a vertex with exactly these two
// edges), by e alone; other and v are deleted. Does nothing when v has
// another edge count, when the edges do not both end at v, or when either
// edge belongs to a curve.
void CombineTo(CEdge* e, CEdge* other, CVertex* v, CComponent* component);
// Deletes every hole loop that uses e (removing it from its face).
void RemoveAllConnectedInnerLoop(CEdge* e);

// Whether edges lead from vFrom to vTo, each edge starting where the one
// before it ends. An empty chain leads nowhere.
bool IsChain(CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo);
// The chain from vFrom along first to vTo through vertices with a second
// edge, or empty when it does not reach vTo.
std::vector<CEdge*> CollectChain(CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo);

CLoop* SplitLoop(CLoop* loop, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo);
bool CombineOtherLoop(CLoop* loop, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo, CLoop* other);
void CombineOtherWhenEraseEdge(CLoop* l1, CLoop* l2, CEdge* edge);
int RemoveTail(CEdgeUse* use);
void ExchangeEdgeUseWithLoop(CLoop* a, CLoop* b);
CLoop* SplitAtBridgeEdge(CLoop* loop, CEdge* edge);

CFace* SplitFace(CFace* face, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* loop);
void CheckAndMoveInnerLoop(CFace* face, CFace* to);
void CombineOtherFace(CFace* face, CFace* other, CEdge* edge);
CLoop* CombineWithSelf(CFace* face, CEdge* edge);
CLoop* MakeNewHole(CFace* face, CLoop* loop);
void AddHole(CFace* face, CLoop* loop);
void CombineTwoLoops(CFace* face, CLoop* l1, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* l2);
// As SplitFace and CombineTwoLoops, along a chain given edge by edge.
CFace* SplitFaceAlong(CFace* face, CVertex* vFrom, const std::vector<CEdge*>& chain, CVertex* vTo, CLoop* loop);
void CombineTwoLoopsAlong(CFace* face, CLoop* l1, CVertex* vFrom, std::vector<CEdge*> chain, CVertex* vTo, CLoop* l2);

CVertex* PopulateVertex(CComponent* c, const CVector3D& p);
// What PopulateVertex finds at p: the vertex already there (an end point of
// an edge of the component within tolerance), or null and the edges that p
// lies on, which it would split. Changes nothing.
CVertex* FindAtPoint(CComponent* c, const CVector3D& p, std::vector<CEdge*>& edges);
CEdge* AddLine(CComponent* c, const CVector3D& p1, const CVector3D& p2);

// Deletes v when it has no edges, or joins its two edges when v lies on the
// segment between their far ends (see CombineTo).
void CheckDelete(CVertex* v, CComponent* component);

// The uses of an edge's ring from its head, each once.
std::vector<CEdgeUse*> RingOf(const CEdge* e);

// Removes every listing of e from component, and from the component that
// lists it if that is another one: an entity deleted while still listed
// would leave the list pointing at it. An entity may be listed twice.
void Unlist(CEntity* e, CComponent* component);

}  // namespace surgery
