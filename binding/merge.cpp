// The merge controller, its events and CComponent.CheckModel.
//
// A controller keeps the Python objects it was built from: the component,
// the entities and the event manager stay alive with it, and Compute reads
// the entities again through their wrappers, so an entity destroyed since
// construction raises ReferenceError instead of reaching the merge.
#include <memory>
#include <vector>

#include "binding/guards.h"
#include "binding/registration.h"
#include "operations/merge.h"
#include "operations/erase.h"

namespace {

// Holds the Python arguments, not kernel pointers, so that each Compute converts and checks them
// again; manager may be None.
struct PyMergeController {
  py::object component;
  py::list entities;
  py::object manager;
};

// The cast and the liveness check are repeated on every call, so a component destroyed after the
// controller was built is refused instead of being merged into.
CComponent* ComponentOf(const PyMergeController& c) {
  auto* component = CastArg<CComponent*>(c.component, "a CComponent");
  RequireLive(component);
  return component;
}

// Items are checked in list order and the first failure stops the conversion; duplicates are kept,
// and an empty list yields an empty vector. The isinstance test comes first so that a non-entity
// gets this message rather than the cast's.
std::vector<CEntity*> EntitiesOf(const py::list& list) {
  std::vector<CEntity*> entities;
  for (py::handle item : list) {
    if (!py::isinstance<CEntity>(item)) throw py::type_error("a merge takes a list of entities");
    auto* e = CastArg<CEntity*>(item, "a CEntity");
    RequireLive(e);  // neither a snapshot nor what only the undo history keeps
    entities.push_back(e);
  }
  return entities;
}

// The merge walks the rings, loops and faces of what it takes part in: a
// structure damaged by the raw setters stops it before anything changes.
void RequireSoundAround(const std::vector<CEntity*>& involved) {
  // One set of visited loops is shared by all involved entities and handed to every check; only
  // edges and faces are examined, and other entity types pass through unchecked.
  std::unordered_set<const CLoop*> checked;
  for (const CEntity* e : involved) {
    if (e->Type() == kTypeEdge)
      RequireSoundEdge(static_cast<const CEdge*>(e), &checked);
    else if (e->Type() == kTypeFace)
      RequireSoundFace(static_cast<const CFace*>(e), &checked);
  }
}

// Builds a kernel controller for this one call and hands RequireSoundAround to Compute;
// containmentChanges may be null, in which case the count is not read.
void Merge(CComponent* component, const std::vector<CEntity*>& entities, CMergeEventManager* manager,
           int* containmentChanges) {
  CMergeController controller(component, entities, manager);
  controller.Compute(RequireSoundAround);
  if (containmentChanges) *containmentChanges = controller.ContainmentChanges();
}

// Events are held by shared_ptr, so the events a manager stores and returns share ownership with
// their Python wrappers.
template <class Event>
py::class_<Event, CMergeEvent, std::shared_ptr<Event>> EventClass(py::module_& m, const char* name, const char* doc) {
  return py::class_<Event, CMergeEvent, std::shared_ptr<Event>>(m, name, doc);
}

// Turns an EntityRef member into a read-only getter that returns the raw entity pointer; a null
// pointer reaches Python as None.
template <class Event>
auto Ref(EntityRef Event::*field) {
  return [field](const Event& e) -> CEntity* { return (e.*field).get(); };
}

}  // namespace

