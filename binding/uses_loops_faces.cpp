#include "binding/enumerators.h"
#include "binding/registration.h"

namespace {

// The face's loop at index, or IndexError (the kernel does not check).
CLoop* LoopAt(const CFace& face, int index) {
  if (index < 0 || index >= face.GetNumLoops()) throw py::index_error("loop index out of range");
  return face.GetLoop(index);
}

}  // namespace

void RegisterUsesLoopsFaces(py::module_& m) {
  EntityClassBinding<CEdgeUse, CEntity> use(m, "CEdgeUse");
  use.def("SetNext", [](CEdgeUse& self, OrNone<CEdgeUse> u) { self.SetNext(u); })
      .def("SetPrev", [](CEdgeUse& self, OrNone<CEdgeUse> u) { self.SetPrev(u); })
      .def("SetParentLoop", [](CEdgeUse& self, OrNone<CLoop> loop) { self.SetParentLoop(loop); })
      .def("SetPartners", [](CEdgeUse& self, OrNone<CEdgeUse> u) { self.SetPartners(u); })
      .def("LinkEdge", &CEdgeUse::LinkEdge)
      .def("DelinkEdge", &CEdgeUse::DelinkEdge)
      .def("Reverse", &CEdgeUse::Reverse)
      .def("Prev", &CEdgeUse::Prev)
      .def("Next", &CEdgeUse::Next)
      .def("Partner", &CEdgeUse::Partner)
      .def("GetParentLoop", &CEdgeUse::GetParentLoop)
      .def("GetParentFace", &CEdgeUse::GetParentFace)
      .def("PartnersCount", &CEdgeUse::PartnersCount)
      .def("GetEdge", &CEdgeUse::GetEdge)
      .def("GetStartVertex", &CEdgeUse::GetStartVertex)
      .def("GetEndVertex", &CEdgeUse::GetEndVertex)
      .def("IsEdgeReversed", &CEdgeUse::IsEdgeReversed)
      .def("GetPartnerFace", &CEdgeUse::GetPartnerFace);
  DefEnum(use, "EnumPartners", &CEdgeUse::EnumPartners);
  use.def_static("Load", &CEdgeUse::Load);

  EntityClassBinding<CLoop, CEntity> loop(m, "CLoop");
  loop.def("SetEdgeUseHead", [](CLoop& self, OrNone<CEdgeUse> u) { self.SetEdgeUseHead(u); })
      .def("SetParentFace", [](CLoop& self, OrNone<CFace> f) { self.SetParentFace(f); })
      .def("AddEdgeUseToTail", &CLoop::AddEdgeUseToTail)
      .def("RemoveEdgeUse", &CLoop::RemoveEdgeUse)
      .def("SetIsOuterLoop", &CLoop::SetIsOuterLoop)
      .def("SetIsConvex", &CLoop::SetIsConvex)
      .def("ComputeIsConvex", &CLoop::ComputeIsConvex)
      .def("Flip", &CLoop::Flip)
      .def("UpdateEdgeUseParent", &CLoop::UpdateEdgeUseParent)
      .def("FindCoplaneFace", &CLoop::FindCoplaneFace)
      .def("FindEdgeUseBeforVertex", &CLoop::FindEdgeUseBeforVertex)
      .def("GetParentFace", &CLoop::GetParentFace)
      .def("GetEdgeUseHead", &CLoop::GetEdgeUseHead)
      .def("IsOuterLoop", &CLoop::IsOuterLoop)
      .def("IsConvex", &CLoop::IsConvex)
      .def("GetEdgeCount", &CLoop::GetEdgeCount)
      .def("GetEdgeCountSafe", &CLoop::GetEdgeCountSafe)
      .def("ComputeDirection", &CLoop::ComputeDirection)
      .def("TestOrientation", &CLoop::TestOrientation);
  DefEnum(loop, "EnumEdgeUse", &CLoop::EnumEdgeUse);
  DefEnum(loop, "EnumVertices", &CLoop::EnumVertices);
  loop.def_static("Load", &CLoop::Load);

  EntityClassBinding<CFace, CDrawingElement> face(m, "CFace");
  face.def("SetPlane", &CFace::SetPlane)
      .def("SetMaterial", [](CFace& self, OrNone<CMaterial> mat) { self.SetMaterial(mat); })
      .def("SetTextureCoords", [](CFace& self, OrNone<CFaceTextureCoords> t) { self.SetTextureCoords(t); })
      .def("AddLoop", &CFace::AddLoop)
      .def("RemoveLoop", &CFace::RemoveLoop)
      .def("RemoveLoopNotDelete", &CFace::RemoveLoopNotDelete)
      .def("UpdatePlane", &CFace::UpdatePlane)
      .def("UpdatePlane2", &CFace::UpdatePlane2)
      .def("Flip", &CFace::Flip)
      .def("MarkDirty", &CFace::MarkDirty)
      .def("GetNumLoops", &CFace::GetNumLoops)
      .def("GetOuterLoop", [](const CFace& self) { return LoopAt(self, 0); })
      .def("GetInnerLoop", &LoopAt)
      .def("GetLoop", &LoopAt)
      .def("GetPlane", &CFace::GetPlane)
      .def("GetMaterial", &CFace::GetMaterial)
      .def("GetTextureCoords", &CFace::GetTextureCoords)
      .def("ExtendToBoundingBox", &CFace::ExtendToBoundingBox)
      .def("GetBoundingBox", &CFace::GetBoundingBox)
      .def("RayTestWithMatrix", &CFace::RayTestWithMatrix)
      .def("RayTest", &CFace::RayTest)
      .def("RayTestPoint", &CFace::RayTestPoint)
      .def("IsEdgeOnFace", &CFace::IsEdgeOnFace);
  DefEnum(face, "EnumVertices", &CFace::EnumVertices);
  DefEnum(face, "EnumEdges", &CFace::EnumEdges);
  DefEnum(face, "EnumEdgeUse", &CFace::EnumEdgeUse);
  DefEnum(face, "EnumLoops", &CFace::EnumLoops);
  face.def_static("Load", [](bool hidden, const CPlane& plane, const std::vector<CLoop*>& loops,
                             OrNone<CMaterial> material, OrNone<CFaceTextureCoords> coords) {
    return CFace::Load(hidden, plane, loops, material, coords);
  });

  EntityClassBinding<CFaceTextureCoords, CEntity> coords(m, "CFaceTextureCoords");
  coords.def_static("Load", &CFaceTextureCoords::Load);
}
