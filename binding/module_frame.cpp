/*
 * Start-up helpers for the module definitions. They check the interpreter version, run
 * registration steps in order while turning any Python or C++ failure into an ImportError, supply
 * the create slot, and find the kernel classes that companion modules use.
 */
#include "binding/module_frame.h"

#include "binding/version_check.h"

bool CheckInterpreterVersion(const char* builtFor) {
  const char* running = Py_GetVersion();
  if (IsCompatibleVersion(builtFor, running)) return true;
  PyErr_Format(PyExc_ImportError,
               "Python version mismatch: module was compiled for Python %s, but the interpreter "
               "version is incompatible: %s.",
               builtFor, running);
  return false;
}

int RunRegistrationSteps(PyObject* module, std::span<const RegistrationStep> steps) {
  try {
    // Creates pybind11's shared internals before the first step registers a class.
    py::detail::get_internals();
    // Borrowed, because the import machinery keeps owning the module.
    auto m = py::reinterpret_borrow<py::module_>(module);
    for (const RegistrationStep& step : steps) step.run(m);
    return 0;
  } catch (py::error_already_set& e) {
    py::raise_from(e, PyExc_ImportError, "initialization failed");
  } catch (py::builtin_exception& e) {
    // Sets the matching Python error so that the next line can fetch it and chain it as the cause.
    e.set_error();
    py::error_already_set chained;
    py::raise_from(chained, PyExc_ImportError, "initialization failed");
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_ImportError, "Caught an unknown exception!");
  }
  return -1;
}

PyObject* CreateModuleFromSpec(PyObject* moduleSpec, PyModuleDef*) {
  PyObject* name = PyObject_GetAttrString(moduleSpec, "name");
  if (!name) return nullptr;
  PyObject* module = PyModule_NewObject(name);
  // PyModule_NewObject does not steal the name, so our reference is released here.
  Py_DECREF(name);
  return module;
}

py::module_ ImportKernelClasses() {
  try {
    return py::module_::import("core");
  } catch (py::error_already_set& e) {
    // Only a missing "core" itself falls back; a broken one is reported.
    if (!e.matches(PyExc_ModuleNotFoundError) || !py::str("core").equal(e.value().attr("name"))) throw;
  }
  return py::module_::import("brepcore");
}

py::tuple ModelClasses(py::handle kernel) {
  py::object model = kernel.attr("CModel");
  py::list classes;
  // Walking the MRO keeps each model base that still has GetTopComponent; object lacks it and is
  // left out.
  for (py::handle cls : model.attr("__mro__"))
    if (py::hasattr(cls, "GetTopComponent")) classes.append(cls);
  return py::tuple(classes);
}
