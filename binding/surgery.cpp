// The topology operators and erasing, as methods of the entity classes.
//
// The operators walk loop cycles and edge rings and trust them; a script can
// damage both with the raw setters. Before an operator runs, the structures
// it will walk are checked here: a damaged one raises ValueError and nothing
// changes.
#include <string>
#include <unordered_set>
#include <vector>

#include "binding/guards.h"
#include "binding/registration.h"
#include "operations/surgery.h"
#include "operations/erase.h"

namespace {

// The edges that a new vertex at p would split must be sound: a split walks
// each use's loop to insert the new use after it (ValueError, nothing changed).
void RequireSplittableAt(CComponent& c, const CVector3D& p) {
  // FindAtPoint fills edges with the edges that a vertex at p would split. When it returns true,
  // the function returns at once and checks none of them, so only a false result leads to the
  // checks below.
  std::vector<CEdge*> edges;
  if (surgery::FindAtPoint(&c, p, edges)) return;
  // One set is handed to every RequireSoundEdge call here, so the calls share what has already
  // been checked. When no edges were found, nothing is checked.
  std::unordered_set<const CLoop*> checked;
  for (const CEdge* e : edges) RequireSoundEdge(e, &checked);
}

// Class name and identifier for the ValueError messages below, as in "CLoop 12". A deleted entity
// shows its negative identifier.
std::string Label(const CEntity& e) { return std::string(e.GetClassName()) + " " + std::to_string(e.GetID()); }

// Null entries are skipped, so an argument that may be None is checked only when it is given.
// Every other entry must pass RequireLive, in list order, and the first failure raises.
void RequireAllLive(std::initializer_list<const CEntity*> entities) {
  for (const CEntity* e : entities)
    if (e) RequireLive(e);
}

// Each edge is checked on its own, without the shared set that RequireSplittableAt passes. An
// empty chain passes.
void RequireSoundChain(const std::vector<CEdge*>& edges) {
  for (const CEdge* e : edges) RequireSoundEdge(e);
}

// Membership is asked of the face through Lists. A loop that the face does not list raises
// ValueError naming both, as in "CLoop 7 is not a loop of CFace 3".
void RequireListedLoop(const CFace& face, const CLoop* loop) {
  if (!face.Lists(loop)) throw py::value_error(Label(*loop) + " is not a loop of " + Label(face));
}

// Only the use's parent pointer is compared with this loop. The ValueError names both, as in
// "CEdgeUse 9 is not a use of CLoop 4".
void RequireOwnUse(const CLoop& loop, const CEdgeUse* use) {
  if (use->GetParentLoop() != &loop) throw py::value_error(Label(*use) + " is not a use of " + Label(loop));
}

// Checks the component and hands it back, so the check runs while a RequireAllLive list is being
// built. In CombineTo the component is therefore checked before the vertex.
CComponent* RecordingArgument(CComponent* c) {
  RequireLive(c);
  return c;
}

}  // namespace

