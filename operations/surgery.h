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

// Cuts loop along the chain `edges` from vFrom to vTo (both on the loop):
// the loop keeps one side, the new loop returned (of no face) the other,
// each using the chain once. A chain leaving and returning at one vertex
// splits off the chain alone. Outer loops end counter-clockwise about
// LoopNormal, a hole's pieces clockwise. Null, with nothing changed, when a
// vertex is not on the loop or the chain does not lead from vFrom to vTo;
// null too when a side's area is below the degenerate limit (that side is
// deleted again and the loop keeps the other).
CLoop* SplitLoop(CLoop* loop, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo);
// Joins other into loop along the chain `edges` from vFrom (on loop) to vTo
// (on other), used once in each direction: other's uses move to loop and
// other is left empty (not deleted). False, with nothing changed, when the
// loops are one, a vertex is missing or the chain does not lead vFrom to vTo.
bool CombineOtherLoop(CLoop* loop, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo, CLoop* other);
// Splices l2 into l1 across the run of edges they share around `edge`
// (l2 flipped first when both run the edge the same way); the shared uses
// are deleted and l2 is left empty. Changes nothing when the loops are one,
// either lacks a use of edge, or no splice is defined (all of l1 shared, a
// loop of one use, a run longer than l2).
void CombineOtherWhenEraseEdge(CLoop* l1, CLoop* l2, CEdge* edge);
// Deletes the pairs of adjacent uses of one edge around `use` (a dangling
// tail run out and back) and returns how many pairs went. `use` may be gone
// afterwards.
int RemoveTail(CEdgeUse* use);
// Swaps the two loops' cycles; each use then names the loop holding it.
void ExchangeEdgeUseWithLoop(CLoop* a, CLoop* b);
// Removes a bridge edge used twice by loop: the cycle falls in two, the
// part keeping the outer side stays in loop and the other is returned as a
// new loop (outer when it encloses positive area, of loop's face). Both uses
// are deleted; dangling tails left over are peeled off. Null when the edge
// is not used twice by the loop, or when it dangles (no loop is split off).
CLoop* SplitAtBridgeEdge(CLoop* loop, CEdge* edge);

// Splits face along the chain from vFrom through first ... last to vTo,
// which cuts `loop` (one of face's loops): the piece SplitLoop returns
// becomes the outer loop of a new face with face's plane, material and
// texture coordinates, which takes the holes now outside face. Returns the
// new face (in no component), or null with nothing changed as SplitLoop.
CFace* SplitFace(CFace* face, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* loop);
// Moves to `to` every hole of face with a vertex outside face's outer loop.
void CheckAndMoveInnerLoop(CFace* face, CFace* to);
// Merges other into face across `edge`, which both use: their outer loops
// are spliced (CombineOtherWhenEraseEdge) and other's holes move to face.
// other keeps no loop use but is not deleted; the caller erases it. Does
// nothing when either face lacks a use of edge or they are one face.
void CombineOtherFace(CFace* face, CFace* other, CEdge* edge);
// Removes a bridge edge used twice by one of face's loops (SplitAtBridgeEdge):
// an inner piece becomes a hole of face, an outer piece belongs to no face.
// Returns the piece, or null when none is split off.
CLoop* CombineWithSelf(CFace* face, CEdge* edge);
// Adds to face a new hole that copies loop's cycle (new uses of the same
// edges), oriented as a hole; loop itself is not changed.
CLoop* MakeNewHole(CFace* face, CLoop* loop);
// Makes loop a hole of face, flipped to run clockwise about face's normal.
void AddHole(CFace* face, CLoop* loop);
// Joins two loops of face along the chain from vFrom through first ... last
// to vTo (on l1 and l2): the outer loop, or else l1, takes the other's uses
// and the emptied loop leaves face. Nothing changes when the chain is empty
// or does not join the loops (as CombineOtherLoop).
void CombineTwoLoops(CFace* face, CLoop* l1, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* l2);
// As SplitFace and CombineTwoLoops, along a chain given edge by edge.
CFace* SplitFaceAlong(CFace* face, CVertex* vFrom, const std::vector<CEdge*>& chain, CVertex* vTo, CLoop* loop);
void CombineTwoLoopsAlong(CFace* face, CLoop* l1, CVertex* vFrom, std::vector<CEdge*> chain, CVertex* vTo, CLoop* l2);

// The vertex of component c at p: an edge end within tolerance, or else a
// new vertex (in no list) that splits every edge of c that p lies on, the
// pieces added to c.
CVertex* PopulateVertex(CComponent* c, const CVector3D& p);
// What PopulateVertex finds at p: the vertex already there (an end point of
// an edge of the component within tolerance), or null and the edges that p
// lies on, which it would split. Changes nothing.
CVertex* FindAtPoint(CComponent* c, const CVector3D& p, std::vector<CEdge*>& edges);
// The edge of c between the vertices PopulateVertex gives at p1 and p2: an
// existing edge between them, or a new one added to c (unmerged: the merge
// intersects it with the rest later).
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
