/*
 * Guards Python iteration over entity walks. Every iterator started from Python is entered in
 * Starts with the count EntitiesDestroyed gives at that moment. This is done both by the
 * constructors bound here and by the Enum methods bound through DefEnum. Before the kernel's Next
 * advances, each __next__ checks that the entity the iterator keeps alive is still usable, and
 * then that the count has not moved.
 */
#include "binding/enumerators.h"

#include <unordered_map>

#include "entities/enumerators.h"
#include "model/component_enumerators.h"

namespace {

// The destruction count when each live iterator started (pooled iterators
// reuse addresses; every start overwrites its entry).
std::unordered_map<const EntityIterator*, uint64_t>& Starts() {
  // Allocated and never deleted, so the map stays valid even while statics are being destroyed at
  // exit.
  static auto* starts = new std::unordered_map<const EntityIterator*, uint64_t>;
  return *starts;
}

// An iterator keeps the wrapper of the entity it walks alive; once the kernel
// has destroyed that entity, the walk would read freed memory, so it raises.
void CheckSourceAlive(py::handle self) {
  // Reads pybind11's keep_alive bookkeeping, which lists for each wrapper the objects it keeps
  // alive; an iterator that keeps nothing alive returns here unchecked.
  const auto& patients = py::detail::get_internals().patients;
  auto it = patients.find(self.ptr());
  if (it == patients.end()) return;
  for (PyObject* source : it->second)
    if (py::isinstance(source, py::type::of<CEntity>()))
      wrapper_state::CheckUsable(wrapper_state::RawValue(source), source);
}

template <class Enum, class Source>
void BindEnumerator(py::module_& m, const char* name, const char* doc) {
  py::class_<Enum, EntityIterator>(m, name, doc).def(py::init([](const Source* source) {
                                                  // The start is noted right after construction,
                                                  // before Python can call __next__ on the new
                                                  // iterator.
                                                  auto* it = new Enum(source);
                                                  NoteIteratorStart(it);
                                                  return it;
                                                }),
                                                py::keep_alive<1, 2>(), py::arg("source"),
                                                "An iterator that walks source from the start.");
}

}  // namespace

// Uses assignment rather than insertion, so a pooled iterator at a reused address gets the current
// count instead of the one left from an earlier walk.
void NoteIteratorStart(const EntityIterator* it) { Starts()[it] = EntitiesDestroyed(); }

void RegisterEnumerators(py::module_& m) {
  py::class_<EntityIterator>(m, "EntityIterator",
                             "A walk over entities; raises once an entity has been destroyed since it started.")
      .def("__iter__", [](py::object self) { return self; }, "The iterator itself.")
      .def("__next__", [](py::object self) {
        auto& it = CastArg<EntityIterator&>(self, "an EntityIterator");
        CheckSourceAlive(self);
        // Example: an iterator starts when the count is 7. Once one entity is destroyed the count
        // is 8, so this call and every later call raise, because the entry is not refreshed. An
        // iterator with no entry skips this check.
        if (auto start = Starts().find(&it); start != Starts().end() && start->second != EntitiesDestroyed())
          throw std::runtime_error("entities were destroyed during the enumeration: start it again");
        CEntity* e = nullptr;
        // Next fills e and returns false at the end of the walk, and StopIteration then ends the
        // Python loop.
        if (!it.Next(e)) throw py::stop_iteration();
        return py::cast(e);
      }, "The next entity; RuntimeError when entities were destroyed since the walk started.");
  BindEnumerator<CEnumEntityComponent, CComponent>(m, "CEnumEntityComponent", "Walks a component's entities.");
  BindEnumerator<CEnumChildrenComponent, CComponent>(m, "CEnumChildrenComponent",
                                                     "Walks the component instances a component holds.");
  BindEnumerator<CEnumEdgeVertex, CVertex>(m, "CEnumEdgeVertex", "Walks the edges that meet at a vertex.");
  BindEnumerator<CEnumLoopVertex, CVertex>(m, "CEnumLoopVertex", "Walks the loops that pass through a vertex.");
  BindEnumerator<CEnumEdgeUseEdge, CEdge>(m, "CEnumEdgeUseEdge", "Walks the uses in an edge's ring.");
  BindEnumerator<CEnumPartnersEdgeUse, CEdgeUse>(m, "CEnumPartnersEdgeUse",
                                                 "Walks the other uses in an edge use's ring.");
  BindEnumerator<CEnumEdgeUseLoop, CLoop>(m, "CEnumEdgeUseLoop", "Walks the uses of a loop's cycle.");
  BindEnumerator<CEnumVertexLoop, CLoop>(m, "CEnumVertexLoop", "Walks the start vertices of a loop's uses.");
  BindEnumerator<CEnumLoopFace, CFace>(m, "CEnumLoopFace", "Walks a face's loops, the outer one first.");
  BindEnumerator<CEnumEdgeUseFace, CFace>(m, "CEnumEdgeUseFace", "Walks the edge uses of every loop of a face.");
  BindEnumerator<CEnumVertexFace, CFace>(m, "CEnumVertexFace", "Walks the vertices of every loop of a face.");
  BindEnumerator<CEnumEdgeFace, CFace>(m, "CEnumEdgeFace", "Walks the edges of every loop of a face.");
}
