#pragma once

#include <pybind11/pybind11.h>

#include <span>

namespace py = pybind11;

// One step of module start-up: registers a group of classes on the module.
struct RegistrationStep {
  const char* name;
  void (*run)(py::module_&);
};

// Fails the import with the version-mismatch ImportError and returns false
// unless the running interpreter is the built-for one.
bool CheckInterpreterVersion(const char* builtFor);

// Runs the steps in order. A Python error becomes ImportError "initialization
// failed" with the error as its cause; another C++ exception becomes an
// ImportError carrying its message. Returns 0, or -1 with the error set.
int RunRegistrationSteps(PyObject* module, std::span<const RegistrationStep> steps);

// The create slot of the module definitions: a plain module named after its ModuleSpec.
PyObject* CreateModuleFromSpec(PyObject* moduleSpec, PyModuleDef* def);

// The module through which the companion modules reach the kernel's classes:
// the host's module "core" when it has one, otherwise brepcore itself. An
// error raised while importing a "core" that exists propagates.
py::module_ ImportKernelClasses();

// The kernel's model classes a companion module accepts as a model: the
// CModel of `kernel` and every base of it that is still a model (a host's
// "core" may subclass the kernel's CModel; a plain kernel model stays usable).
py::tuple ModelClasses(py::handle kernel);
