// CSimpleDraw and init_opengl.
//
// The helpers draw into the host's current context through entry points
// resolved for it; without one they would call into nothing. Each checks its
// arguments, then the context (RuntimeError when there is none), before it
// draws anything.
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/gl_context.h"
#include "binding/registration.h"
#include "render/gl_startup.h"
#include "render/simple_draw.h"

namespace {

// The function drawn with a context checked first.
template <class... Args>
auto Drawing(void (*draw)(Args...)) {
  return [draw](Args... args) {
    RequireDrawingContext();
    draw(args...);
  };
}

std::vector<const CFace*> Faces(const std::vector<CEntity*>& entities) {
  std::vector<const CFace*> faces;
  faces.reserve(entities.size());
  for (const CEntity* e : entities) {
    const auto* face = dynamic_cast<const CFace*>(e);
    if (!face) throw py::type_error(std::string("expected a list of CFace, got a ") + e->GetClassName());
    faces.push_back(face);
  }
  return faces;
}

}  // namespace

void RegisterDrawing(py::module_& m) {
  py::class_<CSimpleDraw> draw(m, "CSimpleDraw",
                               "Immediate-mode drawing of entities into the current OpenGL context.");
  // The material and the instance are the caller's to apply; None is as good as any.
  draw.def_static("draw_face_by_same_material",
                  [](const std::vector<CEntity*>& entities, OrNone<CMaterial> material) {
                    const std::vector<const CFace*> faces = Faces(entities);
                    RequireDrawingContext();
                    CSimpleDraw::draw_face_by_same_material(faces, material);
                  },
                  py::arg("faces"), py::arg("material"),
                  "Draws the faces given (a list of CFace) in one material, which the caller has applied.")
      .def_static("draw_single_face", Drawing(&CSimpleDraw::draw_single_face), py::arg("face"), "Draws one face.")
      .def_static("draw_edges", Drawing(&CSimpleDraw::draw_edges),
                  py::arg("component"), "Draws the edges that component lists.")
      .def_static("draw_guide_lines", Drawing(&CSimpleDraw::draw_guide_lines),
                  py::arg("component"), py::arg("size"), "Draws the guide lines that component lists, size long.")
      .def_static("draw_single_guide_line", Drawing(&CSimpleDraw::draw_single_guide_line),
                  py::arg("origin"), py::arg("direction"), py::arg("size"),
                  "Draws one guide line through origin along direction, size long.")
      .def_static("draw_inst",
                  [](OrNone<CComponentInstance> instance, const CComponentDefinition& definition) {
                    RequireDrawingContext();
                    CSimpleDraw::draw_inst(instance, definition);
                  },
                  py::arg("instance"), py::arg("definition"),
                  "Draws the contents of definition, placed by instance (None: as they are).")
      .def_static("draw_target_with_size", Drawing(&CSimpleDraw::draw_target_with_size),
                  py::arg("point"), py::arg("size"), "Draws a target marker of the given size at point.")
      .def_static("draw_diamond_with_size", Drawing(&CSimpleDraw::draw_diamond_with_size),
                  py::arg("point"), py::arg("size"), "Draws a diamond marker of the given size at point.");
}

void RegisterGLStartup(py::module_& m) {
  m.def("init_opengl", &init_opengl,
        "Finds the OpenGL entry points of the context current on this thread for the drawing helpers. "
        "Always returns True; call it again once a context is current.");
}
