#include <typeinfo>

#include "binding/guards.h"
#include "binding/registration.h"

namespace {

// The class whose ExchangeData an entity uses: two entities can exchange data
// only when they agree on it (the kernel casts the other side to that class).
const std::type_info& ExchangeClass(const CEntity& e) {
  if (dynamic_cast<const CCurve*>(&e)) return typeid(CCurve);
  switch (e.Type()) {
    case kTypeVertex: return typeid(CVertex);
    case kTypeEdge: return typeid(CEdge);
    case kTypeEdgeUse: return typeid(CEdgeUse);
    case kTypeLoop: return typeid(CLoop);
    case kTypeFace: return typeid(CFace);
    case kTypeInstance: return typeid(CComponentInstance);
    default: return e.IsDrawingElement() ? typeid(CDrawingElement) : typeid(CEntity);
  }
}

}  // namespace

void RegisterEntityBase(py::module_& m) {
  wrapper_state::InstallDestroyedHook();

  auto deleteByUndoManager = [](CEntity& self) {
    if (DestroyedAsSnapshot(self)) return;
    RefuseRawDestruction(self, RawDestruction::kDeleteByUndoManager);
    self.DeleteByUndoManager();
  };

  EntityClassBinding<CEntity> entity(m, "CEntity");
  entity.def("Adopted", [](py::handle self) { wrapper_state::Adopt(self); })
      .def("DeleteThis",
           [](CEntity& self) {
             if (DestroyedAsSnapshot(self)) return;
             RefuseRawDestruction(self, RawDestruction::kDeleteThis);
             self.DeleteThis();
           })
      .def("Type", &CEntity::Type)
      .def("GetClass", &CEntity::GetClass, py::return_value_policy::reference)
      .def("GetClassName", &CEntity::GetClassName)
      .def("TestClass", &CEntity::TestClass)
      .def("TestDerivedClass", &CEntity::TestDerivedClass)
      // A script's snapshot points at the entity's neighbours without their
      // knowing: those links are dropped when a neighbour is destroyed.
      .def("MakeCopy",
           [](const CEntity& self) {
             CEntity* copy = self.MakeCopy();
             if (copy) NoteScriptSnapshot(copy, &self);
             return copy;
           })
      .def("ExchangeData",
           [](CEntity& self, CEntity& other) {
             if (ExchangeClass(self) != ExchangeClass(other))
               throw py::type_error(std::string("ExchangeData needs an entity of the same kind as this ") +
                                    self.GetClassName());
             // Undo swaps an entity with its snapshot (identifier 0); two
             // entities of the model swapping links would leave both
             // structures pointing the wrong way.
             // (Nor may an entity swap with a snapshot of another entity.)
             const bool paired = (ScriptSnapshotOriginal(&other) == &self && self.GetID() != 0) ||
                                 (ScriptSnapshotOriginal(&self) == &other && other.GetID() != 0);
             if (!paired)
               throw py::value_error("ExchangeData swaps an entity with a snapshot made from it by MakeCopy");
             self.ExchangeData(&other);
             NoteLoose({&self, &other});
           })
      .def("Record", &CEntity::Record)
      .def("AddToUndoManager", &CEntity::AddToUndoManager)
      .def("DeleteByUndoManager", deleteByUndoManager)
      // Answers True for a wrapper whose entity the kernel destroyed.
      .def("HasDeleted",
           [](py::handle self) {
             void* value = wrapper_state::RawValue(self);
             if (value == &wrapper_state::deleted) return true;
             wrapper_state::CheckUsable(value, self);
             return static_cast<CEntity*>(value)->HasDeleted();
           })
      .def("FastDelete",
           [](CEntity& self) {
             if (DestroyedAsSnapshot(self)) return;
             RefuseRawDestruction(self, RawDestruction::kFastDelete);
             self.FastDelete();
           })
      .def("IsDerived", &CEntity::IsDerived)
      .def("IsDrawingElement", &CEntity::IsDrawingElement)
      .def("GetID", &CEntity::GetID)
      .def("NegativeID", &CEntity::NegativeID)
      .def("GetParentComponent", &CEntity::GetParentComponent)
      .def("SetParentComponent",
           [](CEntity& self, OrNone<CComponent> c) {
             self.SetParentComponent(c);
             NoteLoose({&self});
           })
      .def("ExtendToBoundingBox", &CEntity::ExtendToBoundingBox)
      .def("GetBoundingBox", &CEntity::GetBoundingBox)
      .def("GetBoundingBoxEPS", &CEntity::GetBoundingBoxEPS);

  EntityClassBinding<CDrawingElement, CEntity> drawing(m, "CDrawingElement");
  drawing.def("IsDrawingElement", &CDrawingElement::IsDrawingElement)
      .def("IsHide", &CDrawingElement::IsHide)
      .def("SetHide", &CDrawingElement::SetHide)
      .def("DeleteByUndoManager", deleteByUndoManager);
}
