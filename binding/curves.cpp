/*
 * Exposes curves and guide lines to Python on the module given to RegisterCurves. Most methods
 * bind straight to kernel members. The three that relink a curve (SetFirstEdge, SetLastEdge and
 * UpdateEdgeLink) are wrapped in lambdas that make the kernel call first and then pass the
 * entities involved to NoteLoose. CArcCurve is declared with CCurve as its base and adds nothing
 * of its own. The guide line's orig and dir fields go through DefViewProperty rather than plain
 * read-write fields.
 */
#include <vector>

#include "binding/guards.h"
#include "binding/registration.h"

void RegisterCurves(py::module_& m) {
  // The binding is kept in a variable so that the chained def calls below attach to it; CEntity is
  // named as its base in the template arguments.
  EntityClassBinding<CCurve, CEntity> curve(m, "CCurve",
                                            "A chain of edges that belong together, such as the pieces of an arc.");
  curve.def("AddEdgeNumber", &CCurve::AddEdgeNumber, "Counts one more edge in the curve, recording the change.")
      .def("SetFirstEdge",
           [](CCurve& c, OrNone<CEdge> e) {
             // NoteLoose runs only after the kernel has changed the link, and it receives only the
             // curve, even when the argument was None.
             c.SetFirstEdge(e);
             NoteLoose({&c});
           },
           py::arg("edge"), "Sets the curve's first edge (None clears it).")
      .def("SetLastEdge",
           [](CCurve& c, OrNone<CEdge> e) {
             c.SetLastEdge(e);
             NoteLoose({&c});
           },
           py::arg("edge"), "Sets the curve's last edge (None clears it).")
      .def("GetFirstVertex", &CCurve::GetFirstVertex, "The vertex where the curve starts.")
      .def("GetLastVertex", &CCurve::GetLastVertex, "The vertex where the curve ends.")
      .def("GetFirstEdge", &CCurve::GetFirstEdge, "The curve's first edge, or None.")
      .def("GetLastEdge", &CCurve::GetLastEdge, "The curve's last edge, or None.")
      .def("GetNextEdge", &CCurve::GetNextEdge,
           py::arg("edge"), py::arg("vertex"), "The curve's edge that follows edge through vertex, or None.")
      .def("GetEdgeDir", &CCurve::GetEdgeDir,
           py::arg("edge"), "1 when edge runs with the curve, 2 when against it, 0 for a curve without ends.")
      .def("GetEdges", &CCurve::GetEdges, "The curve's edges in order.")
      // Appends to a copy of the list: the caller's list stays as it was.
      .def("GetVertices", [](const CCurve& c, std::vector<CVertex*> vertices) { return c.GetVertices(vertices); },
           py::arg("vertices"),
           "The length of vertices with the curve's vertices appended (each once); the list given is not changed.")
      .def("IsLoopCircle", &CCurve::IsLoopCircle,
           "True when the curve closes on itself at a vertex joining only its two end edges.")
      .def("CanSpin", &CCurve::CanSpin,
           "True when a closed curve is re-rooted at a split point instead of being cut there.")
      .def("Split", &CCurve::Split,
           py::arg("vertex"), py::arg("first"), py::arg("second"),
           "Cuts the curve at vertex, between its edges first and second (a closed curve that can spin is re-rooted "
           "there).")
      .def("UpdateEdgeLink",
           [](CCurve& c, CEdge* e) {
             // Unlike the two setters, this passes both the curve and the edge the walk started
             // from to NoteLoose, once the first and last edges have been rebuilt.
             c.UpdateEdgeLink(e);
             NoteLoose({&c, e});
           },
           py::arg("edge"),
           "Finds the curve's first and last edges again by walking the chain through edge both ways.")
      .def("UpdateArc", &CCurve::UpdateArc, "Refits the arc that the curve follows (nothing for a plain curve).")
      .def("NewCurve", &CCurve::NewCurve, "A new empty curve of this kind.");

  // Bound as a temporary with no methods of its own, so CArcCurve reaches UpdateArc and the rest
  // through the CCurve binding named as its base.
  EntityClassBinding<CArcCurve, CCurve>(m, "CArcCurve", "A curve that follows a circular arc.");

  EntityClassBinding<CGuideLine, CDrawingElement> guide(m, "CGuideLine",
                                                        "An infinite construction line through a point in a "
                                                        "direction.");
  DefViewProperty(guide, "orig", &CGuideLine::orig, "A point on the guide line, as a live vector.");
  DefViewProperty(guide, "dir", &CGuideLine::dir, "The guide line's direction, as a live vector.");
  guide.def("GetStraightLine", &CGuideLine::GetStraightLine, "The guide line as a CStraightLine.")
      .def_static("Load", &CGuideLine::Load, py::arg("origin"), py::arg("direction"),
                  "Makes a guide line through origin along "
                  "direction, part of no model.");
}
