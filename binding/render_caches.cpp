// CBaseMaterial, the group records, CModelCache/CVBOCache, InstanceInfo and
// CFilteredInstance. CGeomFilterVolume is registered just before them.
//
// Lifetimes: materials, caches, group records and instance records are held
// by shared ownership, so a cache's ranges, a material group and an instance
// record keep the objects they name alive for as long as they name them, and
// the records that EnumInstances hands out stay where they are (a later
// DoFilter appends without moving them). Faces, edges, materials and
// instances are the kernel's: a record names them without owning them, and
// using one that the kernel has destroyed raises ReferenceError.
//
// Pass numbers outside 0 to 3 raise IndexError; drawing needs a current
// context found by init_opengl (RuntimeError), and DrawPass/DrawInst refuse
// records without a cache, a material or an instance (ValueError) before
// anything is drawn.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/gl_context.h"
#include "binding/registration.h"
#include "render/base_material.h"
#include "render/filtered_instance.h"
#include "render/model_cache.h"

namespace {

[[noreturn]] void ThrowDestroyed(const std::string& what) {
  PyErr_Format(PyExc_ReferenceError, "%s refers to an entity that the kernel has deleted", what.c_str());
  throw py::error_already_set();
}

void CheckPass(int pass) {
  if (pass < 0 || pass >= kNumPasses)
    throw py::index_error("pass " + std::to_string(pass) + " is not one of 0 (default faces), 1 (opaque faces), "
                          "2 (edges), 3 (transparent faces)");
}

// A list of shared records from Python, None refused.
template <class T>
void CheckNoNone(const std::vector<std::shared_ptr<T>>& items, const char* what) {
  for (const auto& item : items)
    if (!item) throw py::type_error(std::string("expected a list of ") + what + ", got None in it");
}

// Faces and edges that the groups name must still exist when the cache is built.
void CheckGroupsLive(const MaterialGroups& materialGroups, const EdgeGroups& edgeGroups) {
  for (const auto& group : materialGroups)
    for (const auto& faces : group->face_groups)
      for (size_t i = 0; i < faces->GetNumFaces(); ++i)
        if (!faces->GetFace(i)) ThrowDestroyed("CFaceGroup");
  for (const auto& group : edgeGroups)
    for (size_t i = 0; i < group->GetNumEdges(); ++i)
      if (!group->GetEdge(i)) ThrowDestroyed("CEdgeGroup");
}

// A record ready to draw: its instance exists and, for DrawPass, it has a
// cache and a material.
void CheckRecord(const InstanceInfo& info, bool needsMaterial) {
  if (info.InstanceDestroyed()) ThrowDestroyed("InstanceInfo.inst");
  if (!info.GetInstance()) throw py::value_error("InstanceInfo.inst is not set");
  if (!info.model_cache) throw py::value_error("InstanceInfo.model_cache is not set");
  if (needsMaterial && !info.material) throw py::value_error("InstanceInfo.material is not set");
}

}  // namespace

void RegisterRenderCaches(py::module_& m) {
  py::class_<CBaseMaterial, std::shared_ptr<CBaseMaterial>>(m, "CBaseMaterial")
      .def(py::init<>())
      .def_property(
          "m",
          [](const CBaseMaterial& self) {
            if (self.MaterialDestroyed()) ThrowDestroyed("CBaseMaterial.m");
            return OrNone<CMaterial>{self.GetMaterial()};
          },
          [](CBaseMaterial& self, OrNone<CMaterial> material) { self.SetMaterial(material); })
      .def_readwrite("type", &CBaseMaterial::type)
      .def_readwrite("gl_tex", &CBaseMaterial::gl_tex)
      .def("Bind",
           [](const CBaseMaterial& self) {
             RequireDrawingContext();
             self.Bind();
           })
      .def("IsOpacity", &CBaseMaterial::IsOpacity)
      .def("IsDefault", &CBaseMaterial::IsDefault);

  py::class_<CFaceGroup, std::shared_ptr<CFaceGroup>>(m, "CFaceGroup")
      .def(py::init<const std::vector<CFace*>&, const CMatrix&>())
      .def_readwrite("is_image", &CFaceGroup::is_image)
      .def("test_matrix_mirror", &CFaceGroup::test_matrix_mirror);

  py::class_<CMaterialGroup, std::shared_ptr<CMaterialGroup>>(m, "CMaterialGroup")
      // None as the material (the default material) is spelt out in the signature as Optional.
      .def(py::init([](std::vector<std::shared_ptr<CFaceGroup>> groups,
                       std::optional<std::shared_ptr<CBaseMaterial>> material) {
        CheckNoNone(groups, "CFaceGroup");
        return std::make_shared<CMaterialGroup>(std::move(groups), material.value_or(nullptr));
      }));

  py::class_<CEdgeGroup, std::shared_ptr<CEdgeGroup>>(m, "CEdgeGroup")
      .def(py::init<const std::vector<CEdge*>&, const CMatrix&>());

  py::class_<CModelCache, std::shared_ptr<CModelCache>>(m, "CModelCache")
      .def("Clear",
           [](CModelCache& self) {
             const auto* vbo = dynamic_cast<const CVBOCache*>(&self);
             if (!vbo || vbo->HasBuffers()) RequireBufferContext();
             self.Clear();
           })
      .def("Build",
           [](CModelCache& self, const MaterialGroups& materialGroups, const EdgeGroups& edgeGroups) {
             CheckNoNone(materialGroups, "CMaterialGroup");
             CheckNoNone(edgeGroups, "CEdgeGroup");
             CheckGroupsLive(materialGroups, edgeGroups);
             RequireBufferContext();
             self.Build(materialGroups, edgeGroups);
           })
      .def("Draw",
           [](CModelCache& self, int pass) {
             CheckPass(pass);
             RequireBufferContext();
             self.Draw(pass);
           })
      .def("HasGeomtry", [](const CModelCache& self, int pass) {
        CheckPass(pass);
        return self.HasGeomtry(pass);
      });

  py::class_<CVBOCache, CModelCache, std::shared_ptr<CVBOCache>>(m, "CVBOCache").def(py::init<>());

  py::class_<InstanceInfo, std::shared_ptr<InstanceInfo>>(m, "InstanceInfo")
      .def(py::init<>())
      .def_property(
          "inst",
          [](const InstanceInfo& self) {
            if (self.InstanceDestroyed()) ThrowDestroyed("InstanceInfo.inst");
            return OrNone<CComponentInstance>{self.GetInstance()};
          },
          [](InstanceInfo& self, OrNone<CComponentInstance> instance) { self.SetInstance(instance); })
      .def_readwrite("model_cache", &InstanceInfo::model_cache)
      .def_readwrite("material", &InstanceInfo::material)
      .def_readwrite("is_selected", &InstanceInfo::is_selected)
      .def_readwrite("is_mirror", &InstanceInfo::is_mirror);

  py::class_<CFilteredInstance>(m, "CFilteredInstance")
      .def(py::init<>())
      .def("DoFilter", &CFilteredInstance::DoFilter)
      .def("DrawPass",
           [](const CFilteredInstance& self, int pass) {
             CheckPass(pass);
             for (const auto& record : self.EnumInstances()) CheckRecord(*record, true);
             RequireBufferContext();
             self.DrawPass(pass);
           })
      .def("DrawInst",
           [](const CFilteredInstance&, const InstanceInfo& info, int pass) {
             CheckPass(pass);
             CheckRecord(info, false);
             RequireBufferContext();
             CFilteredInstance::DrawInst(info, pass);
           })
      .def("EnumInstances", [](const CFilteredInstance& self) { return self.EnumInstances(); });
}
