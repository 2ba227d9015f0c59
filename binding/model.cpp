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
  CEntity* e = path.GetEntity(i);
  if (!e) {
    PyErr_Format(PyExc_ReferenceError, "CInstancePath member %d refers to an entity that the kernel has deleted", i);
    throw py::error_already_set();
  }
  return py::cast(e);
}

// A model's contents are taken over once, and only what no model owns yet.
void RequireLoadable(const CModelData& data, const CComponent* into) {
  if (data.taken) throw py::value_error("CModelData has been loaded already");
  for (size_t i = 0; i < data.materials.size(); ++i) {
    RequireUnowned(data.materials[i], nullptr);
    for (size_t j = 0; j < i; ++j)
      if (data.materials[j] == data.materials[i]) throw py::value_error("CModelData lists one material twice");
  }
  for (size_t i = 0; i < data.definitions.size(); ++i) {
    RequireUnowned(data.definitions[i], nullptr);
    for (size_t j = 0; j < i; ++j)
      if (data.definitions[j] == data.definitions[i]) throw py::value_error("CModelData lists one definition twice");
  }
  RequireAllAddable(into, data.entities);
}

// A model whose Python object goes takes its contents with it; one whose top
// component another model's undo history still names stays allocated.
struct ModelDeleter {
  void operator()(CModel* model) const {
    if (model->EndForDrop()) delete model;
  }
};

}  // namespace

void RegisterModel(py::module_& m) {
  py::class_<CModel, std::unique_ptr<CModel, ModelDeleter>> model(m, "CModel");
  auto release = [](CModel& self) { self.Release(); };
  auto load = [](const std::vector<CMaterial*>& materials, py::sequence definitions, const CEntityList& entities,
                 py::dict namedSets, std::wstring description) {
    auto defs = definitions.cast<std::vector<CComponentDefinition*>>();
    NamedSets sets = ToNamedSets(namedSets);
    // The data will hand its definitions to a model.
    for (py::handle d : definitions) AdoptIfOwned(d);
    return CModel::Load(materials, std::move(defs), entities, std::move(sets), std::move(description));
  };
  model.def(py::init<>())
      .def_readwrite("description", &CModel::description)
      .def("Release", release)
      .def("GetPtr", [](const CModel& self) { return reinterpret_cast<uintptr_t>(&self); })
      .def("LoadData",
           [](CModel& self, CModelData& data) {
             RequireLoadable(data, self.GetTopComponent());
             self.LoadData(data);
           })
      .def("LoadDataAsComponent",
           [](CModel& self, CModelData& data, std::wstring name) {
             RequireLoadable(data, nullptr);
             return py::cast(self.LoadDataAsComponent(data, std::move(name)),
                             py::return_value_policy::take_ownership);
           })
      .def("GetTopComponent", &CModel::GetTopComponent)
      .def("GetActiveComponent", &CModel::GetActiveComponent)
      .def("GetActiveComponentInstance", &CModel::GetActiveComponentInstance)
      .def("GetActivePathLength", &CModel::GetActivePathLength)
      .def("GetActiveComponentPath", &CModel::GetActiveComponentPath, py::return_value_policy::copy)
      .def("OpenComponent", &CModel::OpenComponent)
      .def("CloseComponent", &CModel::CloseComponent)
      .def("ClearSelection", &CModel::ClearSelection)
      .def("SetSelection", &CModel::SetSelection)
      .def("GetSelection", &CModel::GetSelection)
      .def("AddCurveEdgesToSelection", &CModel::AddCurveEdgesToSelection)
      .def("EnableUndo", &CModel::EnableUndo)
      .def("DisableUndo", &CModel::DisableUndo)
      .def("Activate", &CModel::Activate)
      .def("Deactivate", &CModel::Deactivate)
      .def("UndoManager", &CModel::UndoManager)
      .def("BeginTrace", [](CModel&) {})
      .def("EndTrace", [](CModel&) {})
      .def("HasError", &CModel::HasError)
      .def("ClearError", &CModel::ClearError)
      .def("TestModelValidity", &CModel::TestModelValidity)
      .def("GetLastError", &CModel::GetLastError)
      .def("addMaterial",
           [](CModel& self, CMaterial* material) {
             RequireUnowned(material, &self);
             self.addMaterial(material);
           })
      .def("getNumMaterials", &CModel::getNumMaterials)
      .def("getMaterial",
           [](const CModel& self, int i) {
             CheckIndex(i, self.getNumMaterials(), "material");
             return self.getMaterial(i);
           })
      .def("GetMaterials", &CModel::GetMaterials)
      .def("addDefinition",
           [](CModel& self, py::handle definition) {
             auto* d = definition.cast<CComponentDefinition*>();
             RequireUnowned(d, &self);
             self.addDefinition(d);
           })
      .def("getNumDefinition", &CModel::getNumDefinition)
      .def("getDefinition",
           [](const CModel& self, int i) {
             CheckIndex(i, self.getNumDefinition(), "definition");
             return self.getDefinition(i);
           })
      .def("GetDefinitionList", &CModel::GetDefinitionList)
      .def("GetFilePath", &CModel::GetFilePath)
      .def("SetFilePath", &CModel::SetFilePath)
      .def("TraceEntity", &CModel::TraceEntity)
      .def("PopEntity", &CModel::PopEntity)
      .def_static("GetActiveModel", &CModel::GetActiveModel)
      .def_static("Load", load)
      // A model file's root names four values: its model has no description.
      .def_static("Load",
                  [load](const std::vector<CMaterial*>& materials, py::sequence definitions,
                         const CEntityList& entities, py::dict namedSets) {
                    return load(materials, definitions, entities, namedSets, std::wstring());
                  })
      .def_static("InitSystem", &CModel::InitSystem)
      // Registered a second time, as an overload with the same behaviour.
      .def("Release", release);

  py::class_<CModelData>(m, "CModelData").def(py::init<>());
}

