// Test-only module: its start-up runs a step that raises a Python error or
// throws a C++ exception, chosen by the module attribute `fail_with` that the
// loading test sets through its ModuleSpec's loader_state.
#include "binding/module_frame.h"

namespace {

void FailWithPythonError(py::module_&) { throw py::type_error("step raised"); }
void FailWithCppError(py::module_&) { throw std::runtime_error("kernel step failed"); }
void Succeed(py::module_& m) { m.attr("registered") = true; }

constexpr RegistrationStep kPythonFailure[] = {{"ok", Succeed}, {"bad", FailWithPythonError}};
constexpr RegistrationStep kCppFailure[] = {{"ok", Succeed}, {"bad", FailWithCppError}};
constexpr RegistrationStep kNoFailure[] = {{"ok", Succeed}};

int Exec(PyObject* module) {
  PyObject* moduleSpec = PyObject_GetAttrString(module, "__spec__");
  if (!moduleSpec) return -1;
  PyObject* state = PyObject_GetAttrString(moduleSpec, "loader_state");
  Py_DECREF(moduleSpec);
  if (!state) return -1;
  const char* mode = state == Py_None ? "none" : PyUnicode_AsUTF8(state);
  const std::string kind = mode ? mode : "none";
  Py_DECREF(state);
  if (kind == "python") return RunRegistrationSteps(module, kPythonFailure);
  if (kind == "cpp") return RunRegistrationSteps(module, kCppFailure);
  return RunRegistrationSteps(module, kNoFailure);
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(CreateModuleFromSpec)},
    {Py_mod_exec, reinterpret_cast<void*>(Exec)},
    {0, nullptr},
};
PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "startup_probe", nullptr, 0, nullptr, g_slots,
                     nullptr, nullptr, nullptr};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_startup_probe() {
  if (!CheckInterpreterVersion("3.8")) return nullptr;
  return PyModuleDef_Init(&g_def);
}
