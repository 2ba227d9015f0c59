#include "binding/casters.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/check_tracker.h"

namespace wrapper_state {
namespace {

using py::detail::instance;
using py::detail::values_and_holders;

std::string TypeName(py::handle src) { return Py_TYPE(src.ptr())->tp_name; }

// Methods that read the wrapper itself must be called on an entity wrapper
// (an unbound call can pass anything as self).
void RequireEntityWrapper(py::handle self) {
  static auto* entityType = reinterpret_cast<PyTypeObject*>(py::detail::get_type_handle(typeid(CEntity), true).ptr());
  if (!PyObject_TypeCheck(self.ptr(), entityType))
    throw py::type_error("expected a CEntity, got " + TypeName(self));
}

// Takes a wrapper out of pybind11's registry (so a new entity at the same
// address gets a fresh wrapper), drops its holder without deleting the
// entity, and points it at a sentinel.
void Retire(instance* inst, char* sentinel) {
  for (auto v_h : values_and_holders(inst)) {
    if (!v_h) continue;
    if (v_h.instance_registered()) {
      py::detail::deregister_instance(inst, v_h.value_ptr(), v_h.type);
      v_h.set_instance_registered(false);
    }
    if (v_h.holder_constructed()) {
      auto& holder = v_h.holder<EntityHolder<CEntity>>();
      holder.release();
      holder.~EntityHolder<CEntity>();
      v_h.set_holder_constructed(false);
    }
    v_h.value_ptr() = sentinel;
  }
  inst->owned = false;
}

// Wrappers registered at an address whose C++ type is exactly `type` (any type when null).
std::vector<instance*> WrappersAt(const void* address, const std::type_info* type) {
  std::vector<instance*> found;
  auto range = py::detail::get_internals().registered_instances.equal_range(address);
  for (auto it = range.first; it != range.second; ++it) {
    if (!type) {
      found.push_back(it->second);
      continue;
    }
    for (auto* tinfo : py::detail::all_type_info(Py_TYPE(it->second)))
      if (*tinfo->cpptype == *type) found.push_back(it->second);
  }
  return found;
}

// Value members exposed as live views, by the wrapper's C++ class. The
// object is being destroyed (only its base part is left), so the members are
// found by their offsets instead of through a cast to the derived class.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
std::vector<const void*> ViewedMembers(void* address, const std::type_info& cls) {
  auto at = [address](size_t offset) -> const void* { return static_cast<char*>(address) + offset; };
  if (cls == typeid(CVertex)) return {at(offsetof(CVertex, position))};
  if (cls == typeid(CGuideLine)) return {at(offsetof(CGuideLine, orig)), at(offsetof(CGuideLine, dir))};
  if (cls == typeid(CMaterial)) return {at(offsetof(CMaterial, color))};
  return {};
}
#pragma GCC diagnostic pop

// Vertices whose position a script holds a live view of: a write through the
// view reaches the vertex without any kernel call, so before every check at
// commit each such vertex counts as changed, until its last view is gone.
std::unordered_set<CVertex*>& ViewedVertices() {
  static auto* viewed = new std::unordered_set<CVertex*>;
  return *viewed;
}

// Python objects can still be reached: the interpreter runs, or is finalising
// on this thread (dropping the modules' globals destroys models, and their
// entities' wrappers must still be retired). After finalisation, at process
// exit, no thread state is left.
bool InterpreterAlive() { return Py_IsInitialized() || _PyThreadState_UncheckedGet() != nullptr; }

void NoteViewedPositions() {
  if (ViewedVertices().empty() || !InterpreterAlive()) return;
  py::gil_scoped_acquire gil;
  for (auto it = ViewedVertices().begin(); it != ViewedVertices().end();) {
    CVertex* v = *it;
    v->NoteChange(false);
    if (WrappersAt(&v->position, &typeid(CVector3D)).empty())
      it = ViewedVertices().erase(it);
    else
      ++it;
  }
}

void OnObjectDestroyed(void* address) {
  if (!InterpreterAlive()) return;
  if (!ViewedVertices().empty()) ViewedVertices().erase(static_cast<CVertex*>(address));
  const std::vector<instance*> wrappers = WrappersAt(address, nullptr);
  // A view keeps its owner's wrapper alive, so views exist only when a wrapper does.
  for (instance* inst : wrappers) {
    const std::type_info& cls = *py::detail::all_type_info(Py_TYPE(inst)).front()->cpptype;
    for (const void* member : ViewedMembers(address, cls))
      for (instance* view : WrappersAt(member, &typeid(CVector3D))) Retire(view, &deleted);
    Retire(inst, &deleted);
  }
}

}  // namespace

void CheckUsable(const void* value, py::handle src) {
  if (value == &deleted) {
    PyErr_Format(PyExc_ReferenceError, "%s object refers to an object that the kernel has deleted",
                 TypeName(src).c_str());
    throw py::error_already_set();
  }
  if (value == &disowned)
    throw std::runtime_error(TypeName(src) + " object has been adopted by the kernel and can no longer be used");
}

void InstallDestroyedHook() {
  SetObjectDestroyedHook(OnObjectDestroyed);
  check_tracker::SetBeforeCheckHook(NoteViewedPositions);
}

void NotePositionView(CVertex* v) {
  v->NoteChange(false);
  ViewedVertices().insert(v);
}

void* RawValue(py::handle self) {
  RequireEntityWrapper(self);
  return reinterpret_cast<instance*>(self.ptr())->get_value_and_holder().value_ptr();
}

void Adopt(py::handle self) {
  RequireEntityWrapper(self);
  auto* inst = reinterpret_cast<instance*>(self.ptr());
  auto v_h = inst->get_value_and_holder();
  CheckUsable(v_h.value_ptr(), self);
  if (!inst->owned || !v_h.holder_constructed())
    throw std::runtime_error(TypeName(self) + " object does not own its entity and cannot hand it over");
  Retire(inst, &disowned);
}

}  // namespace wrapper_state

std::string TypeNameOf(py::handle src) { return src.is_none() ? "None" : Py_TYPE(src.ptr())->tp_name; }

CEntityList ToNamedSetList(py::handle list) {
  CEntityList out;
  for (py::handle item : py::reinterpret_borrow<py::sequence>(list)) {
    if (item.is_none()) throw py::value_error("Named set cannot contain None");
    out.push_back(CastArg<CEntity*>(item, "a CEntity in a named set"));
  }
  return out;
}

NamedSets ToNamedSets(py::handle dict) {
  NamedSets out;
  for (auto [name, list] : py::reinterpret_borrow<py::dict>(dict))
    out[CastArg<std::wstring>(name, "a str as the name of a named set")] = ToNamedSetList(list);
  return out;
}
