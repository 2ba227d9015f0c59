#include "binding/registration.h"

namespace {

// Dispatches the kernel's calls to the Python subclass's methods; a missing
// method raises RuntimeError "Tried to call pure virtual function ...".
class PyChangeListener : public IChangeListener {
 public:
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
  py::class_<IChangeListener, PyChangeListener>(m, "IChangeListener")
      .def(py::init<>())
      .def("NewEntity", &IChangeListener::NewEntity)
      .def("DeleteEntity", &IChangeListener::DeleteEntity)
      .def("AddEntityToComponent", &IChangeListener::AddEntityToComponent)
      .def("RemoveEntityFromComponent", &IChangeListener::RemoveEntityFromComponent)
      .def("EntityChange", &IChangeListener::EntityChange)
      .def("ContainerUpdate", &IChangeListener::ContainerUpdate);
}
