/*
 * Registers the document model, its loading path, instance paths and the undo manager with Python.
 * Contents read from a file travel through CModel.Load into a CModelData. LoadData or
 * LoadDataAsComponent then hands them to a model once, after RequireLoadable has checked that
 * nothing is owned twice or taken twice. A model's lifetime is tied to its Python object through
 * ModelDeleter, and an undo manager keeps its model alive. Listeners passed to an undo manager are
 * held in a process-wide list, so the kernel's plain pointers to them stay valid.
 */
#include <cstdint>

#include "binding/guards.h"
#include "binding/registration.h"
#include "binding/value_helpers.h"

namespace {

// The kernel keeps listeners by plain pointer; the binding keeps each Python
// listener alive for the rest of the process, so that a host that drops its
// listener object cannot leave the kernel calling freed memory. Never
// destroyed, since it may outlive the interpreter.
std::vector<py::object>& KeptListeners() {
  static auto* kept = new std::vector<py::object>();
  return *kept;
}

// A path's i-th member (an instance, or the entity a pick hit at the end);
// ReferenceError once the kernel has destroyed it.
py::object PathMember(const CInstancePath& path, int i) {
  // A null result is reported as ReferenceError naming the index: a destroyed member 2 gives
  // "CInstancePath member 2 refers to ...".
  CEntity* e = path.GetEntity(i);
  if (!e) {
    // PyErr_Format sets the Python exception, and error_already_set rethrows it unchanged through
    // pybind11.
    PyErr_Format(PyExc_ReferenceError, "CInstancePath member %d refers to an entity that the kernel has deleted", i);
    throw py::error_already_set();
  }
  return py::cast(e);
}

// A model's contents are taken over once, and only what no model owns yet.
void RequireLoadable(const CModelData& data, const CComponent* into) {
  // The taken flag is checked first, so data already handed to a model is refused before its lists
  // are examined.
  if (data.taken) throw py::value_error("CModelData has been loaded already");
  for (size_t i = 0; i < data.materials.size(); ++i) {
    RequireUnowned(data.materials[i], nullptr);
    // Each entry is compared with every earlier one, so the list [a, b, a] fails at the third
    // entry; a list of n entries takes n(n-1)/2 comparisons.
    for (size_t j = 0; j < i; ++j)
      if (data.materials[j] == data.materials[i]) throw py::value_error("CModelData lists one material twice");
  }
  for (size_t i = 0; i < data.definitions.size(); ++i) {
    RequireUnowned(data.definitions[i], nullptr);
    for (size_t j = 0; j < i; ++j)
      if (data.definitions[j] == data.definitions[i]) throw py::value_error("CModelData lists one definition twice");
  }
  // into is null when the entities go into a new definition rather than into a model's top
  // component.
  RequireAllAddable(into, data.entities);
}

// A model whose Python object goes takes its contents with it; one whose top
// component another model's undo history still names stays allocated.
struct ModelDeleter {
  // pybind11 calls this when the holder of the Python object is destroyed; when EndForDrop returns
  // false, the model stays allocated and nothing is freed here.
  void operator()(CModel* model) const {
    if (model->EndForDrop()) delete model;
  }
};

}  // namespace

