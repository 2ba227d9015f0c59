#include "binding/registration.h"
#include "model/validity.h"

void RegisterValidity(py::module_& m) {
  py::class_<ValidityMessage>(m, "ValidityMessage")
      .def(py::init<>())
      .def_readwrite("error", &ValidityMessage::error)
      .def("UseMap", &ValidityMessage::UseMap)
      .def("SetEntityResult", &ValidityMessage::SetEntityResult)
      .def("FindEntityResult", &ValidityMessage::FindEntityResult)
      .def("TestFix", &ValidityMessage::TestFix)
      .def("GetErrorMessage", &ValidityMessage::GetErrorMessage);

  // Every entity checks itself; CEntity is registered by an earlier step.
  EntityClassBinding<CEntity>(m.attr("CEntity"))
      .def("CheckValidity", &CEntity::CheckValidity);
}
