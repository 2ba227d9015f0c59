/*
 * Binds the base entity classes, CEntity and CDrawingElement, and guards the calls that destroy or
 * relink entities. Each destroying method follows the same order: it returns quietly when
 * DestroyedAsSnapshot holds, lets RefuseRawDestruction check the entity against the kind of
 * destruction asked for, and only then calls the kernel. MakeCopy records each snapshot against
 * its original through NoteScriptSnapshot. ExchangeData looks that record up, so a swap is
 * accepted only between an entity and a snapshot made from it. Calls that change links report the
 * entities touched to NoteLoose afterwards.
 */
#include <typeinfo>

#include "binding/guards.h"
#include "binding/registration.h"

namespace {

// The class whose ExchangeData an entity uses: two entities can exchange data
// only when they agree on it (the kernel casts the other side to that class).
const std::type_info& ExchangeClass(const CEntity& e) {
  // The CCurve test runs before the switch, so every curve class, CArcCurve included, maps to
  // CCurve whatever its type number is; a CArcCurve and a CCurve therefore pass the class check of
  // ExchangeData together.
  if (dynamic_cast<const CCurve*>(&e)) return typeid(CCurve);
  switch (e.Type()) {
    case kTypeVertex: return typeid(CVertex);
    case kTypeEdge: return typeid(CEdge);
    case kTypeEdgeUse: return typeid(CEdgeUse);
    case kTypeLoop: return typeid(CLoop);
    case kTypeFace: return typeid(CFace);
    case kTypeInstance: return typeid(CComponentInstance);
    // Any type number not listed falls back on IsDrawingElement, so all such drawing elements
    // share CDrawingElement and every other entity shares CEntity.
    default: return e.IsDrawingElement() ? typeid(CDrawingElement) : typeid(CEntity);
  }
}

}  // namespace

