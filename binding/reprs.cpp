// __repr__ of the entities, the model and triangle meshes, and the fallback
// for conversions that fail inside a binding's body.
//
// A repr must answer for any wrapper a script can hold, so it reads the
// wrapper's value pointer itself instead of loading the object through the
// casters (which raise for a retired wrapper): a destroyed entity, one that the
// kernel adopted and an entity of a released model all print.
#include <string>

#include "binding/registration.h"
#include "geometry/format.h"

namespace {

using py::detail::instance;

// The wrapper's value pointer, possibly a sentinel of wrapper_state.
void* ValueOf(py::handle self) {
  return reinterpret_cast<instance*>(self.ptr())->get_value_and_holder().value_ptr();
}

// The class's own name, without its module.
std::string ClassOf(py::handle self) {
  const std::string full = Py_TYPE(self.ptr())->tp_name;
  return full.substr(full.rfind('.') + 1);
}

// A retired wrapper's description, or empty for a usable one.
std::string Retired(py::handle self, const void* value) {
  if (value == &wrapper_state::deleted) return "<" + ClassOf(self) + " destroyed>";
  if (value == &wrapper_state::disowned) return "<" + ClassOf(self) + " handed over to the kernel>";
  if (!value) return "<" + ClassOf(self) + " without an object>";
  return {};
}

std::string Quoted(const std::wstring& text) { return py::repr(py::cast(text)); }

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string IdOf(const CEntity* e) { return e ? std::to_string(e->GetID()) : "None"; }

// What identifies an entity beyond its class and identifier.
std::string Facts(const CEntity& e) {
  switch (e.Type()) {
    case kTypeVertex:
      return "at " + ToString(static_cast<const CVertex&>(e).position);
    case kTypeEdge: {
      const auto& edge = static_cast<const CEdge&>(e);
      return "from vertex " + IdOf(edge.GetStartVertex()) + " to vertex " + IdOf(edge.GetEndVertex());
    }
    case kTypeEdgeUse: {
      const auto& use = static_cast<const CEdgeUse&>(e);
      return "of edge " + IdOf(use.GetEdge()) + (use.IsEdgeReversed() ? ", reversed" : "");
    }
    case kTypeLoop: {
      const auto& loop = static_cast<const CLoop&>(e);
      return std::string(loop.IsOuterLoop() ? "outer, " : "inner, ") +
             Plural(loop.GetEdgeCountSafe(), "edge use", "edge uses");
    }
    case kTypeFace: {
      const auto& face = static_cast<const CFace&>(e);
      return Plural(face.GetNumLoops(), "loop", "loops") + ", normal " + ToString(face.GetPlane().GetNormal());
    }
    case kTypeInstance: {
      const CComponentDefinition* d = static_cast<const CComponentInstance&>(e).GetDefinition();
      return d ? "of " + Quoted(d->name) + " (definition " + IdOf(d) + ")" : "of no definition";
    }
    case kTypeGuideLine: {
      const auto& guide = static_cast<const CGuideLine&>(e);
      return "through " + ToString(guide.orig) + " along " + ToString(guide.dir);
    }
    case kTypeDefinition: {
      const auto& d = static_cast<const CComponentDefinition&>(e);
      return Quoted(d.name) + ", " + Plural(d.getNumEntities(), "entity", "entities");
    }
    case kTypeComponent:
      return Plural(static_cast<const CComponent&>(e).getNumEntities(), "entity", "entities");
    default:
      break;
  }
  if (const auto* m = dynamic_cast<const CMaterial*>(&e)) return Quoted(m->name);
  if (const auto* t = dynamic_cast<const CTexture*>(&e)) return Quoted(t->name);
  if (const auto* c = dynamic_cast<const CCurve*>(&e))
    return "from edge " + IdOf(c->GetFirstEdge()) + " to edge " + IdOf(c->GetLastEdge());
  if (const auto* d = dynamic_cast<const CDib*>(&e)) return Plural(static_cast<int>(d->GetLength()), "byte", "bytes");
  return {};
}

std::string EntityRepr(py::handle self) {
  void* value = ValueOf(self);
  if (std::string retired = Retired(self, value); !retired.empty()) return retired;
  const auto& e = *static_cast<const CEntity*>(value);
  // The wrapper's class is the most derived bound one (the kernel's class
  // descriptor names only the classes that have one of their own).
  std::string out = "<" + ClassOf(self) + " " + std::to_string(e.GetID());
  if (e.GetID() == 0)
    out += " snapshot";
  else if (e.HasDeleted())
    out += " deleted";
  if (std::string facts = Facts(e); !facts.empty()) out += (e.GetID() > 0 ? " " : ", ") + facts;
  return out + ">";
}

std::string ModelRepr(py::handle self) {
  void* value = ValueOf(self);
  if (std::string retired = Retired(self, value); !retired.empty()) return retired;
  auto& model = *static_cast<CModel*>(value);
  return "<CModel: " + Plural(model.GetTopComponent()->getNumEntities(), "entity", "entities") + ", " +
         Plural(model.getNumMaterials(), "material", "materials") + ", " +
         Plural(model.getNumDefinition(), "definition", "definitions") + ">";
}

std::string MeshRepr(const TriangleMesh& mesh) {
  return "<TriangleMesh: " + Plural(mesh.GetNumTriangles(), "triangle", "triangles") + ", " +
         Plural(mesh.GetNumVertices(), "vertex", "vertices") + ">";
}

// Binds a repr that takes the wrapper itself, refusing objects of other classes.
void DefWrapperRepr(py::module_& m, const char* cls, std::string (*repr)(py::handle), const char* doc) {
  py::object type = m.attr(cls);
  py::cpp_function f(
      [type, repr](py::handle self) {
        if (!py::isinstance(self, type))
          throw py::type_error(std::string("expected a ") + py::str(type.attr("__name__")).cast<std::string>() +
                               ", got " + TypeNameOf(self));
        return repr(self);
      },
      py::name("__repr__"), py::is_method(type), doc);
  type.attr("__repr__") = f;
}

}  // namespace

void RegisterReprs(py::module_& m) {
  DefWrapperRepr(m, "CEntity", EntityRepr,
                 "The entity's class and identifier, whether it is deleted, and what identifies it.");
  DefWrapperRepr(m, "CModel", ModelRepr, "The model's counts of entities, materials and definitions.");
  py::class_<TriangleMesh>(m.attr("TriangleMesh"))
      .def("__repr__", &MeshRepr, "The mesh's counts of triangles and vertices.");

  // A conversion that fails inside a binding's body (rather than while the
  // arguments are matched) would otherwise reach the script as a RuntimeError
  // that names no type. Every such conversion goes through CastArg; this
  // catches any that a later change adds without it.
  py::register_local_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const py::cast_error&) {
      PyErr_SetString(PyExc_TypeError, "an object could not be converted to the class this call expects");
    }
  });
}
