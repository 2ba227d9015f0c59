#include "binding/enumerators.h"

#include <unordered_map>

#include "entities/enumerators.h"
#include "model/component_enumerators.h"

namespace {

// The destruction count when each live iterator started (pooled iterators
// reuse addresses; every start overwrites its entry).
std::unordered_map<const EntityIterator*, uint64_t>& Starts() {
  static auto* starts = new std::unordered_map<const EntityIterator*, uint64_t>;
  return *starts;
}

// An iterator keeps the wrapper of the entity it walks alive; once the kernel
// has destroyed that entity, the walk would read freed memory, so it raises.
void CheckSourceAlive(py::handle self) {
  const auto& patients = py::detail::get_internals().patients;
  auto it = patients.find(self.ptr());
  if (it == patients.end()) return;
  for (PyObject* source : it->second)
    if (py::isinstance(source, py::type::of<CEntity>()))
      wrapper_state::CheckUsable(wrapper_state::RawValue(source), source);
}

template <class Enum, class Source>
void BindEnumerator(py::module_& m, const char* name) {
  py::class_<Enum, EntityIterator>(m, name).def(py::init([](const Source* source) {
                                                  auto* it = new Enum(source);
                                                  NoteIteratorStart(it);
                                                  return it;
                                                }),
                                                py::keep_alive<1, 2>());
}

}  // namespace

void NoteIteratorStart(const EntityIterator* it) { Starts()[it] = EntitiesDestroyed(); }

void RegisterEnumerators(py::module_& m) {
  py::class_<EntityIterator>(m, "EntityIterator")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", [](py::object self) {
        auto& it = self.cast<EntityIterator&>();
        CheckSourceAlive(self);
        if (auto start = Starts().find(&it); start != Starts().end() && start->second != EntitiesDestroyed())
          throw std::runtime_error("entities were destroyed during the enumeration: start it again");
        CEntity* e = nullptr;
        if (!it.Next(e)) throw py::stop_iteration();
        return py::cast(e);
      });
  BindEnumerator<CEnumEntityComponent, CComponent>(m, "CEnumEntityComponent");
  BindEnumerator<CEnumChildrenComponent, CComponent>(m, "CEnumChildrenComponent");
  BindEnumerator<CEnumEdgeVertex, CVertex>(m, "CEnumEdgeVertex");
  BindEnumerator<CEnumLoopVertex, CVertex>(m, "CEnumLoopVertex");
  BindEnumerator<CEnumEdgeUseEdge, CEdge>(m, "CEnumEdgeUseEdge");
  BindEnumerator<CEnumPartnersEdgeUse, CEdgeUse>(m, "CEnumPartnersEdgeUse");
  BindEnumerator<CEnumEdgeUseLoop, CLoop>(m, "CEnumEdgeUseLoop");
  BindEnumerator<CEnumVertexLoop, CLoop>(m, "CEnumVertexLoop");
  BindEnumerator<CEnumLoopFace, CFace>(m, "CEnumLoopFace");
  BindEnumerator<CEnumEdgeUseFace, CFace>(m, "CEnumEdgeUseFace");
  BindEnumerator<CEnumVertexFace, CFace>(m, "CEnumVertexFace");
  BindEnumerator<CEnumEdgeFace, CFace>(m, "CEnumEdgeFace");
}
