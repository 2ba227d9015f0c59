/*
 * Binds the edge-use, loop, face and texture-projection classes: raw setters, queries, enumerators
 * and Load factories. Setters that relink a cycle, a ring or an owner run their guards first (same
 * loop, own or free use, same edge), then report the touched entities through NoteLoose. The loop
 * and face Load factories accept only parts that nothing owns and that are listed once. Queries
 * are bound straight to the kernel methods, except loop access by index, which LoopAt
 * bounds-checks. Parts are built bottom-up: CEdgeUse.Load makes uses, CLoop.Load gathers them, and
 * CFace.Load gathers the loops.
 */
#include <algorithm>

#include "binding/enumerators.h"
#include "binding/guards.h"
#include "binding/registration.h"

namespace {

// The face's loop at index, or IndexError (the kernel does not check).
CLoop* LoopAt(const CFace& face, int index) {
  // The bounds are checked here. With three loops, indexes 0 to 2 are valid, while 3 and -1 raise
  // IndexError instead of wrapping as Python indexing would.
  if (index < 0 || index >= face.GetNumLoops()) throw py::index_error("loop index out of range");
  return face.GetLoop(index);
}

// A cycle link joins two uses of one loop (or two uses of none): a link into
// another loop would let that loop's walks and deletions reach this one.
void RequireSameLoop(const CEdgeUse& self, const CEdgeUse& other) {
  // Two free uses (both parents null) compare equal and pass, so a hand-built cycle can be linked
  // before any loop owns it.
  if (self.GetParentLoop() != other.GetParentLoop()) throw py::value_error("the edge use belongs to another loop");
}

// A loop's head is one of its own uses, or a use of no loop: a cycle linked
// by hand, which UpdateEdgeUseParent then adopts. Another loop's use would
// leave two loops walking (and deleting) one cycle.
void RequireOwnOrFreeUse(const CLoop& self, const CEdgeUse& use) {
  // A null owner passes as a free use, and so does this loop. Only a use naming a different loop
  // is refused, with that loop's class and identifier in the message.
  const CLoop* owner = use.GetParentLoop();
  if (owner && owner != &self)
    throw py::value_error(std::string("the edge use belongs to ") + owner->GetClassName() + " " +
                          std::to_string(owner->GetID()));
}

// A load takes each listed part over once, and only parts nothing owns yet.
template <class T>
void RequireEachFreeOnce(const std::vector<T*>& parts, void (*requireFree)(const T*), const char* twice) {
  // requireFree runs on each part first, then the part is looked for among the earlier entries.
  // For [a, b, a], the third entry finds a in the first two and raises with the twice message.
  // Nothing is loaded until the whole list passes.
  for (size_t i = 0; i < parts.size(); ++i) {
    requireFree(parts[i]);
    if (std::find(parts.begin(), parts.begin() + i, parts[i]) != parts.begin() + i) throw py::value_error(twice);
  }
}

}  // namespace

