#include <vector>

#include "binding/guards.h"
#include "binding/registration.h"

void RegisterCurves(py::module_& m) {
  EntityClassBinding<CCurve, CEntity> curve(m, "CCurve");
  curve.def("AddEdgeNumber", &CCurve::AddEdgeNumber)
      .def("SetFirstEdge",
           [](CCurve& c, OrNone<CEdge> e) {
             c.SetFirstEdge(e);
             NoteLoose({&c});
           })
      .def("SetLastEdge",
           [](CCurve& c, OrNone<CEdge> e) {
             c.SetLastEdge(e);
             NoteLoose({&c});
           })
      .def("GetFirstVertex", &CCurve::GetFirstVertex)
      .def("GetLastVertex", &CCurve::GetLastVertex)
      .def("GetFirstEdge", &CCurve::GetFirstEdge)
      .def("GetLastEdge", &CCurve::GetLastEdge)
      .def("GetNextEdge", &CCurve::GetNextEdge)
      .def("GetEdgeDir", &CCurve::GetEdgeDir)
      .def("GetEdges", &CCurve::GetEdges)
      // Appends to a copy of the list: the caller's list stays as it was.
      .def("GetVertices", [](const CCurve& c, std::vector<CVertex*> vertices) { return c.GetVertices(vertices); })
      .def("IsLoopCircle", &CCurve::IsLoopCircle)
      .def("CanSpin", &CCurve::CanSpin)
      .def("Split", &CCurve::Split)
      .def("UpdateEdgeLink",
           [](CCurve& c, CEdge* e) {
             c.UpdateEdgeLink(e);
             NoteLoose({&c, e});
           })
      .def("UpdateArc", &CCurve::UpdateArc)
      .def("NewCurve", &CCurve::NewCurve);

  EntityClassBinding<CArcCurve, CCurve>(m, "CArcCurve");

  EntityClassBinding<CGuideLine, CDrawingElement> guide(m, "CGuideLine");
  DefViewProperty(guide, "orig", &CGuideLine::orig);
  DefViewProperty(guide, "dir", &CGuideLine::dir);
  guide.def("GetStraightLine", &CGuideLine::GetStraightLine).def_static("Load", &CGuideLine::Load);
}