void RegisterEntityBase(py::module_& m) {
  wrapper_state::InstallDestroyedHook();

  // Defined once because it is bound twice, on CEntity and again on CDrawingElement below, so both
  // bindings keep the same guard order.
  auto deleteByUndoManager = [](CEntity& self) {
    if (DestroyedAsSnapshot(self)) return;
    RefuseRawDestruction(self, RawDestruction::kDeleteByUndoManager);
    self.DeleteByUndoManager();
  };

  EntityClassBinding<CEntity> entity(m, "CEntity",
                                     "Base of every model object: identity, class, parent component and deletion.");
  // Takes the Python handle rather than a CEntity reference, so it acts on the wrapper object
  // itself through wrapper_state.
  entity.def("Adopted", [](py::handle self) { wrapper_state::Adopt(self); },
             "Hands an entity this wrapper owns over to the kernel; the wrapper can no longer be used afterwards.")
      .def("DeleteThis",
           [](CEntity& self) {
             if (DestroyedAsSnapshot(self)) return;
             RefuseRawDestruction(self, RawDestruction::kDeleteThis);
             self.DeleteThis();
           },
           "Destroys the entity at once, without recording; refused while the model still refers to it.")
      .def("Type", &CEntity::Type, "The entity's type number.")
      .def("GetClass", &CEntity::GetClass, py::return_value_policy::reference, "The entity's class descriptor.")
      .def("GetClassName", &CEntity::GetClassName, "The name of the entity's class, such as \"CFace\".")
      .def("TestClass", &CEntity::TestClass, py::arg("cls"), "True when the entity's class is exactly cls.")
      .def("TestDerivedClass", &CEntity::TestDerivedClass,
           py::arg("cls"), "True when the entity's class is cls or derives from it.")
      // A script's snapshot points at the entity's neighbours without their
      // knowing: those links are dropped when a neighbour is destroyed.
      .def("MakeCopy",
           [](const CEntity& self) {
             // A class that keeps no data gives null, which goes back to Python as None and is not
             // noted; only a real copy is linked to its original.
             CEntity* copy = self.MakeCopy();
             if (copy) NoteScriptSnapshot(copy, &self);
             return copy;
           },
           "A snapshot of the entity's data (identifier 0, part of no model), or None for a class that keeps none.")
      .def("ExchangeData",
           [](CEntity& self, CEntity& other) {
             // The class test comes first. A pair of different kinds fails with TypeError before
             // the pairing is looked at, and a same-kind pair that is not a snapshot and its
             // original gets ValueError.
             if (ExchangeClass(self) != ExchangeClass(other))
               throw py::type_error(std::string("ExchangeData needs an entity of the same kind as this ") +
                                    self.GetClassName());
             // Undo swaps an entity with its snapshot (identifier 0); two
             // entities of the model swapping links would leave both
             // structures pointing the wrong way.
             // (Nor may an entity swap with a snapshot of another entity.)
             const bool paired = (ScriptSnapshotOriginal(&other) == &self && self.GetID() != 0) ||
                                 (ScriptSnapshotOriginal(&self) == &other && other.GetID() != 0);
             // Example: A has identifier 5 and S = A.MakeCopy(). A.ExchangeData(S) and
             // S.ExchangeData(A) both pass, one clause each. Two snapshots S1 and S2 of A fail,
             // since neither one's original is the other. The nonzero test stops a copy made from
             // S (identifier 0) from pairing with S.
             if (!paired)
               throw py::value_error("ExchangeData swaps an entity with a snapshot made from it by MakeCopy");
             self.ExchangeData(&other);
             // Both sides are reported after the swap, since the data of both changed.
             NoteLoose({&self, &other});
           },
           py::arg("other"),
           "Swaps the entity's data with a snapshot made from it by MakeCopy; identifiers and parents stay.")
      .def("Record", &CEntity::Record,
           py::arg("flag"),
           "Reports a change of this entity to the undo manager that is recording, if any; flag is not used.")
      .def("AddToUndoManager", &CEntity::AddToUndoManager,
           "Reports this entity as new to the recording undo manager and returns it.")
      .def("DeleteByUndoManager", deleteByUndoManager,
           "Deletes the entity so that undo can bring it back when changes are recorded, else destroys it at once.")
      // Answers True for a wrapper whose entity the kernel destroyed.
      .def("HasDeleted",
           [](py::handle self) {
             // The sentinel address is compared before CheckUsable, so a wrapper whose entity the
             // kernel destroyed answers True instead of raising; any other value must pass
             // CheckUsable before it is read as an entity.
             void* value = wrapper_state::RawValue(self);
             if (value == &wrapper_state::deleted) return true;
             wrapper_state::CheckUsable(value, self);
             return static_cast<CEntity*>(value)->HasDeleted();
           },
           "True when the entity is deleted (held by the undo history) or has been destroyed.")
      .def("FastDelete",
           [](CEntity& self) {
             if (DestroyedAsSnapshot(self)) return;
             RefuseRawDestruction(self, RawDestruction::kFastDelete);
             self.FastDelete();
           },
           "Destroys the entity without unlinking it from its neighbours first; refused while the model still refers "
           "to it.")
      .def("IsDerived", &CEntity::IsDerived,
           py::arg("type"), "True when the entity is of the given type number or derives from it.")
      .def("IsDrawingElement", &CEntity::IsDrawingElement,
           "True for entities that are drawn: edges, faces, guide lines, components and instances.")
      .def("GetID", &CEntity::GetID,
           "The entity's identifier: positive while live, negative once deleted, 0 for a snapshot.")
      .def("NegativeID", &CEntity::NegativeID, "Negates the identifier, marking the entity as deleted.")
      .def("GetParentComponent", &CEntity::GetParentComponent, "The component that holds the entity, or None.")
      .def("SetParentComponent",
           [](CEntity& self, OrNone<CComponent> c) {
             // Only the entity is passed to NoteLoose; the component's own list is left as it was.
             self.SetParentComponent(c);
             NoteLoose({&self});
           },
           py::arg("component"),
           "Sets the component that the entity names as its holder (None clears it); the component's list is not "
           "changed.")
      .def("ExtendToBoundingBox", &CEntity::ExtendToBoundingBox,
           py::arg("box"), "Grows box so that it contains the entity.")
      .def("GetBoundingBox", &CEntity::GetBoundingBox,
           "The entity's bounding box (empty for entities without extent).")
      .def("GetBoundingBoxEPS", &CEntity::GetBoundingBoxEPS,
           "The bounding box grown by the kernel's tolerance on every non-empty axis.");

  EntityClassBinding<CDrawingElement, CEntity> drawing(m, "CDrawingElement",
                                                       "An entity that is drawn and can be hidden.");
  // Binds IsDrawingElement and DeleteByUndoManager again over the CEntity versions, with its own
  // docstrings and the same shared deletion lambda.
  drawing.def("IsDrawingElement", &CDrawingElement::IsDrawingElement, "Always True for a drawing element.")
      .def("IsHide", &CDrawingElement::IsHide, "True when the element is hidden.")
      .def("SetHide", &CDrawingElement::SetHide, py::arg("hide"), "Hides the element (True) or shows it (False).")
      .def("DeleteByUndoManager", deleteByUndoManager,
           "Deletes the element so that undo can bring it back when changes are recorded, else destroys it at once.");
}