// Every method below runs all its Require checks before Recorded is called, so a check that raises
// does so before the operator runs. A method returns the operator's result only where its lambda
// returns Recorded's value.
void RegisterSurgery(py::module_& m) {
  // Adds the methods to the class already registered as CEdge in the module, with CDrawingElement
  // as its base.
  auto edge = EntityClassBinding<CEdge, CDrawingElement>(m.attr("CEdge"));
  edge.def("SplitByVertex",
           [](CEdge& self, CVertex* v) {
             // The edge being split must be sound and the vertex live. The new edge that Recorded
             // returns is the method's result.
             RequireSoundEdge(&self);
             RequireLive(v);
             return Recorded([&] { return surgery::SplitByVertex(&self, v); });
           },
           py::arg("vertex"),
           "Splits the edge at vertex: this edge ends there and the new edge, which is returned, runs on to the old "
           "end.")
      .def("CombineTo",
           [](CEdge& self, CEdge* other, CVertex* v, CComponent* c) {
             // Both edges must be sound. CombineTo's result is dropped, so the script gets None.
             RequireSoundEdge(&self);
             RequireSoundEdge(other);
             RequireAllLive({v, RecordingArgument(c)});
             Recorded([&] { return surgery::CombineTo(&self, other, v, c); });
           },
           py::arg("other"), py::arg("vertex"), py::arg("component"),
           "Joins other, which meets this edge at vertex, onto this edge; other and vertex are deleted.")
      .def("FindInnerLoop", &CEdge::FindInnerLoop, "A hole (inner loop) that uses the edge, or None.")
      .def("RemoveAllConnectedInnerLoop",
           [](CEdge& self) {
             // Only this edge is checked before the holes that use it are deleted.
             RequireSoundEdge(&self);
             Recorded([&] { return surgery::RemoveAllConnectedInnerLoop(&self); });
           },
           "Deletes every hole that uses the edge, removing it from its face.")
      .def("Erase", [](CEdge& self, OrNone<CComponent> c) {
        // Snapshots (identifier 0) are refused first, for any edge. The component argument is
        // passed on to EraseElement as given, None included.
        RequireNoSnapshot(&self);
        // A deleted edge (negative identifier) only leaves its lists, walking
        // nothing around it: the checks are for the erase proper.
        if (self.GetID() > 0 && self.GetParentComponent()) RequireSoundEdge(&self);
        // A deleted element only leaves its lists: no operation of its own,
        // whose start would discard the redo history that holds it.
        if (self.GetID() < 0)
          EraseElement(&self, c);
        else
          Recorded([&] { EraseElement(&self, c); });
      },
           py::arg("component"),
           "Erases the edge from the component that holds it (the argument is not used): coplanar faces on either "
           "side merge, the faces it still bounds go, and so do vertices it leaves without edges.");

  auto loop = EntityClassBinding<CLoop, CEntity>(m.attr("CLoop"));
  loop.def("InsertEdgeTo",
           [](CLoop& self, CEdgeUse* use, CEdge* e) {
             // The loop's cycle and the edge are checked, and use must name this loop, since the
             // new use goes in after it.
             RequireSoundLoop(&self);
             RequireOwnUse(self, use);
             RequireSoundEdge(e);
             return Recorded([&] { return surgery::InsertEdgeTo(&self, use, e); });
           },
           py::arg("use"), py::arg("edge"), "Inserts a use of edge after use in the loop's cycle, and returns it.")
      .def("Split",
           [](CLoop& self, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo) {
             // The loop, both end vertices and each edge of the chain are checked before the split
             // is recorded.
             RequireSoundLoop(&self);
             RequireAllLive({vFrom, vTo});
             RequireSoundChain(edges);
             return Recorded([&] { return surgery::SplitLoop(&self, vFrom, edges, vTo); });
           },
           py::arg("start"), py::arg("edges"), py::arg("end"),
           "Splits the loop along the chain of edges from start to end, and returns the new loop.")
      .def("CombineOtherLoop",
           [](CLoop& self, CVertex* vFrom, const std::vector<CEdge*>& edges, CVertex* vTo, CLoop* other) {
             // Both loops are checked in full, then the end vertices and the chain. The True or
             // False from the operator is returned.
             RequireSoundLoop(&self);
             RequireSoundLoop(other);
             RequireAllLive({vFrom, vTo});
             RequireSoundChain(edges);
             return Recorded([&] { return surgery::CombineOtherLoop(&self, vFrom, edges, vTo, other); });
           },
           py::arg("start"), py::arg("edges"), py::arg("end"), py::arg("other"),
           "Joins other into this loop along the chain of edges from start to end; True when they were joined.")
      .def("CombineOtherWhenEraseEdge",
           [](CLoop& self, CLoop* other, CEdge* e) {
             // Both loops and the shared edge are checked. The operator's result is dropped, so
             // the script gets None.
             RequireSoundLoop(&self);
             RequireSoundLoop(other);
             RequireSoundEdge(e);
             Recorded([&] { return surgery::CombineOtherWhenEraseEdge(&self, other, e); });
           },
           py::arg("other"), py::arg("edge"), "Joins other into this loop as edge, which they share, is erased.")
      .def("remove_tail",
           [](CLoop& self, OrNone<CEdgeUse> use) {
             // None returns 0 before any check, so even a damaged loop answers 0 for it.
             if (!use.ptr) return 0;
             RequireSoundLoop(&self);
             RequireOwnUse(self, use.ptr);
             return Recorded([&] { return surgery::RemoveTail(use.ptr); });
           },
           py::arg("use"),
           "Removes the pairs of consecutive uses of one edge, peeled outwards from use; returns how many (0 for "
           "None).")
      .def("exchange_edgeuse_with_loop", [](CLoop& self, CLoop* other) {
        // The cycles of both loops are swapped, so both loops are checked.
        RequireSoundLoop(&self);
        RequireSoundLoop(other);
        Recorded([&] { return surgery::ExchangeEdgeUseWithLoop(&self, other); });
      },
           py::arg("other"), "Swaps the cycles of uses of this loop and other.");

  auto face = EntityClassBinding<CFace, CDrawingElement>(m.attr("CFace"));
  face.def("Split",
           [](CFace& self, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* l) -> CFace* {
             // The face, the listed loop, the end vertices and the two named edges are checked
             // first. The chain between them is known only once CollectChain walks it.
             RequireSoundFace(&self);
             RequireListedLoop(self, l);
             RequireAllLive({vFrom, vTo});
             RequireSoundEdge(first);
             RequireSoundEdge(last);
             // The chain is walked before anything changes; its edges must be sound too.
             RequireSoundChain(surgery::CollectChain(vFrom, first, last, vTo));
             return Recorded([&] { return surgery::SplitFace(&self, vFrom, first, last, vTo, l); });
           },
           py::arg("vertex1"), py::arg("edge1"), py::arg("edge2"), py::arg("vertex2"), py::arg("loop"),
           "Splits the face along the chain of edges from vertex1 (starting with edge1) to vertex2 (ending with "
           "edge2) across loop, and returns the new face.")
      .def("CheckAndMoveInnerLoop",
           [](CFace& self, CFace* to) {
             // Both faces are checked before the same-face test, so a damaged face raises its own
             // error even when to is this face.
             RequireSoundFace(&self);
             RequireSoundFace(to);
             if (to == &self) throw py::value_error("the holes cannot move to the face they are in");
             Recorded([&] { return surgery::CheckAndMoveInnerLoop(&self, to); });
           },
           py::arg("face"), "Moves the holes of this face that lie outside it over to face.")
      .def("CombineOtherFace",
           [](CFace& self, CFace* other, CEdge* e) {
             // Both faces and the edge they share are checked. The operator's result is dropped.
             RequireSoundFace(&self);
             RequireSoundFace(other);
             RequireSoundEdge(e);
             Recorded([&] { return surgery::CombineOtherFace(&self, other, e); });
           },
           py::arg("other"), py::arg("edge"), "Joins other, which shares edge with this face, into this face.")
      .def("CombineWithSelf",
           [](CFace& self, CEdge* e) {
             // CombineWithSelf returns the split-off piece, which becomes the method's result.
             RequireSoundFace(&self);
             RequireSoundEdge(e);
             return Recorded([&] { return surgery::CombineWithSelf(&self, e); });
           },
           py::arg("edge"),
           "Splits the face's loop at edge, a bridge it uses twice; an inner piece becomes a hole. Returns the piece.")
      .def("MakeNewHole",
           [](CFace& self, CLoop* l) {
             // The loop's cycle is copied, not taken, so the loop only has to be sound and may
             // still belong to a face, unlike AddHole's.
             RequireSoundFace(&self);
             RequireSoundLoop(l);
             return Recorded([&] { return surgery::MakeNewHole(&self, l); });
           },
           py::arg("loop"), "Adds a copy of loop's cycle to this face as a hole, and returns the new loop.")
      .def("AddHole",
           [](CFace& self, CLoop* l) {
             // AddHole takes the loop itself, so the loop must also belong to no face.
             RequireSoundFace(&self);
             RequireSoundLoop(l);
             RequireLoopFree(l);
             Recorded([&] { return surgery::AddHole(&self, l); });
           },
           py::arg("loop"),
           "Adds loop, which belongs to no face, as a hole of this face, turning it to run the hole's way.")
      .def("CombineTwoLoops",
           [](CFace& self, CLoop* l1, CVertex* vFrom, CEdge* first, CEdge* last, CVertex* vTo, CLoop* l2) {
             // Both loops must be listed by this face and must be different loops. The chain is
             // then collected and checked as in Split.
             RequireSoundFace(&self);
             RequireListedLoop(self, l1);
             RequireListedLoop(self, l2);
             if (l1 == l2) throw py::value_error("the two loops must differ");
             RequireAllLive({vFrom, vTo});
             RequireSoundEdge(first);
             RequireSoundEdge(last);
             RequireSoundChain(surgery::CollectChain(vFrom, first, last, vTo));
             Recorded([&] { return surgery::CombineTwoLoops(&self, l1, vFrom, first, last, vTo, l2); });
           },
           py::arg("loop1"), py::arg("vertex1"), py::arg("edge1"), py::arg("edge2"), py::arg("vertex2"),
           py::arg("loop2"),
           "Joins two loops of the face along the chain of edges from vertex1 (starting with edge1) to vertex2 "
           "(ending with edge2).")
      .def("Erase", [](CFace& self, CComponent* c) {
        // Unlike the edge's Erase, the component is required here and must be live. A deleted face
        // skips the soundness check.
        RequireNoSnapshot(&self);
        if (self.GetID() > 0) RequireSoundFace(&self);
        RequireLive(c);
        // A deleted element only leaves its lists: no operation of its own,
        // whose start would discard the redo history that holds it.
        if (self.GetID() < 0)
          EraseElement(&self, c);
        else
          Recorded([&] { EraseElement(&self, c); });
      },
           py::arg("component"),
           "Takes the face out of component and deletes it through the undo manager; its edges stay.");

  auto vertex = EntityClassBinding<CVertex, CEntity>(m.attr("CVertex"));
  // The bool argument is ignored. Every edge at the vertex, by index from 0 to GetEdgeCount() - 1,
  // is checked, since the operator may join two of them.
  vertex.def("CheckDelete", [](CVertex& self, CComponent* c, bool) {
    RequireLive(&self);
    RequireLive(c);
    for (int i = 0; i < self.GetEdgeCount(); ++i) RequireSoundEdge(self.GetEdgeByIndex(i));
    Recorded([&] { return surgery::CheckDelete(&self, c); });
  },
             py::arg("component"), py::arg("unused"),
             "Deletes the vertex when it has no edges, or joins its two edges when it lies between their far ends.");

  auto drawing = EntityClassBinding<CDrawingElement, CEntity>(m.attr("CDrawingElement"));
  drawing.def("Erase", [](CDrawingElement& self, CComponent* c) {
    // The checks are keyed on Type, so this method checks an edge's or a face's structure as their
    // own Erase does. Snapshots, a dead component and an owned element are refused for every
    // class.
    RequireNoSnapshot(&self);
    // Called as the base's method on an edge or a face, it is theirs.
    if (self.Type() == kTypeEdge && self.GetID() > 0 && self.GetParentComponent())
      RequireSoundEdge(static_cast<CEdge*>(&self));
    if (self.Type() == kTypeFace && self.GetID() > 0) RequireSoundFace(static_cast<CFace*>(&self));
    RequireLive(c);
    RequireUnowned(&self, nullptr);  // a model's own components go with the model
    // A deleted element only leaves its lists: no operation of its own,
        // whose start would discard the redo history that holds it.
        if (self.GetID() < 0)
          EraseElement(&self, c);
        else
          Recorded([&] { EraseElement(&self, c); });
  },
              py::arg("component"),
              "Erases the element as its own class does; any other element leaves component and is deleted through "
              "the undo manager.");

  auto component = EntityClassBinding<CComponent, CDrawingElement>(m.attr("CComponent"));
  // PopulateVertex may split the edge that p lies on, so the edges at p are checked first. The
  // vertex it finds or makes is returned.
  component.def("PopulateVertex", [](CComponent& self, const CVector3D& p) {
             RequireSplittableAt(self, p);
             return Recorded([&] { return surgery::PopulateVertex(&self, p); });
           },
                py::arg("point"), "The vertex at point: an existing one, or a new one splitting the edge it lies on.")
      .def("AddLine", [](CComponent& self, const CVector3D& p1, const CVector3D& p2) {
        // Pieces that splitting at p1 makes of sound edges are sound too, so
        // both points are checked before anything changes.
        RequireSplittableAt(self, p1);
        RequireSplittableAt(self, p2);
        return Recorded([&] { return surgery::AddLine(&self, p1, p2); });
      },
           py::arg("start"), py::arg("end"),
           "Adds an edge from start to end to the component, reusing or splitting at the vertices it meets; returns "
           "the edge.");
}
