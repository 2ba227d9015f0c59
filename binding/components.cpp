#include "binding/enumerators.h"
#include "binding/guards.h"
#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "model/entity_factory.h"

void RegisterComponents(py::module_& m) {
  EntityClassBinding<CComponent, CDrawingElement> component(m, "CComponent");
  DefEnum(component, "EnumEntities", &CComponent::EnumEntities);
  DefEnum(component, "EnumChildren", &CComponent::EnumChildren);
  component.def("getNumEntities", &CComponent::getNumEntities)
      .def("getEntity",
           [](const CComponent& c, int i) {
             CheckIndex(i, c.getNumEntities(), "entity");
             return c.getEntity(i);
           })
      .def("getNumChildren", &CComponent::getNumChildren)
      .def("getChild",
           [](const CComponent& c, int i) -> CEntity* {
             CheckIndex(i, c.getNumChildren(), "child");
             return c.getChild(i);
           })
      .def("getEntityById", &CComponent::getEntityById)
      .def("AddEntity",
           [](CComponent& c, py::handle entity) {
             auto* e = entity.cast<CEntity*>();
             RequireAddable(&c, e);
             c.AddEntity(e);
           })
      .def("BatchAdd",
           [](CComponent& c, const CEntityFactory& factory) {
             for (const CEntity* e : factory.Created())
               if (e && !e->HasDeleted() && (e->Type() == kTypeInstance || e->Type() == kTypeEdge || e->Type() == kTypeFace))
                 RequireAddable(&c, e);
             c.BatchAdd(factory);
           })
      .def("RemoveEntity", &CComponent::RemoveEntity)
      .def("GetBoundingBox", &CComponent::GetBoundingBox)
      .def("ComputeBoundingBox", &CComponent::ComputeBoundingBox)
      .def("NamedSetGetAllNames", &CComponent::NamedSetGetAllNames)
      .def("AddNamedSet",
           [](CComponent& c, const std::wstring& name, py::list entities) {
             c.AddNamedSet(name, ToNamedSetList(entities));
           })
      .def("GetNamedSet", &CComponent::GetNamedSet)
      .def("Load", [](CComponent& c, const CEntityList& entities, py::dict namedSets) {
        NamedSets sets = ToNamedSets(namedSets);
        RequireAllAddable(&c, entities);
        c.Load(entities, sets);
      });

  EntityClassBinding<CComponentDefinition, CComponent> definition(m, "CComponentDefinition");
  definition.def_readwrite("name", &CComponentDefinition::name)
      .def_readwrite("description", &CComponentDefinition::description)
      .def_readwrite("file_path", &CComponentDefinition::file_path)
      .def_readwrite("is_group", &CComponentDefinition::is_group)
      .def("GetName", &CComponentDefinition::GetName)
      .def_static("Load", [](std::wstring name, std::wstring description, std::wstring filePath,
                             const CEntityList& entities, py::dict namedSets, bool isGroup) {
        NamedSets sets = ToNamedSets(namedSets);
        RequireAllAddable(nullptr, entities);
        return CComponentDefinition::Load(std::move(name), std::move(description), std::move(filePath), entities,
                                          sets, isGroup);
      });

  EntityClassBinding<CComponentInstance, CDrawingElement> instance(m, "CComponentInstance");
  instance.def_readwrite("name", &CComponentInstance::name)
      .def_readwrite("is_group", &CComponentInstance::is_group)
      .def_readwrite("is_image", &CComponentInstance::is_image)
      .def("SetTransform", &CComponentInstance::SetTransform)
      .def("SetMaterial",
           [](CComponentInstance& i, OrNone<CMaterial> mat) {
             i.SetMaterial(mat);
             NoteLoose({&i});
           })
      .def("SetDefinition",
           [](CComponentInstance& i, py::handle definition) {
             auto* d = definition.cast<OrNone<CComponentDefinition>>().ptr;
             RequireNoCycle(i, d);
             i.SetDefinition(d);
             NoteLoose({&i});
           })
      .def("GetTransform", &CComponentInstance::GetTransform, py::return_value_policy::copy)
      .def("GetMaterial", &CComponentInstance::GetMaterial)
      .def("GetDefinition", &CComponentInstance::GetDefinition)
      .def_static("Load", [](bool hidden, std::wstring name, const CMatrix& transform, OrNone<CMaterial> material,
                             OrNone<CComponentDefinition> definition, bool isGroup, bool isImage) {
        return CComponentInstance::Load(hidden, std::move(name), transform, material, definition, isGroup, isImage);
      });

  py::class_<CEntityFactory>(m, "CEntityFactory")
      .def(py::init<CModel*>(), py::keep_alive<1, 2>())
      .def("NewVertex", &CEntityFactory::NewVertex)
      .def("NewEdge",
           [](CEntityFactory& f, CVertex* start, CVertex* end, bool splitCurve) {
             RequireLive(start);
             RequireLive(end);
             return f.NewEdge(start, end, splitCurve);
           })
      .def("NewEdgeUse",
           [](CEntityFactory& f, CEdge* edge, bool reversed) {
             RequireLive(edge);
             return f.NewEdgeUse(edge, reversed);
           })
      .def("NewLoop", &CEntityFactory::NewLoop)
      .def("NewFace", &CEntityFactory::NewFace)
      .def("NewGuideLine", &CEntityFactory::NewGuideLine)
      .def("NewComponentInstance", &CEntityFactory::NewComponentInstance)
      .def("NewComponentDefinition", &CEntityFactory::NewComponentDefinition)
      // Curves have no other constructor a host can reach.
      .def("NewCurve", &CEntityFactory::NewCurve);
}
