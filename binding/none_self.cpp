// None as the self of a method: pybind11 loads None into a null pointer for a
// class without a caster of its own, and a method called through the class
// (CFaceGroup.test_matrix_mirror(None)) would then run on null. This last
// start-up step walks every class the module registered and puts one check in
// front of each instance method and property accessor: a None self makes the
// overload not match, so the call fails with the usual TypeError. Classes
// added later are covered without code of their own.
#include <pybind11/pybind11.h>

#include <unordered_map>
#include <unordered_set>

#include "binding/registration.h"

namespace {

using py::detail::function_call;
using py::detail::function_record;
using Impl = py::handle (*)(function_call&);

// The dispatch function each guarded overload had, by its record.
std::unordered_map<const function_record*, Impl>& Originals() {
  static auto* originals = new std::unordered_map<const function_record*, Impl>();
  return *originals;
}

py::handle RefuseNoneSelf(function_call& call) {
  if (!call.args.empty() && call.args[0].is_none()) return PYBIND11_TRY_NEXT_OVERLOAD;
  return Originals().at(&call.func)(call);
}

// The overload chain behind a pybind11 function object, or null.
function_record* RecordOf(py::handle fn) {
  if (fn && PyInstanceMethod_Check(fn.ptr())) fn = PyInstanceMethod_GET_FUNCTION(fn.ptr());
  if (!fn || !PyCFunction_Check(fn.ptr())) return nullptr;
  PyObject* self = PyCFunction_GET_SELF(fn.ptr());
  if (!self || !PyCapsule_CheckExact(self)) return nullptr;
  auto cap = py::reinterpret_borrow<py::capsule>(self);
  return py::detail::is_function_record_capsule(cap) ? cap.get_pointer<function_record>() : nullptr;
}

void Guard(py::handle fn) {
  for (function_record* rec = RecordOf(fn); rec; rec = rec->next) {
    // Everything reached here takes its owner first (instance methods and
    // property accessors; static methods are not walked). Constructors check
    // their self themselves.
    if (rec->is_constructor || rec->impl == RefuseNoneSelf) continue;
    Originals().emplace(rec, rec->impl);
    rec->impl = RefuseNoneSelf;
  }
}

void GuardClass(py::handle cls, std::unordered_set<PyObject*>& seen) {
  if (!seen.insert(cls.ptr()).second) return;
  py::dict members = py::reinterpret_borrow<py::dict>(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict);
  for (auto item : members) {
    py::handle value = item.second;
    if (PyInstanceMethod_Check(value.ptr())) {
      Guard(value);
    } else if (PyObject_TypeCheck(value.ptr(), &PyProperty_Type)) {
      Guard(value.attr("fget"));
      Guard(value.attr("fset"));
    } else if (PyType_Check(value.ptr())) {
      GuardClass(value, seen);  // a nested class or enumeration
    }
  }
}

}  // namespace

void RegisterNoneSelfGuard(py::module_& m) {
  std::unordered_set<PyObject*> seen;
  for (auto item : m.attr("__dict__").cast<py::dict>())
    if (PyType_Check(item.second.ptr())) GuardClass(item.second, seen);
}
