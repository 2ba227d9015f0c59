/*
 * Binds the kernel's vertices and edges to Python: queries go straight to kernel methods, while
 * link-changing calls are wrapped. A wrapper first checks with RequireLive that the entities it
 * links are live. It reads any link the call will replace, calls the kernel, then passes the
 * edited entity and the replaced one to NoteLoose. Segment queries go through Segment, which
 * refuses an edge with an open end. Load functions wrap their result in Fresh. Both classes are
 * built with EntityClassBinding on a base class, so CEntity and CDrawingElement must be registered
 * in m before this runs.
 */
#include "binding/enumerators.h"
#include "binding/guards.h"
#include "binding/registration.h"

namespace {

// The segment queries read both end points; an edge with a cleared vertex slot
// (after DisconnectVertex) has no segment to ask about.
const CEdge& Segment(const CEdge& e) {
  // Either slot may be null, for example after DisconnectVertex; raising here keeps the segment
  // query from reading a missing end.
  if (!e.GetStartVertex() || !e.GetEndVertex())
    throw py::value_error("CEdge is not connected to both of its vertices");
  // The same edge is returned so the caller can chain the query straight onto the call.
  return e;
}

}  // namespace

void RegisterVerticesEdges(py::module_& m) {
  // CEntity is named as the Python base, so it must already be bound when this line runs.
  EntityClassBinding<CVertex, CEntity> vertex(m, "CVertex", "A point of the model where edges meet.");
  // A live view of the position, like DefViewProperty; writes through it are
  // not kernel calls, so the vertex is marked changed for the check at commit.
  vertex.def_property(
      "p",
      [](CVertex& self) -> CVector3D& {
        // The vertex is noted on every read, not only on writes. The returned reference lets
        // Python change components later without any setter running.
        wrapper_state::NotePositionView(&self);
        return self.position;
      },
      [](CVertex& self, const CVector3D& p) {
        // Assigning a whole vector takes this path and notes the change itself, unlike in-place
        // writes through the live view.
        self.NoteChange(false);
        self.position = p;
      },
      py::return_value_policy::reference_internal,
                      "The vertex's position, as a live vector: writing to it moves the vertex.");
  // Bound straight to the kernel method with no wrapper, so nothing here calls RequireLive or
  // NoteLoose.
  vertex.def("SetPosition", &CVertex::SetPosition,
             py::arg("point"), "Moves the vertex to point, recording the change.")
      .def("AddEdge",
           [](CVertex& self, CEdge* edge, bool splitCurve) {
             // Both sides are checked before the kernel links them, so a deleted vertex or edge
             // raises instead of being listed.
             RequireLive(&self);
             RequireLive(edge);
             self.AddEdge(edge, splitCurve);
             // Only the vertex is noted here; RemoveEdge below notes the edge instead.
             NoteLoose({&self});
           },
           py::arg("edge"), py::arg("split_curve"),
           "Lists edge among the vertex's edges; with split_curve, a curve running through the vertex is split there "
           "first.")
      .def("RemoveEdge",
           [](CVertex& self, CEdge* edge) {
             // Unlike AddEdge, no liveness check runs before the kernel call.
             self.RemoveEdge(edge);
             // The edge, not the vertex, is passed to NoteLoose after removal.
             NoteLoose({edge});
           },
           py::arg("edge"), "Removes edge from the vertex's list of edges.")
      .def("Pos", [](const CVertex& v) { return v.Pos(); }, "A copy of the vertex's position.")
      .def("GetEdgeCount", &CVertex::GetEdgeCount, "The number of edges that meet at the vertex.")
      .def("GetEdgeByIndex", &CVertex::GetEdgeByIndex,
           py::arg("index"),
           "The vertex's edge at index (unchecked by the kernel: index must be below GetEdgeCount).")
      .def("HasEdge", &CVertex::HasEdge, py::arg("edge"), "True when edge is one of the vertex's edges.")
      .def("GetAnotherEdge", &CVertex::GetAnotherEdge,
           py::arg("edge"), "Another edge of the vertex than edge, or None.")
      .def("FindEdgeByOtherVertex", &CVertex::FindEdgeByOtherVertex,
           py::arg("vertex"), "The edge joining this vertex to vertex, or None.")
      .def("FindEuByFace", &CVertex::FindEuByFace,
           py::arg("face"), "A use in face of one of the vertex's edges, or None.")
      // (found, edgeA, edgeB); both edges None when not found.
      .def("GetCurvePoint",
           [](const CVertex& v) {
             // The kernel's result struct is unpacked into a plain tuple so Python can destructure
             // it as found, a, b.
             const RBoolEntity2 r = v.GetCurvePoint();
             return py::make_tuple(r.found, r.edgeA, r.edgeB);
           },
           "(found, edge_a, edge_b): the two edges of one curve that meet at the vertex; both edges are None when "
           "not found.")
      .def("IsCurveVertex", &CVertex::IsCurveVertex,
           "True when the vertex lies inside a curve (two of its edges belong to one curve).")
      .def("TestCurveSplit", &CVertex::TestCurveSplit,
           "Splits the curve that runs through the vertex there (a closed curve is not cut at its first vertex).");
  DefEnum(vertex, "EnumEdges", &CVertex::EnumEdges, "An iterator over the edges that meet at the vertex.");
  DefEnum(vertex, "EnumLoops", &CVertex::EnumLoops, "An iterator over the loops that pass through the vertex.");
  // The new vertex names no other entity, so nothing needs a liveness check before it is wrapped
  // in Fresh.
  vertex.def_static("Load", [](const CVector3D& p) { return Fresh<CVertex>{CVertex::Load(p)}; },
                    py::arg("point"), "Makes a vertex at point, part of no model yet.");

  // CDrawingElement is named as the Python base, so it must be bound before this line.
  EntityClassBinding<CEdge, CDrawingElement> edge(m, "CEdge",
                                                  "A straight edge between two vertices, with the ring of uses that "
                                                  "faces make of it.");
  edge.def("SetSoft", &CEdge::SetSoft, py::arg("soft"), "Marks the edge soft (True) or hard.")
      .def("SetSmooth", &CEdge::SetSmooth, py::arg("smooth"), "Marks the edge smooth (True) or not.")
      .def("DisconnectVertex",
           [](CEdge& self, CVertex* v) {
             // After this, IsPointOn, TestWithPoint and the distance queries raise ValueError
             // through Segment until both slots are filled again.
             self.DisconnectVertex(v);
             // Only the edge is noted loose, not the vertex that was removed from its slot.
             NoteLoose({&self});
           },
           py::arg("vertex"), "Clears the edge's slot that names vertex, leaving the edge with one end open.")
      .def("ConnectStartToVertex",
           [](CEdge& self, CVertex* v, bool splitCurve) {
             RequireLive(&self);
             RequireLive(v);
             // The old start is read before the kernel replaces it, so the edge and the vertex it
             // leaves are both noted afterwards.
             CVertex* old = self.GetStartVertex();
             self.ConnectStartToVertex(v, splitCurve);
             NoteLoose({&self, old});
           },
           py::arg("vertex"), py::arg("split_curve"), "Makes vertex the edge's start and lists the edge with it.")
      .def("ConnectEndToVertex",
           [](CEdge& self, CVertex* v, bool splitCurve) {
             RequireLive(&self);
             RequireLive(v);
             // The same order as ConnectStartToVertex, applied to the end slot.
             CVertex* old = self.GetEndVertex();
             self.ConnectEndToVertex(v, splitCurve);
             NoteLoose({&self, old});
           },
           py::arg("vertex"), py::arg("split_curve"), "Makes vertex the edge's end and lists the edge with it.")
      .def("SetEdgeUseHead",
           [](CEdge& e, OrNone<CEdgeUse> use) {
             // This check runs before anything changes. A use whose GetEdge() is edge B, passed to
             // edge A, raises ValueError and leaves A's ring as it was. None has a null ptr and
             // passes.
             if (use.ptr && use.ptr->GetEdge() != &e) throw py::value_error("the edge use runs along another edge");
             // The former head is captured first so that it can be noted once the ring no longer
             // starts there.
             CEdgeUse* old = e.GetEdgeUseHead();
             e.SetEdgeUseHead(use);
             NoteLoose({&e, old});
             // The former head is also handed to NoteLooseUses, with true as its second argument.
             NoteLooseUses(old, true);
           },
           py::arg("use"),
           "Sets the first use of the edge's ring (None empties it); the use must run along this edge.")
      .def("SetCurve",
           [](CEdge& self, CCurve* curve) {
             // Only the new curve is checked live. The old curve, read before the change, is noted
             // together with the edge.
             RequireLive(curve);
             CCurve* old = self.GetCurve();
             self.SetCurve(curve);
             NoteLoose({&self, old});
           },
           py::arg("curve"), "Sets the curve the edge belongs to.")
      .def("GetStartVertex", &CEdge::GetStartVertex, "The vertex where the edge starts.")
      .def("GetEndVertex", &CEdge::GetEndVertex, "The vertex where the edge ends.")
      .def("GetEdgeUseHead", &CEdge::GetEdgeUseHead, "The first use in the edge's ring of uses, or None.")
      .def("IsSoft", &CEdge::IsSoft, "True when the edge is soft.")
      .def("IsSmooth", &CEdge::IsSmooth, "True when the edge is smooth.")
      .def("HasVertex", &CEdge::HasVertex, py::arg("vertex"), "True when vertex is one of the edge's ends.")
      .def("GetCurve", &CEdge::GetCurve, "The curve the edge belongs to, or None.")
      .def("GetCurveDir", &CEdge::GetCurveDir,
           "The edge's direction along its curve (1 with it, 2 against it, 0 without a curve), remembered once "
           "worked out.")
      .def("ClearCurveDir", &CEdge::ClearCurveDir, "Forgets the edge's direction along its curve.")
      .def("IsCurveReversed", &CEdge::IsCurveReversed, "True when the edge runs against its curve (GetCurveDir is 2).")
      .def("GetSharedVertex", &CEdge::GetSharedVertex,
           py::arg("other"), "The vertex this edge shares with other, or None.")
      .def("GetAnotherVertex", &CEdge::GetAnotherVertex, py::arg("vertex"), "The end of the edge that is not vertex.")
      .def("GetEdgeuseByFace", &CEdge::FindEdgeUseByFace,
           py::arg("face"), "The use of the edge in face's loops, or None.")
      .def("GetEdgeuseByLoop", &CEdge::FindEdgeUseByLoop, py::arg("loop"), "The use of the edge in loop, or None.")
      .def("GetPartnerCount", &CEdge::GetPartnerCount,
           "The number of uses in the edge's ring less one (0 for an edge no face uses).")
      .def("ExtendToBoundingBox", &CEdge::ExtendToBoundingBox,
           py::arg("box"), "Grows box so that it contains both ends of the edge.")
      .def("GetBoundingBox", &CEdge::GetBoundingBox, "The box of the edge's two ends.")
      .def("FindEdgeUseByFace", &CEdge::FindEdgeUseByFace,
           py::arg("face"), "The use of the edge in face's loops, or None.")
      .def("FindEdgeUseByLoop", &CEdge::FindEdgeUseByLoop, py::arg("loop"), "The use of the edge in loop, or None.")
      .def("FindNeibhorFace", &CEdge::FindNeibhorFace,
           py::arg("face"), "For an edge with exactly two uses, the use that is not in face; None otherwise.")
      .def("IsPointOn", [](const CEdge& e, const CVector3D& p) { return Segment(e).IsPointOn(p); },
           py::arg("point"), "True when point lies on the edge within the kernel's tolerance.")
      .def("TestWithPoint", [](const CEdge& e, const CVector3D& p) { return Segment(e).TestWithPoint(p); },
           py::arg("point"),
           "1 when point is the start, 2 when it is the end, 3 when it lies inside the edge, 0 otherwise.")
      .def("ComputeDistanceToPoint",
           [](const CEdge& e, const CVector3D& p) { return Segment(e).ComputeDistanceToPoint(p); },
           py::arg("point"), "The distance from point to the edge segment.")
      .def("ComputeNearestToPoint",
           [](const CEdge& e, const CVector3D& p) { return Segment(e).ComputeNearestToPoint(p); },
           py::arg("point"), "The point of the edge segment nearest to point.")
      .def("FindInnerLoop", &CEdge::FindInnerLoop, "A hole (inner loop) that uses the edge, or None.");
  // EnumPartners below is bound to the same kernel enumerator, CEdge::EnumEdgeUse, so both names
  // yield the same sequence.
  DefEnum(edge, "EnumEdgeUse", &CEdge::EnumEdgeUse, "An iterator over the uses in the edge's ring.");
  DefEnum(edge, "EnumPartners", &CEdge::EnumEdgeUse, "An iterator over the uses in the edge's ring.");
  edge.def_static("Load",
                  [](bool hidden, CVertex* start, CVertex* end, bool soft, bool smooth) {
                    // Both ends are checked before the kernel makes the edge, so a deleted vertex
                    // raises ValueError-free kernel misuse aside and no edge is built on it.
                    RequireLive(start);
                    RequireLive(end);
                    // The new edge is wrapped in Fresh, as a vertex from CVertex.Load is.
                    return Fresh<CEdge>{CEdge::Load(hidden, start, end, soft, smooth)};
                  },
                  py::arg("hidden"), py::arg("start"), py::arg("end"), py::arg("soft"), py::arg("smooth"),
                  "Makes an edge from start to end, part of no model yet.")
      .def_static("ProjectPointToEdge", &CEdge::ProjectPointToEdge,
                  py::arg("point"), py::arg("start"), py::arg("end"),
                  "The parameter of point projected on the line from start to end (0 at start, 1 at end).")
      .def_static("IsPointOnEdge", &CEdge::IsPointOnEdge,
                  py::arg("point"), py::arg("start"), py::arg("end"),
                  "True when point lies on the segment from start to end.")
      .def_static("Lerp", &CEdge::Lerp,
                  py::arg("start"), py::arg("end"), py::arg("t"), "The point at parameter t between start and end.")
      .def_static("ComputeEdgeIntersect", &CEdge::ComputeEdgeIntersect,
                  py::arg("start1"), py::arg("end1"), py::arg("start2"), py::arg("end2"), py::arg("point"),
                  "Intersects two segments: 1 when they cross (the crossing is written into point), 2 when they "
                  "share an end, 3 when one ends on the other, 0 otherwise.");
}