void RegisterMerge(py::module_& m) {
  py::class_<CMergeEvent, std::shared_ptr<CMergeEvent>> event(m, "CMergeEvent",
                                                              "Something a merge did to the model, reported to an "
                                                              "event manager.");
  py::enum_<CMergeEvent::EventType>(event, "Type", "The kinds of merge events.", py::arithmetic())
      .value("None_", CMergeEvent::None_)
      .value("IntersectPoint", CMergeEvent::IntersectPoint)
      .value("SplitEdge", CMergeEvent::SplitEdge)
      .value("SplitFace", CMergeEvent::SplitFace)
      .value("FindFace", CMergeEvent::FindFace)
      .value("FaceAddHole", CMergeEvent::FaceAddHole)
      .value("FaceRemoveHole", CMergeEvent::FaceRemoveHole);
  // The combination of two loops has no enumerator in `Type`: its event
  // answers the plain number, which compares like the enumerators do.
  event.def("EventType", [](const CMergeEvent& e) -> py::object {
    // Example: a number equal to FaceCombineTwoLoop comes back as an int, while every other
    // number, such as SplitEdge's, is cast to Type.
    const int number = e.GetEventType();
    if (number == CMergeEvent::FaceCombineTwoLoop) return py::int_(number);
    return py::cast(static_cast<CMergeEvent::EventType>(number));
  },
            "The event's kind: a Type, or a plain number for the combination of two loops.");

  EventClass<CMergeEventIntersect>(m, "CMergeEventIntersect", "Two edges were found to cross.")
      .def_property_readonly("point", [](const CMergeEventIntersect& e) { return e.point; },
                             "The point where two edges were found to cross.");
  using SE = CMergeEventSplitEdge;
  EventClass<SE>(m, "CMergeEventSplitEdge", "An edge was split at a vertex.")
      .def_property_readonly("orig", Ref<SE>(&SE::orig), "The edge that was split.")
      .def_property_readonly("new_edge", Ref<SE>(&SE::new_edge), "The new edge split off it.")
      .def_property_readonly("split_vertex", Ref<SE>(&SE::split_vertex), "The vertex where it was split.");
  using SF = CMergeEventSplitFace;
  EventClass<SF>(m, "CMergeEventSplitFace", "A face was split along a chain of edges.")
      .def_property_readonly("orig", Ref<SF>(&SF::orig), "The face that was split.")
      .def_property_readonly("new_face", Ref<SF>(&SF::new_face), "The new face split off it.")
      .def_property_readonly("start_edge", Ref<SF>(&SF::start_edge), "The first edge of the chain it was split along.")
      .def_property_readonly("end_edge", Ref<SF>(&SF::end_edge), "The last edge of the chain it was split along.")
      .def_property_readonly("start_vertex", Ref<SF>(&SF::start_vertex), "The vertex where the chain starts.")
      .def_property_readonly("end_vertex", Ref<SF>(&SF::end_vertex), "The vertex where the chain ends.");
  using FF = CMergeEventFindFace;
  EventClass<FF>(m, "CMergeEventFindFace", "A new face was found in a closed chain of edges.")
      .def_property_readonly("new_face", Ref<FF>(&FF::new_face), "The face that was found.");
  using AH = CMergeEventFaceAddHole;
  EventClass<AH>(m, "CMergeEventFaceAddHole", "A face gained a hole.")
      .def_property_readonly("face", Ref<AH>(&AH::face), "The face that gained a hole.")
      .def_property_readonly("new_loop", Ref<AH>(&AH::new_loop), "The hole.");
  using RH = CMergeEventFaceRemoveHole;
  EventClass<RH>(m, "CMergeEventFaceRemoveHole", "A face lost a hole.")
      .def_property_readonly("face", Ref<RH>(&RH::face), "The face that lost a hole.")
      .def_property_readonly("remove_loop", Ref<RH>(&RH::remove_loop), "The hole that was removed.");
  using CL = CMergeEventFaceCombineTwoLoop;
  EventClass<CL>(m, "CMergeEventFaceCombineTwoLoop", "Two loops of a face were combined into one.")
      .def_property_readonly("face", Ref<CL>(&CL::face), "The face whose two loops were combined.")
      .def_property_readonly("loop1", Ref<CL>(&CL::loop1), "The loop that was kept.")
      .def_property_readonly("loop2", Ref<CL>(&CL::loop2), "The loop that was joined into it.");

  py::class_<CMergeEventManager>(m, "CMergeEventManager", "Collects the events of a merge.")
      .def(py::init<>(), "An empty collection.")
      .def("AddEvent", [](CMergeEventManager& self, std::shared_ptr<CMergeEvent> e) { self.AddEvent(std::move(e)); },
           py::arg("event"), "Adds event.")
      .def("GetEvents", [](const CMergeEventManager& self) {
        // A fresh list is built on each call, so appending to it does not change the manager.
        py::list out;
        for (const auto& e : self.GetEvents()) out.append(py::cast(e));
        return out;
      },
           "The events collected, in order.");

  py::class_<PyMergeController>(m, "CMergeController",
                                "Merges entities into a component: intersects them with what is there and splits and "
                                "finds faces.")
      .def(py::init([](py::object component, py::list entities, py::object manager) {
             // Arguments are checked in this order: component type, manager type, component
             // liveness, every entity, then the manager cast. A bad call therefore fails here
             // rather than at Compute.
             if (!py::isinstance<CComponent>(component))
               throw py::type_error("the first argument must be a CComponent");
             if (!manager.is_none() && !py::isinstance<CMergeEventManager>(manager))
               throw py::type_error("the third argument must be a CMergeEventManager or None");
             auto* c = CastArg<CComponent*>(component, "a CComponent");
             RequireLive(c);
             // Called only for its checks; the converted vector is discarded because Compute
             // converts the list again.
             EntitiesOf(entities);
             if (!manager.is_none()) CastArg<CMergeEventManager*>(manager, "a CMergeEventManager or None");
             return PyMergeController{component, entities, manager};
           }),
           py::arg("component"), py::arg("entities"), py::arg("manager"),
           "A merge of entities into component, reporting to manager (None: no report).")
      .def(
          "Compute",
          [](PyMergeController& self) {
            // Component, entities and manager are converted afresh on each run, so any change made
            // since construction is taken into account.
            CComponent* component = ComponentOf(self);
            const std::vector<CEntity*> entities = EntitiesOf(self.entities);
            auto* manager = self.manager.is_none()
                                ? nullptr
                                : CastArg<CMergeEventManager*>(self.manager, "a CMergeEventManager or None");
            // The containment count is not wanted here, so null is passed for it.
            Recorded([&] { Merge(component, entities, manager, nullptr); });
          },
          "Runs the merge.");

  // Reopens the already registered CComponent class to add CheckModel, so CComponent must be
  // registered in m before this runs.
  EntityClassBinding<CComponent, CDrawingElement>(m.attr("CComponent"))
      .def("CheckModel", [](CComponent& self, py::list entities, OrNone<CFace> face) {
        RequireLive(&self);
        // Stays 0 unless the merge writes a count into it, so with no containment change the face
        // is left alone.
        int changes = 0;
        const std::vector<CEntity*> list = EntitiesOf(entities);
        // Merge and the conditional erase run in one Recorded call. The erase's conditions are
        // tested left to right, so None (a null face.ptr) and a destroyed face are ruled out
        // before GetID is called.
        Recorded([&] {
          Merge(&self, list, nullptr, &changes);
          // The face may have gone in the merge (its wrapper is retired then).
          if (changes != 0 && face.ptr && entity_pool::Live(face.ptr) && face.ptr->GetID() > 0)
            EraseElement(face.ptr, &self);
        });
      },
           py::arg("entities"), py::arg("face"),
           "Merges entities into the component, then erases face if the merge changed what contains what.");
}
