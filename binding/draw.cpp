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
  py::class_<CSimpleDraw> draw(m, "CSimpleDraw");
  // The material and the instance are the caller's to apply; None is as good as any.
  draw.def_static("draw_face_by_same_material",
                  [](const std::vector<CEntity*>& entities, OrNone<CMaterial> material) {
                    const std::vector<const CFace*> faces = Faces(entities);
                    RequireDrawingContext();
                    CSimpleDraw::draw_face_by_same_material(faces, material);
                  })
      .def_static("draw_single_face", Drawing(&CSimpleDraw::draw_single_face))
      .def_static("draw_edges", Drawing(&CSimpleDraw::draw_edges))
      .def_static("draw_guide_lines", Drawing(&CSimpleDraw::draw_guide_lines))
      .def_static("draw_single_guide_line", Drawing(&CSimpleDraw::draw_single_guide_line))
      .def_static("draw_inst",
                  [](OrNone<CComponentInstance> instance, const CComponentDefinition& definition) {
                    RequireDrawingContext();
                    CSimpleDraw::draw_inst(instance, definition);
                  })
      .def_static("draw_target_with_size", Drawing(&CSimpleDraw::draw_target_with_size))
      .def_static("draw_diamond_with_size", Drawing(&CSimpleDraw::draw_diamond_with_size));
}

void RegisterGLStartup(py::module_& m) {
  m.def("init_opengl", &init_opengl,
        "Finds the OpenGL entry points of the context current on this thread for the drawing helpers. "
        "Always returns True; call it again once a context is current.");
}
