#include "binding/enumerators.h"
#include "binding/guards.h"
#include "binding/registration.h"

namespace {

// The segment queries read both end points; an edge with a cleared vertex slot
// (after DisconnectVertex) has no segment to ask about.
const CEdge& Segment(const CEdge& e) {
  if (!e.GetStartVertex() || !e.GetEndVertex())
    throw py::value_error("CEdge is not connected to both of its vertices");
  return e;
}

}  // namespace

void RegisterVerticesEdges(py::module_& m) {
  EntityClassBinding<CVertex, CEntity> vertex(m, "CVertex");
  // A live view of the position, like DefViewProperty; writes through it are
  // not kernel calls, so the vertex is marked changed for the check at commit.
  vertex.def_property(
      "p",
      [](CVertex& self) -> CVector3D& {
        wrapper_state::NotePositionView(&self);
        return self.position;
      },
      [](CVertex& self, const CVector3D& p) {
        self.NoteChange(false);
        self.position = p;
      },
      py::return_value_policy::reference_internal);
  vertex.def("SetPosition", &CVertex::SetPosition)
      .def("AddEdge",
           [](CVertex& self, CEdge* edge, bool splitCurve) {
             RequireLive(&self);
             RequireLive(edge);
             self.AddEdge(edge, splitCurve);
             NoteLoose({&self});
           })
      .def("RemoveEdge",
           [](CVertex& self, CEdge* edge) {
             self.RemoveEdge(edge);
             NoteLoose({edge});
           })
      .def("Pos", [](const CVertex& v) { return v.Pos(); })
      .def("GetEdgeCount", &CVertex::GetEdgeCount)
      .def("GetEdgeByIndex", &CVertex::GetEdgeByIndex)
      .def("HasEdge", &CVertex::HasEdge)
      .def("GetAnotherEdge", &CVertex::GetAnotherEdge)
      .def("FindEdgeByOtherVertex", &CVertex::FindEdgeByOtherVertex)
      .def("FindEuByFace", &CVertex::FindEuByFace)
      // (found, edgeA, edgeB); both edges None when not found.
      .def("GetCurvePoint",
           [](const CVertex& v) {
             const RBoolEntity2 r = v.GetCurvePoint();
             return py::make_tuple(r.found, r.edgeA, r.edgeB);
           })
      .def("IsCurveVertex", &CVertex::IsCurveVertex)
      .def("TestCurveSplit", &CVertex::TestCurveSplit);
  DefEnum(vertex, "EnumEdges", &CVertex::EnumEdges);
  DefEnum(vertex, "EnumLoops", &CVertex::EnumLoops);
  vertex.def_static("Load", [](const CVector3D& p) { return Fresh<CVertex>{CVertex::Load(p)}; });

  EntityClassBinding<CEdge, CDrawingElement> edge(m, "CEdge");
  edge.def("SetSoft", &CEdge::SetSoft)
      .def("SetSmooth", &CEdge::SetSmooth)
      .def("DisconnectVertex",
           [](CEdge& self, CVertex* v) {
             self.DisconnectVertex(v);
             NoteLoose({&self});
           })
      .def("ConnectStartToVertex",
           [](CEdge& self, CVertex* v, bool splitCurve) {
             RequireLive(&self);
             RequireLive(v);
             CVertex* old = self.GetStartVertex();
             self.ConnectStartToVertex(v, splitCurve);
             NoteLoose({&self, old});
           })
      .def("ConnectEndToVertex",
           [](CEdge& self, CVertex* v, bool splitCurve) {
             RequireLive(&self);
             RequireLive(v);
             CVertex* old = self.GetEndVertex();
             self.ConnectEndToVertex(v, splitCurve);
             NoteLoose({&self, old});
           })
      .def("SetEdgeUseHead",
           [](CEdge& e, OrNone<CEdgeUse> use) {
             if (use.ptr && use.ptr->GetEdge() != &e) throw py::value_error("the edge use runs along another edge");
             CEdgeUse* old = e.GetEdgeUseHead();
             e.SetEdgeUseHead(use);
             NoteLoose({&e, old});
             NoteLooseUses(old, true);
           })
      .def("SetCurve",
           [](CEdge& self, CCurve* curve) {
             RequireLive(curve);
             CCurve* old = self.GetCurve();
             self.SetCurve(curve);
             NoteLoose({&self, old});
           })
      .def("GetStartVertex", &CEdge::GetStartVertex)
      .def("GetEndVertex", &CEdge::GetEndVertex)
      .def("GetEdgeUseHead", &CEdge::GetEdgeUseHead)
      .def("IsSoft", &CEdge::IsSoft)
      .def("IsSmooth", &CEdge::IsSmooth)
      .def("HasVertex", &CEdge::HasVertex)
      .def("GetCurve", &CEdge::GetCurve)
      .def("GetCurveDir", &CEdge::GetCurveDir)
      .def("ClearCurveDir", &CEdge::ClearCurveDir)
      .def("IsCurveReversed", &CEdge::IsCurveReversed)
      .def("GetSharedVertex", &CEdge::GetSharedVertex)
      .def("GetAnotherVertex", &CEdge::GetAnotherVertex)
      .def("GetEdgeuseByFace", &CEdge::FindEdgeUseByFace)
      .def("GetEdgeuseByLoop", &CEdge::FindEdgeUseByLoop)
      .def("GetPartnerCount", &CEdge::GetPartnerCount)
      .def("ExtendToBoundingBox", &CEdge::ExtendToBoundingBox)
      .def("GetBoundingBox", &CEdge::GetBoundingBox)
      .def("FindEdgeUseByFace", &CEdge::FindEdgeUseByFace)
      .def("FindEdgeUseByLoop", &CEdge::FindEdgeUseByLoop)
      .def("FindNeibhorFace", &CEdge::FindNeibhorFace)
      .def("IsPointOn", [](const CEdge& e, const CVector3D& p) { return Segment(e).IsPointOn(p); })
      .def("TestWithPoint", [](const CEdge& e, const CVector3D& p) { return Segment(e).TestWithPoint(p); })
      .def("ComputeDistanceToPoint",
           [](const CEdge& e, const CVector3D& p) { return Segment(e).ComputeDistanceToPoint(p); })
      .def("ComputeNearestToPoint",
           [](const CEdge& e, const CVector3D& p) { return Segment(e).ComputeNearestToPoint(p); })
      .def("FindInnerLoop", &CEdge::FindInnerLoop);
  DefEnum(edge, "EnumEdgeUse", &CEdge::EnumEdgeUse);
  DefEnum(edge, "EnumPartners", &CEdge::EnumEdgeUse);
  edge.def_static("Load",
                  [](bool hidden, CVertex* start, CVertex* end, bool soft, bool smooth) {
                    RequireLive(start);
                    RequireLive(end);
                    return Fresh<CEdge>{CEdge::Load(hidden, start, end, soft, smooth)};
                  })
      .def_static("ProjectPointToEdge", &CEdge::ProjectPointToEdge)
      .def_static("IsPointOnEdge", &CEdge::IsPointOnEdge)
      .def_static("Lerp", &CEdge::Lerp)
      .def_static("ComputeEdgeIntersect", &CEdge::ComputeEdgeIntersect);
}
