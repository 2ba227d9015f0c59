/*
 * Registers the Python classes for components, component definitions, component instances and the
 * entity factory. Most methods bind kernel members directly; where a wrapping lambda converts or
 * checks its arguments (CheckIndex, the Require helpers, named-set conversion), it does so before
 * the kernel call, so a refused call raises before anything changes. Entities cross through the
 * casters of binding/casters.h: results come back as non-owning references of their most derived
 * class, None is refused unless the parameter is OrNone, and a retired wrapper raises. Arguments
 * taken as plain handles go through CastArg, so a mismatch names what was expected.
 */
#include "binding/enumerators.h"
#include "binding/guards.h"
#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "model/entity_factory.h"

void RegisterComponents(py::module_& m) {
  // CComponent is bound with CDrawingElement as its base and EntityHolder as its holder, like
  // every entity class.
  EntityClassBinding<CComponent, CDrawingElement> component(m, "CComponent",
                                                            "A container of entities: the model's top level, a "
                                                            "definition, or a group.");
  DefEnum(component, "EnumEntities", &CComponent::EnumEntities, "An iterator over the component's entities.");
  DefEnum(component, "EnumChildren", &CComponent::EnumChildren,
          "An iterator over the component instances the component holds.");
  component.def("getNumEntities", &CComponent::getNumEntities, "The number of entities the component lists.")
      .def("getEntity",
           [](const CComponent& c, int i) {
             // The bound comes from getNumEntities on every call, so the check follows the
             // component's current list length.
             CheckIndex(i, c.getNumEntities(), "entity");
             return c.getEntity(i);
           },
           py::arg("index"), "The entity at index; IndexError when out of range.")
      .def("getNumChildren", &CComponent::getNumChildren, "The number of component instances the component holds.")
      .def("getChild",
           [](const CComponent& c, int i) -> CEntity* {
             // The declared CEntity* return sends the result through the CEntity caster, which
             // returns a non-owning reference of the most derived bound class.
             CheckIndex(i, c.getNumChildren(), "child");
             return c.getChild(i);
           },
           py::arg("index"), "The component instance at index; IndexError when out of range.")
      .def("getEntityById", &CComponent::getEntityById,
           py::arg("id"), "The listed entity with identifier id, or None.")
      .def("AddEntity",
           [](CComponent& c, py::handle entity) {
             // Taking a plain handle lets CastArg raise a TypeError naming "a CEntity" and the
             // class it was given; None is refused the same way, and a retired wrapper raises as
             // it does for any argument.
             auto* e = CastArg<CEntity*>(entity, "a CEntity");
             // The check runs before AddEntity so that a refused entity leaves the component's
             // list untouched.
             RequireAddable(&c, e);
             c.AddEntity(e);
           },
           py::arg("entity"), "Lists entity in the component; it must belong to no other component.")
      .def("BatchAdd",
           [](CComponent& c, const CEntityFactory& factory) {
             // Only created entities that exist, are not deleted and are instances, edges or faces
             // are checked, matching what the docstring says BatchAdd lists. Every check runs
             // before BatchAdd, so one refused entity stops the whole batch.
             for (const CEntity* e : factory.Created())
               if (e && !e->HasDeleted() && (e->Type() == kTypeInstance || e->Type() == kTypeEdge || e->Type() == kTypeFace))
                 RequireAddable(&c, e);
             c.BatchAdd(factory);
           },
           py::arg("factory"), "Lists every edge, face and instance that factory has made.")
      .def("RemoveEntity", &CComponent::RemoveEntity, py::arg("entity"), "Takes entity out of the component's list.")
      .def("GetBoundingBox", &CComponent::GetBoundingBox, "The component's cached bounding box.")
      .def("ComputeBoundingBox", &CComponent::ComputeBoundingBox,
           "Recomputes the bounding box from the listed entities.")
      .def("NamedSetGetAllNames", &CComponent::NamedSetGetAllNames, "The names of the component's named sets.")
      .def("AddNamedSet",
           [](CComponent& c, const std::wstring& name, py::list entities) {
             // ToNamedSetList raises ValueError on None and casts each item, all before
             // AddNamedSet is called.
             c.AddNamedSet(name, ToNamedSetList(entities));
           },
           py::arg("name"), py::arg("entities"), "Stores a named set of entities under name.")
      .def("GetNamedSet", &CComponent::GetNamedSet, py::arg("name"), "The entities of the named set called name.")
      .def("Load", [](CComponent& c, const CEntityList& entities, py::dict namedSets) {
        // Named sets are converted first, then the entities are checked, and only then does Load
        // run; a bad name or set member raises before the checks or any kernel change.
        NamedSets sets = ToNamedSets(namedSets);
        RequireAllAddable(&c, entities);
        c.Load(entities, sets);
      },
           py::arg("entities"), py::arg("named_sets"), "Lists the entities and named sets loaded from a file.");

  // Deriving from CComponent gives definitions every component method bound above.
  EntityClassBinding<CComponentDefinition, CComponent> definition(m, "CComponentDefinition",
                                                                  "A component that instances place in the model.");
  definition.def_readwrite("name", &CComponentDefinition::name, "The definition's name.")
      .def_readwrite("description", &CComponentDefinition::description, "The definition's description.")
      .def_readwrite("file_path", &CComponentDefinition::file_path, "The file the definition was loaded from.")
      .def_readwrite("is_group", &CComponentDefinition::is_group,
                     "Whether the definition is a group's, which has only one instance.")
      .def("GetName", &CComponentDefinition::GetName, "The definition's name.")
      .def_static("Load", [](std::wstring name, std::wstring description, std::wstring filePath,
                             const CEntityList& entities, py::dict namedSets, bool isGroup) {
        NamedSets sets = ToNamedSets(namedSets);
        // No component is passed because the definition does not exist until Load returns.
        RequireAllAddable(nullptr, entities);
        return CComponentDefinition::Load(std::move(name), std::move(description), std::move(filePath), entities,
                                          sets, isGroup);
      },
                  py::arg("name"), py::arg("description"), py::arg("file_path"), py::arg("entities"),
                  py::arg("named_sets"), py::arg("is_group"),
                  "Makes a definition holding entities, owned by this wrapper until a model takes it.");

  // Instances derive from CDrawingElement, not CComponent, so they have no entity list of their
  // own.
  EntityClassBinding<CComponentInstance, CDrawingElement> instance(m, "CComponentInstance",
                                                                   "A placement of a component definition with a "
                                                                   "transform and an optional material.");
  instance.def_readwrite("name", &CComponentInstance::name, "The instance's name.")
      .def_readwrite("is_group", &CComponentInstance::is_group, "Whether the instance is a group.")
      .def_readwrite("is_image", &CComponentInstance::is_image, "Whether the instance is an image.")
      .def("SetTransform", &CComponentInstance::SetTransform, py::arg("transform"), "Sets the instance's transform.")
      .def("SetMaterial",
           [](CComponentInstance& i, OrNone<CMaterial> mat) {
             // OrNone converts to a CMaterial pointer, so None reaches the kernel as null.
             i.SetMaterial(mat);
             NoteLoose({&i});
           },
           py::arg("material"), "Sets the instance's material (None for the default).")
      .def("SetDefinition",
           [](CComponentInstance& i, py::handle definition) {
             // Casting to OrNone accepts None as a null definition while any other wrong kind
             // raises a TypeError naming the accepted types.
             auto* d = CastArg<OrNone<CComponentDefinition>>(definition, "a CComponentDefinition or None").ptr;
             // The cycle check comes before SetDefinition so that a refused definition never
             // becomes attached to the instance.
             RequireNoCycle(i, d);
             i.SetDefinition(d);
             NoteLoose({&i});
           },
           py::arg("definition"), "Sets the definition the instance places (None clears it).")
      .def("GetTransform", &CComponentInstance::GetTransform, py::return_value_policy::copy,
           "A copy of the instance's transform.")
      .def("GetMaterial", &CComponentInstance::GetMaterial, "The instance's material, or None.")
      .def("GetDefinition", &CComponentInstance::GetDefinition, "The definition the instance places, or None.")
      .def_static("Load", [](bool hidden, std::wstring name, const CMatrix& transform, OrNone<CMaterial> material,
                             OrNone<CComponentDefinition> definition, bool isGroup, bool isImage) {
        // Material and definition may each be None and are passed to the kernel as null pointers.
        return CComponentInstance::Load(hidden, std::move(name), transform, material, definition, isGroup, isImage);
      },
                  py::arg("hidden"), py::arg("name"), py::arg("transform"), py::arg("material"),
                  py::arg("definition"), py::arg("is_group"), py::arg("is_image"),
                  "Makes an instance, part of no model yet.");

  // keep_alive<1, 2> keeps the model's Python object alive for as long as the factory, which holds
  // a pointer to it.
  py::class_<CEntityFactory>(m, "CEntityFactory",
                             "Makes entities of a model, noted for the undo history when changes are recorded.")
      .def(py::init<CModel*>(), py::keep_alive<1, 2>(), py::arg("model"), "A factory that makes entities for model.")
      .def("NewVertex", &CEntityFactory::NewVertex, py::arg("point"), "A new vertex at point.")
      .def("NewEdge",
           [](CEntityFactory& f, CVertex* start, CVertex* end, bool splitCurve) {
             // Both vertices are checked before the factory is called; None is already refused by
             // the vertex caster.
             RequireLive(start);
             RequireLive(end);
             return f.NewEdge(start, end, splitCurve);
           },
           py::arg("start"), py::arg("end"), py::arg("split_curve"),
           "A new edge from start to end, listed with both vertices.")
      .def("NewEdgeUse",
           [](CEntityFactory& f, CEdge* edge, bool reversed) {
             // The edge is checked before the new use is made and joined to its ring.
             RequireLive(edge);
             return f.NewEdgeUse(edge, reversed);
           },
           py::arg("edge"), py::arg("reversed"), "A new use of edge, joined to the edge's ring.")
      .def("NewLoop", &CEntityFactory::NewLoop, "A new empty loop.")
      .def("NewFace", &CEntityFactory::NewFace, "A new face without loops.")
      .def("NewGuideLine", &CEntityFactory::NewGuideLine, "A new guide line.")
      .def("NewComponentInstance", &CEntityFactory::NewComponentInstance,
           "A new instance that places no definition yet.")
      .def("NewComponentDefinition", &CEntityFactory::NewComponentDefinition, "A new empty component definition.")
      // Curves have no other constructor a host can reach.
      .def("NewCurve", &CEntityFactory::NewCurve, "A new curve without edges.");
}