void RegisterUndo(py::module_& m) {
  py::class_<CInstancePath>(m, "CInstancePath")
      .def(py::init<>())
      .def("Length", &CInstancePath::Length)
      .def("Get",
           [](const CInstancePath& self, int i) {
             CheckIndex(i, self.Length(), "CInstancePath");
             return PathMember(self, i);
           })
      .def("ComputeMatrix",
           [](const CInstancePath& self) {
             for (int i = 0; i < self.Length(); ++i) PathMember(self, i);
             return self.ComputeMatrix();
           })
      .def("Push",
           [](CInstancePath& self, CEntity* e) {
             auto* inst = dynamic_cast<CComponentInstance*>(e);
             if (!inst) throw py::type_error("CInstancePath.Push needs a CComponentInstance");
             self.Push(inst);
           })
      .def("Pop",
           [](CInstancePath& self) {
             if (!self.Length()) throw py::index_error("Pop from an empty CInstancePath");
             self.Pop();
           })
      .def("__len__", &CInstancePath::Length)
      .def("__getitem__",
           [](const CInstancePath& self, int i) {
             const int n = self.Length();
             if (i < 0) i += n;
             if (i < 0 || i >= n) throw py::index_error("CInstancePath index out of range");
             return PathMember(self, i);
           })
      .def("__iter__", [](const CInstancePath& self) {
        py::list members;
        for (int i = 0; i < self.Length(); ++i) members.append(PathMember(self, i));
        return py::iter(members);
      });

  py::class_<CUndoManager>(m, "CUndoManager")
      .def(py::init<CModel*>(), py::keep_alive<1, 2>())
      .def("IsEnable", &CUndoManager::IsEnable)
      .def("Enable", &CUndoManager::Enable)
      .def("Disable", &CUndoManager::Disable)
      .def("StartOperation", &CUndoManager::StartOperation)
      .def("CommitOperation", &CUndoManager::CommitOperation)
      .def("AbortOperation", &CUndoManager::AbortOperation)
      .def("Undo", &CUndoManager::Undo)
      .def("Redo", &CUndoManager::Redo)
      .def("RecordNewEntity", &CUndoManager::RecordNewEntity)
      .def("RecordDeleteEntity", &CUndoManager::RecordDeleteEntity)
      // Undo replays these: a record that could list an entity in a second
      // component or a component in itself is refused like the change itself.
      .def("RecordAddEntityToComponent",
           [](CUndoManager& self, CEntity* e, CComponent* c) {
             RequireAddable(c, e);
             self.RecordAddEntityToComponent(e, c);
           })
      .def("RecordRemoveEntityFromComponent",
           [](CUndoManager& self, CEntity* e, CComponent* c) {
             RequireAddable(c, e);
             self.RecordRemoveEntityFromComponent(e, c);
           })
      .def("RecordChangeEntity", &CUndoManager::RecordChangeEntity)
      .def("GetChangeEntityRecord", &CUndoManager::GetChangeEntityRecord, py::return_value_policy::reference)
      .def("AddListener", [](CUndoManager& self, py::object listener) {
        if (!py::isinstance<IChangeListener>(listener)) throw py::type_error("AddListener needs an IChangeListener");
        auto* l = listener.cast<IChangeListener*>();
        KeptListeners().push_back(listener);
        self.AddListener(l);
      });
}