void RegisterModel(py::module_& m) {
  // With the custom deleter in the holder, a CModel owned by Python is destroyed only through
  // ModelDeleter.
  py::class_<CModel, std::unique_ptr<CModel, ModelDeleter>> model(m, "CModel",
                                                                  "The document: top component, materials, "
                                                                  "definitions, undo manager, selection and the "
                                                                  "opened path.");
  auto release = [](CModel& self) { self.Release(); };
  auto load = [](const std::vector<CMaterial*>& materials, py::sequence definitions, const CEntityList& entities,
                 py::dict namedSets, std::wstring description) {
    // Definitions arrive as a Python sequence so that their handles are still available for
    // AdoptIfOwned after the cast.
    auto defs = CastArg<std::vector<CComponentDefinition*>>(definitions, "a list of CComponentDefinition");
    // Both conversions run before any definition is adopted, so a bad argument raises while
    // nothing has been taken over.
    NamedSets sets = ToNamedSets(namedSets);
    // The data will hand its definitions to a model.
    for (py::handle d : definitions) AdoptIfOwned(d);
    return CModel::Load(materials, std::move(defs), entities, std::move(sets), std::move(description));
  };
  model.def(py::init<>(), "A new empty model.")
      .def_readwrite("description", &CModel::description, "The model's description.")
      .def("Release", release,
           "Deletes the model's contents and its undo manager; the model is left empty, without an undo manager.")
      .def("GetPtr", [](const CModel& self) { return reinterpret_cast<uintptr_t>(&self); },
           "The model's address, an identifier that stays the same while the model lives.")
      .def("LoadData",
           [](CModel& self, CModelData& data) {
             // The checks come before LoadData, so a refused CModelData leaves both the model and
             // the data untouched; the entities are checked against the top component they go
             // into.
             RequireLoadable(data, self.GetTopComponent());
             self.LoadData(data);
           },
           py::arg("data"),
           "Takes data's materials and definitions into the model, and its entities, named sets and description "
           "into the top component.")
      .def("LoadDataAsComponent",
           [](CModel& self, CModelData& data, std::wstring name) {
             RequireLoadable(data, nullptr);
             // take_ownership makes the returned Python object the owner of the new definition.
             return py::cast(self.LoadDataAsComponent(data, std::move(name)),
                             py::return_value_policy::take_ownership);
           },
           py::arg("data"), py::arg("name"),
           "Takes the materials and definitions of data, and returns a new definition called name holding its "
           "entities.")
      .def("GetTopComponent", &CModel::GetTopComponent, "The model's top-level component.")
      .def("GetActiveComponent", &CModel::GetActiveComponent,
           "The component being edited: the definition of the innermost opened instance, or the top component.")
      .def("GetActiveComponentInstance", &CModel::GetActiveComponentInstance,
           "The innermost opened instance, or None at the top level.")
      .def("GetActivePathLength", &CModel::GetActivePathLength, "How many instances are opened for editing.")
      .def("GetActiveComponentPath", &CModel::GetActiveComponentPath, py::return_value_policy::copy,
           "A copy of the path of opened instances, outermost first.")
      .def("OpenComponent", &CModel::OpenComponent,
           py::arg("instance"), "Opens instance, a child of the active component, for editing.")
      .def("CloseComponent", &CModel::CloseComponent, "Closes the innermost opened instance.")
      .def("ClearSelection", &CModel::ClearSelection, "Empties the selection.")
      .def("SetSelection", &CModel::SetSelection, py::arg("entities"), "Makes entities the selection.")
      .def("GetSelection", &CModel::GetSelection, "The selected entities.")
      .def("AddCurveEdgesToSelection", &CModel::AddCurveEdgesToSelection,
           "Adds every edge of the curves of the selected edges to the selection.")
      .def("EnableUndo", &CModel::EnableUndo, "Turns recording of changes for undo on.")
      .def("DisableUndo", &CModel::DisableUndo, "Turns recording of changes for undo off.")
      .def("Activate", &CModel::Activate, "Makes this the active model, whose undo manager records changes.")
      .def("Deactivate", &CModel::Deactivate, "Leaves no model active.")
      .def("UndoManager", &CModel::UndoManager, "The model's undo manager.")
      .def("BeginTrace", [](CModel&) {}, "Does nothing; kept for hosts that call it.")
      .def("EndTrace", [](CModel&) {}, "Does nothing; kept for hosts that call it.")
      .def("HasError", &CModel::HasError, "True when the last validity check reported a problem.")
      .def("ClearError", &CModel::ClearError, "Forgets the last validity report.")
      .def("TestModelValidity", &CModel::TestModelValidity,
           "Checks the top component, repairing what has a local fix, and keeps the report.")
      .def("GetLastError", &CModel::GetLastError, "The report of the last validity check, or None.")
      .def("addMaterial",
           [](CModel& self, CMaterial* material) {
             // Checked before the model lists the material, so a refused material leaves the list
             // as it was.
             RequireUnowned(material, &self);
             self.addMaterial(material);
           },
           py::arg("material"), "Lists material with the model; it must belong to no other model.")
      .def("getNumMaterials", &CModel::getNumMaterials, "The number of materials the model lists.")
      .def("getMaterial",
           [](const CModel& self, int i) {
             // Only 0 <= index < getNumMaterials() is accepted: with three materials, index 3 or
             // -1 raises IndexError.
             CheckIndex(i, self.getNumMaterials(), "material");
             return self.getMaterial(i);
           },
           py::arg("index"), "The material at index; IndexError when out of range.")
      .def("GetMaterials", &CModel::GetMaterials, "The model's materials.")
      .def("addDefinition",
           [](CModel& self, py::handle definition) {
             // The handle is cast explicitly so that a wrong type gets CastArg's message, and
             // ownership is checked before the definition is added.
             auto* d = CastArg<CComponentDefinition*>(definition, "a CComponentDefinition");
             RequireUnowned(d, &self);
             self.addDefinition(d);
           },
           py::arg("definition"), "Lists definition with the model; it must belong to no other model.")
      .def("getNumDefinition", &CModel::getNumDefinition, "The number of component definitions the model lists.")
      .def("getDefinition",
           [](const CModel& self, int i) {
             CheckIndex(i, self.getNumDefinition(), "definition");
             return self.getDefinition(i);
           },
           py::arg("index"), "The definition at index; IndexError when out of range.")
      .def("GetDefinitionList", &CModel::GetDefinitionList, "The model's component definitions.")
      .def("GetFilePath", &CModel::GetFilePath, "The file the model was loaded from or saved to.")
      .def("SetFilePath", &CModel::SetFilePath, py::arg("path"), "Sets the model's file path.")
      .def("TraceEntity", &CModel::TraceEntity, py::arg("entity"), "Adds entity to the model's trace list.")
      .def("PopEntity", &CModel::PopEntity, py::arg("entity"), "Removes entity from the model's trace list.")
      .def_static("GetActiveModel", &CModel::GetActiveModel, "The active model, or None.")
      .def_static("Load", load,
                  py::arg("materials"), py::arg("definitions"), py::arg("entities"), py::arg("named_sets"),
                  py::arg("description"),
                  "Gathers the contents read from a model file into a CModelData for LoadData.")
      // A model file's root names four values: its model has no description.
      .def_static("Load",
                  [load](const std::vector<CMaterial*>& materials, py::sequence definitions,
                         const CEntityList& entities, py::dict namedSets) {
                    // The four-argument form forwards to the same loader with an empty
                    // description.
                    return load(materials, definitions, entities, namedSets, std::wstring());
                  },
                  py::arg("materials"), py::arg("definitions"), py::arg("entities"), py::arg("named_sets"),
                  "Gathers the contents read from a model file into a CModelData for LoadData, without a description.")
      .def_static("InitSystem", &CModel::InitSystem, "Prepares the process for the kernel (the locale); returns True.")
      // Registered a second time, as an overload with the same behaviour.
      .def("Release", release,
           "Deletes the model's contents and its undo manager; the model is left empty, without an undo manager.");

  // As bound here, CModelData has only a no-argument constructor; filled data comes from
  // CModel.Load.
  py::class_<CModelData>(m, "CModelData", "A model's contents between the file reader and the model, taken over once.")
      .def(py::init<>(), "Empty contents.");
}

