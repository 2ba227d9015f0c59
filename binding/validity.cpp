/*
 * Exposes the validity report to Python and gives every CEntity a CheckValidity method that fills
 * one. A caller makes an empty ValidityMessage, passes it with a level to CheckValidity on one or
 * more entities, then reads error, the per-entity results and the text.
 */
#include "binding/registration.h"
#include "model/validity.h"

// The report reaches CheckValidity as a pointer to the Python-held object, so one report can
// gather the results of several calls.
void RegisterValidity(py::module_& m) {
  // Because error is bound read-write, Python can also set it directly instead of going through
  // SetEntityResult.
  py::class_<ValidityMessage>(m, "ValidityMessage",
                              "The report of a validity check: results by entity and a text of messages.")
      .def(py::init<>(), "An empty report.")
      .def_readwrite("error", &ValidityMessage::error, "The highest result recorded so far.")
      .def("UseMap", &ValidityMessage::UseMap, "Always True: results are kept by entity.")
      .def("SetEntityResult", &ValidityMessage::SetEntityResult,
           py::arg("entity"), py::arg("code"),
           "Records entity's result, raising error to code when higher; returns code.")
      .def("FindEntityResult", &ValidityMessage::FindEntityResult,
           py::arg("entity"), "The result recorded for entity, or -1.")
      .def("TestFix", &ValidityMessage::TestFix,
           py::arg("level"), "In repair mode (level 1) notes a repair in the report and returns True.")
      .def("GetErrorMessage", &ValidityMessage::GetErrorMessage, "The report's text.");

  // Every entity checks itself; CEntity is registered by an earlier step.
  EntityClassBinding<CEntity>(m.attr("CEntity"))
      .def("CheckValidity", [](CEntity& self, int level, ValidityMessage* message) { return CheckValidity(&self, level, message); },
           py::arg("level"), py::arg("message"),
           "Checks the entity's links, reporting into message and repairing what has a local fix at level 1; returns "
           "the result.");
}
