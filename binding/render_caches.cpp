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
#include "binding/interaction.h"  // the filter volume's caster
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
  py::class_<CBaseMaterial, std::shared_ptr<CBaseMaterial>>(m, "CBaseMaterial",
                                                            "A material as the renderer applies it: the kernel "
                                                            "material and its texture object.")
      .def(py::init<>(), "A default material.")
      .def_property(
          "m",
          [](const CBaseMaterial& self) {
            if (self.MaterialDestroyed()) ThrowDestroyed("CBaseMaterial.m");
            return OrNone<CMaterial>{self.GetMaterial()};
          },
          [](CBaseMaterial& self, OrNone<CMaterial> material) { self.SetMaterial(material); },
                    "The kernel material (None for the default).")
      .def_readwrite("type", &CBaseMaterial::type, "The kind of material the renderer applies.")
      .def_readwrite("gl_tex", &CBaseMaterial::gl_tex, "The OpenGL texture object, 0 for none.")
      .def("Bind",
           [](const CBaseMaterial& self) {
             RequireDrawingContext();
             self.Bind();
           },
           "Applies the material to the current OpenGL context.")
      .def("IsOpacity", &CBaseMaterial::IsOpacity, "True when the material is see-through.")
      .def("IsDefault", &CBaseMaterial::IsDefault, "True for the default material.");

  py::class_<CFaceGroup, std::shared_ptr<CFaceGroup>>(m, "CFaceGroup", "Faces drawn with one placement.")
      .def(py::init<const std::vector<CFace*>&, const CMatrix&>(),
           py::arg("faces"), py::arg("placement"), "The group of faces drawn with placement.")
      .def_readwrite("is_image", &CFaceGroup::is_image, "Whether the faces belong to an image.")
      .def("test_matrix_mirror", &CFaceGroup::test_matrix_mirror, "True when the placement mirrors.");

  py::class_<CMaterialGroup, std::shared_ptr<CMaterialGroup>>(m, "CMaterialGroup",
                                                              "Face groups drawn in one material.")
      // None as the material (the default material) is spelt out in the signature as Optional.
      .def(py::init([](std::vector<std::shared_ptr<CFaceGroup>> groups,
                       std::optional<std::shared_ptr<CBaseMaterial>> material) {
        CheckNoNone(groups, "CFaceGroup");
        return std::make_shared<CMaterialGroup>(std::move(groups), material.value_or(nullptr));
      }), py::arg("groups"), py::arg("material"), "The face groups drawn in material (None: the default material).");

  py::class_<CEdgeGroup, std::shared_ptr<CEdgeGroup>>(m, "CEdgeGroup", "Edges drawn with one placement.")
      .def(py::init<const std::vector<CEdge*>&, const CMatrix&>(),
           py::arg("edges"), py::arg("placement"), "The group of edges drawn with placement.");

  py::class_<CModelCache, std::shared_ptr<CModelCache>>(m, "CModelCache",
                                                        "The geometry of a component made ready for drawing, by pass.")
      .def("Clear",
           [](CModelCache& self) {
             const auto* vbo = dynamic_cast<const CVBOCache*>(&self);
             if (!vbo || vbo->HasBuffers()) RequireBufferContext();
             self.Clear();
           },
           "Drops the built geometry.")
      .def("Build",
           [](CModelCache& self, const MaterialGroups& materialGroups, const EdgeGroups& edgeGroups) {
             CheckNoNone(materialGroups, "CMaterialGroup");
             CheckNoNone(edgeGroups, "CEdgeGroup");
             CheckGroupsLive(materialGroups, edgeGroups);
             RequireBufferContext();
             self.Build(materialGroups, edgeGroups);
           },
           py::arg("material_groups"), py::arg("edge_groups"),
           "Builds the geometry of the material groups and edge groups.")
      .def("Draw",
           [](CModelCache& self, int pass) {
             CheckPass(pass);
             RequireBufferContext();
             self.Draw(pass);
           },
           py::arg("render_pass"), "Draws the geometry of render_pass (0 to 3).")
      .def("HasGeomtry", [](const CModelCache& self, int pass) {
        CheckPass(pass);
        return self.HasGeomtry(pass);
      },
           py::arg("render_pass"), "True when render_pass (0 to 3) has anything to draw.");

  py::class_<CVBOCache, CModelCache, std::shared_ptr<CVBOCache>>(m, "CVBOCache",
                                                                 "A model cache kept in OpenGL vertex buffers.")
      .def(py::init<>(), "An empty cache.");

  py::class_<InstanceInfo, std::shared_ptr<InstanceInfo>>(m, "InstanceInfo",
                                                          "An instance to draw: its cache, material, and selection "
                                                          "and mirror state.")
      .def(py::init<>(), "An empty record.")
      .def_property(
          "inst",
          [](const InstanceInfo& self) {
            if (self.InstanceDestroyed()) ThrowDestroyed("InstanceInfo.inst");
            return OrNone<CComponentInstance>{self.GetInstance()};
          },
          [](InstanceInfo& self, OrNone<CComponentInstance> instance) { self.SetInstance(instance); },
                    "The instance drawn (None for the top level).")
      .def_readwrite("model_cache", &InstanceInfo::model_cache, "The cache of the instance's definition.")
      .def_readwrite("material", &InstanceInfo::material, "The material the instance is painted with.")
      .def_readwrite("is_selected", &InstanceInfo::is_selected, "Whether the instance is drawn as selected.")
      .def_readwrite("is_mirror", &InstanceInfo::is_mirror, "Whether the instance's placement mirrors.");

  py::class_<CFilteredInstance>(m, "CFilteredInstance",
                                "The instances of a model that lie in a view volume, ready to draw.")
      .def(py::init<>(), "An empty set of instances.")
      .def("DoFilter", &CFilteredInstance::DoFilter,
           py::arg("component"), py::arg("volume"),
           "Collects the instances under component whose placed box is not wholly outside volume.")
      .def("DrawPass",
           [](const CFilteredInstance& self, int pass) {
             CheckPass(pass);
             for (const auto& record : self.EnumInstances()) CheckRecord(*record, true);
             RequireBufferContext();
             self.DrawPass(pass);
           },
           py::arg("render_pass"), "Draws every collected instance's geometry of render_pass (0 to 3).")
      .def("DrawInst",
           [](const CFilteredInstance&, const InstanceInfo& info, int pass) {
             CheckPass(pass);
             CheckRecord(info, false);
             RequireBufferContext();
             CFilteredInstance::DrawInst(info, pass);
           },
           py::arg("info"), py::arg("render_pass"),
           "Draws the geometry of render_pass (0 to 3) of one instance record.")
      .def("EnumInstances", [](const CFilteredInstance& self) { return self.EnumInstances(); },
           "The collected instance records.");
}