// Each setter that relinks reads the old link before changing it. It then passes the old and new
// entities to NoteLoose, so both the displaced and the newly linked ones are noted.
void RegisterUsesLoopsFaces(py::module_& m) {
  EntityClassBinding<CEdgeUse, CEntity> use(m, "CEdgeUse",
                                            "One side of an edge as a loop walks it: linked to the next and previous "
                                            "uses of its loop and to the other uses of its edge.");
  // The cycle and ring links cannot be cut open from a script: every walk
  // of the kernel relies on them leading somewhere.
  use.def("SetNext",
           [](CEdgeUse& self, CEdgeUse* u) {
             // The displaced next use is read before SetNext, so it is noted along with the two
             // uses now linked.
             RequireSameLoop(self, *u);
             CEdgeUse* old = self.Next();
             self.SetNext(u);
             NoteLoose({&self, old, u});
           },
          py::arg("use"), "Links use as the next in the loop's cycle; both uses must belong to the same loop.")
      .def("SetPrev",
           [](CEdgeUse& self, CEdgeUse* u) {
             // As in SetNext, the old previous use is kept for NoteLoose.
             RequireSameLoop(self, *u);
             CEdgeUse* old = self.Prev();
             self.SetPrev(u);
             NoteLoose({&self, old, u});
           },
           py::arg("use"), "Links use as the previous in the loop's cycle; both uses must belong to the same loop.")
      .def("SetParentLoop",
           [](CEdgeUse& self, OrNone<CLoop> loop) {
             // The new loop is not checked. The loop the use used to name is noted along with the
             // use.
             CLoop* old = self.GetParentLoop();
             self.SetParentLoop(loop);
             NoteLoose({&self, old});
           },
           py::arg("loop"), "Sets the loop the use names as its owner (None clears it).")
      .def("SetPartners",
           [](CEdgeUse& self, CEdgeUse* u) {
             // A partner on another edge would join two edges' rings, so it is refused. The old
             // partner is noted after relinking.
             if (u->GetEdge() != self.GetEdge()) throw py::value_error("partners must run along the same edge");
             CEdgeUse* old = self.Partner();
             self.SetPartners(u);
             NoteLoose({&self, old, u});
           },
           py::arg("use"), "Links use as the next partner in the edge's ring; both must run along the same edge.")
      .def("LinkEdge",
           [](CEdgeUse& self, CEdge* edge) {
             // The use must be out of any ring and the edge must be live. The link made here is
             // not passed to NoteLoose.
             RequireOutOfRing(self);
             RequireLive(edge);
             self.LinkEdge(edge);
           },
           py::arg("edge"), "Puts the use into edge's ring of uses; the use must be out of any ring.")
      .def("DelinkEdge",
           [](CEdgeUse& self) {
             // Only the use itself is noted after it leaves the ring.
             self.DelinkEdge();
             NoteLoose({&self});
           },
           "Takes the use out of its edge's ring.")
      .def("Reverse", &CEdgeUse::Reverse, "Turns the use to run the other way along its edge.")
      .def("Prev", &CEdgeUse::Prev, "The previous use in the loop's cycle.")
      .def("Next", &CEdgeUse::Next, "The next use in the loop's cycle.")
      .def("Partner", &CEdgeUse::Partner, "The next use in the edge's ring.")
      .def("GetParentLoop", &CEdgeUse::GetParentLoop, "The loop the use belongs to, or None.")
      .def("GetParentFace", &CEdgeUse::GetParentFace, "The face of the use's loop, or None.")
      .def("PartnersCount", &CEdgeUse::PartnersCount, "The number of uses in the edge's ring, this one included.")
      .def("GetEdge", &CEdgeUse::GetEdge, "The edge the use runs along.")
      .def("GetStartVertex", &CEdgeUse::GetStartVertex,
           "The vertex where the use starts, taking its direction into account.")
      .def("GetEndVertex", &CEdgeUse::GetEndVertex,
           "The vertex where the use ends, taking its direction into account.")
      .def("IsEdgeReversed", &CEdgeUse::IsEdgeReversed, "True when the use runs from the edge's end to its start.")
      .def("GetPartnerFace", &CEdgeUse::GetPartnerFace, "The face of the next use in the edge's ring, or None.");
  DefEnum(use, "EnumPartners", &CEdgeUse::EnumPartners, "An iterator over the other uses in the edge's ring.");
  // A loaded use joins its edge's ring without belonging to any loop: the
  // state of a use the entity factory makes, whose links the ring mirrors and
  // every later unmirroring change notes. Only an edge that is deleted (held
  // by the undo history), which the factory refuses, gets its link watched.
  use.def_static("Load", [](CEdge* edge, bool reversed) {
    // Fresh marks the returned use as newly made. Only a use of a deleted edge is passed to
    // NoteLoose.
    CEdgeUse* loaded = CEdgeUse::Load(edge, reversed);
    if (edge->HasDeleted()) NoteLoose({loaded});
    return Fresh<CEdgeUse>{loaded};
  },
                 py::arg("edge"), py::arg("reversed"),
                 "Makes a use of edge, joined to its ring but belonging to no loop.");

  EntityClassBinding<CLoop, CEntity> loop(m, "CLoop",
                                          "A closed cycle of edge uses bounding a face: its outer boundary or a hole.");
  loop.def("SetEdgeUseHead",
           [](CLoop& self, OrNone<CEdgeUse> u) {
             // None skips the ownership check and empties the cycle. The old head is read before
             // the change, so the loop, the old head and the old head's cycle (NoteLooseUses with
             // false) are all noted.
             if (u.ptr) RequireOwnOrFreeUse(self, *u.ptr);
             CEdgeUse* old = self.GetEdgeUseHead();
             self.SetEdgeUseHead(u);
             NoteLoose({&self, old});
             NoteLooseUses(old, false);
           },
           py::arg("use"),
           "Sets the first use of the loop's cycle (None empties it); the use must be this loop's or belong to none.")
      .def("SetParentFace",
           [](CLoop& self, OrNone<CFace> f) {
             // The face the loop used to name is noted with the loop. The new face is not checked.
             CFace* old = self.GetParentFace();
             self.SetParentFace(f);
             NoteLoose({&self, old});
           },
           py::arg("face"), "Sets the face the loop names as its owner (None clears it).")
      .def("AddEdgeUseToTail",
           [](CLoop& self, CEdgeUse* use) {
             // The use must belong to no loop, and the cycle must be closed at its head, before
             // the use is appended at the tail.
             RequireUseFree(use);
             RequireClosedAtHead(&self);
             self.AddEdgeUseToTail(use);
           },
           py::arg("use"), "Appends use, which belongs to no loop, at the end of the cycle.")
      .def("RemoveEdgeUse",
           [](CLoop& self, CEdgeUse* use) {
             // Same test as RequireSameLoop, but against this loop. A free use is refused too,
             // since its null parent differs from this loop.
             if (use->GetParentLoop() != &self) throw py::value_error("the edge use belongs to another loop");
             self.RemoveEdgeUse(use);
           },
           py::arg("use"), "Takes use, one of this loop's, out of the cycle.")
      .def("SetIsOuterLoop", &CLoop::SetIsOuterLoop,
           py::arg("outer"), "Marks the loop as a face's outer boundary (True) or a hole.")
      .def("SetIsConvex", &CLoop::SetIsConvex, py::arg("convex"), "Records whether the loop is convex.")
      .def("ComputeIsConvex", &CLoop::ComputeIsConvex,
           py::arg("normal"), "Works out whether the loop is convex seen along normal, and records it.")
      .def("Flip", &CLoop::Flip, "Reverses the direction of every use in the loop.")
      .def("UpdateEdgeUseParent", &CLoop::UpdateEdgeUseParent,
           "Makes every use of the cycle name this loop as its owner.")
      .def("FindCoplaneFace", &CLoop::FindCoplaneFace,
           "A face in the plane of this loop's face whose outer loop runs along this loop's edges, or None.")
      .def("FindEdgeUseBeforVertex", &CLoop::FindEdgeUseBeforVertex,
           py::arg("vertex"), "The use of the cycle that ends at vertex, or None.")
      .def("GetParentFace", &CLoop::GetParentFace, "The face the loop belongs to, or None.")
      .def("GetEdgeUseHead", &CLoop::GetEdgeUseHead, "The first use of the cycle, or None.")
      .def("IsOuterLoop", &CLoop::IsOuterLoop, "True when the loop is its face's outer boundary.")
      .def("IsConvex", &CLoop::IsConvex, "True when the loop was found convex.")
      .def("GetEdgeCount", &CLoop::GetEdgeCount, "The number of uses in the cycle.")
      .def("GetEdgeCountSafe", &CLoop::GetEdgeCountSafe,
           "The number of uses in the cycle, stopping at a broken cycle and at the kernel's limit.")
      .def("ComputeDirection", &CLoop::ComputeDirection,
           py::arg("normal"), "The loop's signed area seen along normal: positive when it turns counterclockwise.")
      .def("TestOrientation", &CLoop::TestOrientation,
           py::arg("normal"), "True when the loop turns counterclockwise seen along normal.");
  DefEnum(loop, "EnumEdgeUse", &CLoop::EnumEdgeUse, "An iterator over the uses of the cycle.");
  DefEnum(loop, "EnumVertices", &CLoop::EnumVertices, "An iterator over the start vertices of the cycle's uses.");
  loop.def_static("Load", [](bool isOuter, bool isConvex, const std::vector<CEdgeUse*>& uses) {
    // The uses must be free and each listed once. The loop is then built from them in list order
    // and returned as Fresh.
    RequireEachFreeOnce(uses, RequireUseFree, "CLoop.Load lists one edge use twice");
    return Fresh<CLoop>{CLoop::Load(isOuter, isConvex, uses)};
  },
                  py::arg("is_outer"), py::arg("is_convex"), py::arg("uses"),
                  "Makes a loop from uses that belong to no loop yet, in the order given.");

  EntityClassBinding<CFace, CDrawingElement> face(m, "CFace",
                                                  "A planar region bounded by an outer loop, with any number of "
                                                  "holes.");
  // Plain setters and queries here are bound straight to the kernel. Only loop access by index
  // goes through LoopAt.
  face.def("SetPlane", &CFace::SetPlane, py::arg("plane"), "Sets the face's plane.")
      .def("SetMaterial",
           [](CFace& self, OrNone<CMaterial> mat) {
             // Only the face is noted after its material changes. None passes a null material.
             self.SetMaterial(mat);
             NoteLoose({&self});
           },
           py::arg("material"), "Sets the face's material (None for the default).")
      .def("SetTextureCoords",
           [](CFace& self, OrNone<CFaceTextureCoords> t) {
             // As for the material, only the face is noted. None passes a null projection.
             self.SetTextureCoords(t);
             NoteLoose({&self});
           },
           py::arg("coords"), "Sets the face's texture projection (None removes it).")
      .def("AddLoop",
           [](CFace& self, CLoop* loop) {
             // The loop must belong to no face before AddLoop lists it on this face.
             RequireLoopFree(loop);
             self.AddLoop(loop);
           },
           py::arg("loop"), "Adds loop, which belongs to no face, to the face's loops.")
      .def("RemoveLoop", &CFace::RemoveLoop, py::arg("loop"), "Removes loop from the face and deletes it.")
      .def("RemoveLoopNotDelete", &CFace::RemoveLoopNotDelete,
           py::arg("loop"), "Removes loop from the face, keeping the loop.")
      .def("UpdatePlane", &CFace::UpdatePlane,
           "Refits the plane to the outer loop; True when every outer vertex lies on the new plane.")
      .def("UpdatePlane2", &CFace::UpdatePlane2,
           "Refits the plane to the outer loop from the turns at its corners; True when every outer vertex lies on "
           "it.")
      .def("Flip", &CFace::Flip, "Turns the face over: negates the plane and reverses every loop.")
      .def("MarkDirty", &CFace::MarkDirty, "Drops the cached bounding box so that it is computed again.")
      .def("GetNumLoops", &CFace::GetNumLoops, "The number of loops, the outer one included.")
      .def("GetOuterLoop", [](const CFace& self) { return LoopAt(self, 0); },
           "The face's outer loop; IndexError for a face without loops.")
      .def("GetInnerLoop", &LoopAt,
           py::arg("index"), "The face's loop at index (0 is the outer loop); IndexError when out of range.")
      .def("GetLoop", &LoopAt,
           py::arg("index"), "The face's loop at index (0 is the outer loop); IndexError when out of range.")
      .def("GetPlane", &CFace::GetPlane, "The face's plane.")
      .def("GetMaterial", &CFace::GetMaterial, "The face's material, or None.")
      .def("GetTextureCoords", &CFace::GetTextureCoords, "The face's texture projection, or None.")
      .def("ExtendToBoundingBox", &CFace::ExtendToBoundingBox,
           py::arg("box"), "Grows box so that it contains the face's outer loop.")
      .def("GetBoundingBox", &CFace::GetBoundingBox, "The box of the outer loop's vertices.")
      .def("RayTestWithMatrix", &CFace::RayTestWithMatrix,
           py::arg("ray"), py::arg("matrix"),
           "True when ray, carried by matrix into the face's space, hits the face.")
      .def("RayTest", &CFace::RayTest, py::arg("ray"), "True when ray hits the face (points on the boundary count).")
      .def("RayTestPoint", &CFace::RayTestPoint,
           py::arg("ray"), py::arg("hit"), "True when ray hits the face; the hit point is written into hit.")
      .def("IsEdgeOnFace", &CFace::IsEdgeOnFace,
           py::arg("start"), py::arg("first"), py::arg("last"), py::arg("end"),
           "True when the chain of edges from start along first runs inside the face until it reaches end.");
  DefEnum(face, "EnumVertices", &CFace::EnumVertices, "An iterator over the vertices of every loop of the face.");
  DefEnum(face, "EnumEdges", &CFace::EnumEdges, "An iterator over the edges of every loop of the face.");
  DefEnum(face, "EnumEdgeUse", &CFace::EnumEdgeUse, "An iterator over the edge uses of every loop of the face.");
  DefEnum(face, "EnumLoops", &CFace::EnumLoops, "An iterator over the face's loops, the outer one first.");
  face.def_static("Load", [](bool hidden, const CPlane& plane, const std::vector<CLoop*>& loops,
                             OrNone<CMaterial> material, OrNone<CFaceTextureCoords> coords) {
    // The loops are checked as CLoop.Load checks its uses: each must be free and listed once.
    // Material and coords may be None.
    RequireEachFreeOnce(loops, RequireLoopFree, "CFace.Load lists one loop twice");
    return Fresh<CFace>{CFace::Load(hidden, plane, loops, material, coords)};
  },
                  py::arg("hidden"), py::arg("plane"), py::arg("loops"), py::arg("material"), py::arg("coords"),
                  "Makes a face from loops that belong to no face yet, part of no model.");

  EntityClassBinding<CFaceTextureCoords, CEntity> coords(m, "CFaceTextureCoords",
                                                         "The texture projection of a face: a 3x3 matrix from face "
                                                         "space to texture space.");
  // Load is bound straight to the kernel, with no checks on matrix. GetFrontTextureCoords returns
  // a copy of the stored matrix, since its lambda returns by value.
  coords.def_static("Load", &CFaceTextureCoords::Load, py::arg("matrix"), "Makes a texture projection from matrix.")
      .def("GetFrontTextureCoords", [](const CFaceTextureCoords& c) { return c.matrix; }, "The projection matrix.");
}
