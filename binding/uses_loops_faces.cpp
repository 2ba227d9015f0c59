#include <algorithm>

#include "binding/enumerators.h"
#include "binding/guards.h"
#include "binding/registration.h"

namespace {

// The face's loop at index, or IndexError (the kernel does not check).
CLoop* LoopAt(const CFace& face, int index) {
  if (index < 0 || index >= face.GetNumLoops()) throw py::index_error("loop index out of range");
  return face.GetLoop(index);
}

// A cycle link joins two uses of one loop (or two uses of none): a link into
// another loop would let that loop's walks and deletions reach this one.
void RequireSameLoop(const CEdgeUse& self, const CEdgeUse& other) {
  if (self.GetParentLoop() != other.GetParentLoop()) throw py::value_error("the edge use belongs to another loop");
}

// A loop's head is one of its own uses, or a use of no loop: a cycle linked
// by hand, which UpdateEdgeUseParent then adopts. Another loop's use would
// leave two loops walking (and deleting) one cycle.
void RequireOwnOrFreeUse(const CLoop& self, const CEdgeUse& use) {
  const CLoop* owner = use.GetParentLoop();
  if (owner && owner != &self)
    throw py::value_error(std::string("the edge use belongs to ") + owner->GetClassName() + " " +
                          std::to_string(owner->GetID()));
}

// A load takes each listed part over once, and only parts nothing owns yet.
template <class T>
void RequireEachFreeOnce(const std::vector<T*>& parts, void (*requireFree)(const T*), const char* twice) {
  for (size_t i = 0; i < parts.size(); ++i) {
    requireFree(parts[i]);
    if (std::find(parts.begin(), parts.begin() + i, parts[i]) != parts.begin() + i) throw py::value_error(twice);
  }
}

}  // namespace

void RegisterUsesLoopsFaces(py::module_& m) {
  EntityClassBinding<CEdgeUse, CEntity> use(m, "CEdgeUse");
  // The cycle and ring links cannot be cut open from a script: every walk
  // of the kernel relies on them leading somewhere.
  use.def("SetNext",
           [](CEdgeUse& self, CEdgeUse* u) {
             RequireSameLoop(self, *u);
             CEdgeUse* old = self.Next();
             self.SetNext(u);
             NoteLoose({&self, old, u});
           })
      .def("SetPrev",
           [](CEdgeUse& self, CEdgeUse* u) {
             RequireSameLoop(self, *u);
             CEdgeUse* old = self.Prev();
             self.SetPrev(u);
             NoteLoose({&self, old, u});
           })
      .def("SetParentLoop",
           [](CEdgeUse& self, OrNone<CLoop> loop) {
             CLoop* old = self.GetParentLoop();
             self.SetParentLoop(loop);
             NoteLoose({&self, old});
           })
      .def("SetPartners",
           [](CEdgeUse& self, CEdgeUse* u) {
             if (u->GetEdge() != self.GetEdge()) throw py::value_error("partners must run along the same edge");
             CEdgeUse* old = self.Partner();
             self.SetPartners(u);
             NoteLoose({&self, old, u});
           })
      .def("LinkEdge",
           [](CEdgeUse& self, CEdge* edge) {
             RequireOutOfRing(self);
             RequireLive(edge);
             self.LinkEdge(edge);
           })
      .def("DelinkEdge",
           [](CEdgeUse& self) {
             self.DelinkEdge();
             NoteLoose({&self});
           })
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
  // A loaded use joins its edge's ring without belonging to any loop: the
  // state of a use the entity factory makes, whose links the ring mirrors and
  // every later unmirroring change notes. Only an edge that is deleted (held
  // by the undo history), which the factory refuses, gets its link watched.
  use.def_static("Load", [](CEdge* edge, bool reversed) {
    CEdgeUse* loaded = CEdgeUse::Load(edge, reversed);
    if (edge->HasDeleted()) NoteLoose({loaded});
    return Fresh<CEdgeUse>{loaded};
  });

  EntityClassBinding<CLoop, CEntity> loop(m, "CLoop");
  loop.def("SetEdgeUseHead",
           [](CLoop& self, OrNone<CEdgeUse> u) {
             if (u.ptr) RequireOwnOrFreeUse(self, *u.ptr);
             CEdgeUse* old = self.GetEdgeUseHead();
             self.SetEdgeUseHead(u);
             NoteLoose({&self, old});
             NoteLooseUses(old, false);
           })
      .def("SetParentFace",
           [](CLoop& self, OrNone<CFace> f) {
             CFace* old = self.GetParentFace();
             self.SetParentFace(f);
             NoteLoose({&self, old});
           })
      .def("AddEdgeUseToTail",
           [](CLoop& self, CEdgeUse* use) {
             RequireUseFree(use);
             RequireClosedAtHead(&self);
             self.AddEdgeUseToTail(use);
           })
      .def("RemoveEdgeUse",
           [](CLoop& self, CEdgeUse* use) {
             if (use->GetParentLoop() != &self) throw py::value_error("the edge use belongs to another loop");
             self.RemoveEdgeUse(use);
           })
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
  loop.def_static("Load", [](bool isOuter, bool isConvex, const std::vector<CEdgeUse*>& uses) {
    RequireEachFreeOnce(uses, RequireUseFree, "CLoop.Load lists one edge use twice");
    return Fresh<CLoop>{CLoop::Load(isOuter, isConvex, uses)};
  });

  EntityClassBinding<CFace, CDrawingElement> face(m, "CFace");
  face.def("SetPlane", &CFace::SetPlane)
      .def("SetMaterial",
           [](CFace& self, OrNone<CMaterial> mat) {
             self.SetMaterial(mat);
             NoteLoose({&self});
           })
      .def("SetTextureCoords",
           [](CFace& self, OrNone<CFaceTextureCoords> t) {
             self.SetTextureCoords(t);
             NoteLoose({&self});
           })
      .def("AddLoop",
           [](CFace& self, CLoop* loop) {
             RequireLoopFree(loop);
             self.AddLoop(loop);
           })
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
    RequireEachFreeOnce(loops, RequireLoopFree, "CFace.Load lists one loop twice");
    return Fresh<CFace>{CFace::Load(hidden, plane, loops, material, coords)};
  });

  EntityClassBinding<CFaceTextureCoords, CEntity> coords(m, "CFaceTextureCoords");
  coords.def_static("Load", &CFaceTextureCoords::Load)
      .def("GetFrontTextureCoords", [](const CFaceTextureCoords& c) { return c.matrix; });
}