void RegisterUndo(py::module_& m) {
  py::class_<CInstancePath>(m, "CInstancePath",
                            "A path of instances from the top component inwards; a pick's path ends with the entity "
                            "hit.")
      .def(py::init<>(), "An empty path.")
      .def("Length", &CInstancePath::Length, "The number of members.")
      .def("Get",
           [](const CInstancePath& self, int i) {
             // Unlike __getitem__, Get takes no negative indices, because CheckIndex refuses them
             // first.
             CheckIndex(i, self.Length(), "CInstancePath");
             return PathMember(self, i);
           },
           py::arg("index"),
           "The member at index; IndexError when out of range, ReferenceError once it is destroyed.")
      .def("ComputeMatrix",
           [](const CInstancePath& self) {
             // Each member is looked up first and the result discarded, so a destroyed instance
             // raises ReferenceError before ComputeMatrix uses the path.
             for (int i = 0; i < self.Length(); ++i) PathMember(self, i);
             return self.ComputeMatrix();
           },
           "The product of the instances' transforms, outermost first: the innermost space mapped to the top's.")
      .def("Push",
           [](CInstancePath& self, CEntity* e) {
             // A None argument, or an entity that is not an instance, fails the dynamic_cast and
             // raises TypeError, and nothing is pushed.
             auto* inst = dynamic_cast<CComponentInstance*>(e);
             if (!inst) throw py::type_error("CInstancePath.Push needs a CComponentInstance");
             self.Push(inst);
           },
           py::arg("instance"), "Appends instance at the inner end of the path.")
      .def("Pop",
           [](CInstancePath& self) {
             // Checked here so that Pop is never called on an empty path.
             if (!self.Length()) throw py::index_error("Pop from an empty CInstancePath");
             self.Pop();
           },
           "Removes the innermost member; IndexError for an empty path.")
      .def("__len__", &CInstancePath::Length, "The number of members.")
      .def("__getitem__",
           [](const CInstancePath& self, int i) {
             const int n = self.Length();
             // Negative indices are shifted by the length: with three members, -1 becomes 2 and -4
             // becomes -1, which then raises IndexError.
             if (i < 0) i += n;
             if (i < 0 || i >= n) throw py::index_error("CInstancePath index out of range");
             return PathMember(self, i);
           },
           py::arg("index"), "The member at index, negative indices counting from the end.")
      .def("__iter__", [](const CInstancePath& self) {
        py::list members;
        // All members are fetched into a list before the iterator is made. A destroyed member
        // therefore raises when iteration starts, and a later Push or Pop does not affect an
        // iterator already made.
        for (int i = 0; i < self.Length(); ++i) members.append(PathMember(self, i));
        return py::iter(members);
      },
           "An iterator over the members, outermost first.");

  // keep_alive<1, 2> keeps the model's Python object alive for as long as the manager's.
  py::class_<CUndoManager>(m, "CUndoManager",
                           "Records a model's changes as operations that can be undone and redone.")
      .def(py::init<CModel*>(), py::keep_alive<1, 2>(), py::arg("model"), "An undo manager for model.")
      .def("IsEnable", &CUndoManager::IsEnable, "True when the manager records changes.")
      .def("Enable", &CUndoManager::Enable, "Turns recording on.")
      .def("Disable", &CUndoManager::Disable, "Turns recording off.")
      .def("StartOperation", &CUndoManager::StartOperation,
           py::arg("name"), "Opens an operation called name that later changes go into.")
      .def("CommitOperation", &CUndoManager::CommitOperation,
           "Closes the open operation, keeping it for undo, and checks what it changed.")
      .def("AbortOperation", &CUndoManager::AbortOperation,
           "Closes the open operation without keeping it for undo: its changes stay, and what it deleted is "
           "destroyed.")
      .def("Undo", &CUndoManager::Undo, "Undoes the last committed operation.")
      .def("Redo", &CUndoManager::Redo, "Redoes the last undone operation.")
      .def("RecordNewEntity", &CUndoManager::RecordNewEntity, py::arg("entity"), "Records that entity was made.")
      .def("RecordDeleteEntity", &CUndoManager::RecordDeleteEntity,
           py::arg("entity"), "Records that entity was deleted.")
      // Undo replays these: a record that could list an entity in a second
      // component or a component in itself is refused like the change itself.
      .def("RecordAddEntityToComponent",
           [](CUndoManager& self, CEntity* e, CComponent* c) {
             // The check runs before anything is recorded, so a refused pair leaves the open
             // operation unchanged.
             RequireAddable(c, e);
             self.RecordAddEntityToComponent(e, c);
           },
           py::arg("entity"), py::arg("component"), "Records that entity was listed in component.")
      .def("RecordRemoveEntityFromComponent",
           [](CUndoManager& self, CEntity* e, CComponent* c) {
             // A removal is checked with the same rule as an addition, since undoing it lists the
             // entity in the component again.
             RequireAddable(c, e);
             self.RecordRemoveEntityFromComponent(e, c);
           },
           py::arg("entity"), py::arg("component"), "Records that entity was taken out of component.")
      .def("RecordChangeEntity", &CUndoManager::RecordChangeEntity,
           py::arg("entity"), "Records entity's state before a change.")
      .def("GetChangeEntityRecord", &CUndoManager::GetChangeEntityRecord, py::return_value_policy::reference,
           py::arg("id"), "The open operation's record for the entity with identifier id, made when missing.")
      .def("AddListener", [](CUndoManager& self, py::object listener) {
        // The isinstance test gives a clear TypeError before the cast. The listener is stored in
        // KeptListeners before the kernel receives its pointer, so it is held from the first
        // moment the kernel can call it.
        if (!py::isinstance<IChangeListener>(listener)) throw py::type_error("AddListener needs an IChangeListener");
        auto* l = CastArg<IChangeListener*>(listener, "an IChangeListener");
        KeptListeners().push_back(listener);
        self.AddListener(l);
      },
           py::arg("listener"),
           "Adds listener, an IChangeListener, to be told of every change; it is kept alive for the rest of the "
           "process.");
}
