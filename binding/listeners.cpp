/*
 * Exposes the kernel's change-listener interface to Python through a trampoline class, so that a
 * Python subclass can receive a model's change notifications. The kernel calls the C++ virtual
 * methods, and each override looks up the Python method of the same name and calls it with the
 * kernel's arguments.
 */
#include "binding/registration.h"

namespace {

// Dispatches the kernel's calls to the Python subclass's methods; a missing
// method raises RuntimeError "Tried to call pure virtual function ...".
class PyChangeListener : public IChangeListener {
 public:
  // Each override passes the kernel's raw pointers on to Python, where the entity and component
  // arguments arrive as the bound wrapper objects.
  void NewEntity(CEntity* e) override { PYBIND11_OVERRIDE_PURE_NAME(void, IChangeListener, "NewEntity", NewEntity, e); }
  void DeleteEntity(CEntity* e) override {
    PYBIND11_OVERRIDE_PURE_NAME(void, IChangeListener, "DeleteEntity", DeleteEntity, e);
  }
  void AddEntityToComponent(CEntity* e, CComponent* c) override {
    PYBIND11_OVERRIDE_PURE_NAME(void, IChangeListener, "AddEntityToComponent", AddEntityToComponent, e, c);
  }
  void RemoveEntityFromComponent(CEntity* e, CComponent* c) override {
    PYBIND11_OVERRIDE_PURE_NAME(void, IChangeListener, "RemoveEntityFromComponent", RemoveEntityFromComponent, e, c);
  }
  void EntityChange(CEntity* e) override {
    PYBIND11_OVERRIDE_PURE_NAME(void, IChangeListener, "EntityChange", EntityChange, e);
  }
  void ContainerUpdate(CComponent* c) override {
    PYBIND11_OVERRIDE_PURE_NAME(void, IChangeListener, "ContainerUpdate", ContainerUpdate, c);
  }
};

}  // namespace

void RegisterListeners(py::module_& m) {
  // Naming PyChangeListener as the second template argument makes Python subclasses instances of
  // the trampoline, which is what lets the kernel's virtual calls reach Python.
  py::class_<IChangeListener, PyChangeListener>(m, "IChangeListener",
                                                "Told of a model's changes; subclass it and override every method.")
      .def(py::init<>(), "A listener; the subclass provides the methods.")
      .def("NewEntity", &IChangeListener::NewEntity, py::arg("entity"), "Called when entity is made.")
      .def("DeleteEntity", &IChangeListener::DeleteEntity, py::arg("entity"), "Called when entity is deleted.")
      .def("AddEntityToComponent", &IChangeListener::AddEntityToComponent,
           py::arg("entity"), py::arg("component"), "Called when entity is listed in component.")
      .def("RemoveEntityFromComponent", &IChangeListener::RemoveEntityFromComponent,
           py::arg("entity"), py::arg("component"), "Called when entity is taken out of component.")
      .def("EntityChange", &IChangeListener::EntityChange, py::arg("entity"), "Called when entity changes.")
      .def("ContainerUpdate", &IChangeListener::ContainerUpdate,
           py::arg("component"), "Called when component's list of entities changes.");
}
