#include "binding/guards.h"
#include "binding/registration.h"

void RegisterMaterials(py::module_& m) {
  EntityClassBinding<CMaterial, CEntity> material(m, "CMaterial");
  material.def_readwrite("name", &CMaterial::name);
  DefViewProperty(material, "color", &CMaterial::color);
  material.def_readwrite("use_opacity", &CMaterial::use_opacity)
      .def_readwrite("opacity", &CMaterial::opacity)
      .def("SetName", &CMaterial::SetName)
      .def("GetTexture", &CMaterial::GetTexture)
      // Materials may share a texture (and textures a bitmap): whichever is
      // destroyed first, the others forget it instead of freeing it again.
      .def("SetTexture",
           [](CMaterial& self, OrNone<CTexture> t) {
             self.SetTexture(t);
             NoteLoose({&self});
           })
      .def_static("Load", [](std::wstring name, const CVector3D& color, bool useOpacity, double opacity,
                             OrNone<CTexture> texture) {
        CMaterial* material = CMaterial::Load(std::move(name), color, useOpacity, opacity, texture);
        NoteLoose({material});
        return material;
      });

  EntityClassBinding<CTexture, CEntity> texture(m, "CTexture");
  texture.def_readwrite("name", &CTexture::name)
      .def_readwrite("size_u", &CTexture::size_u)
      .def_readwrite("size_v", &CTexture::size_v)
      .def("GetName", &CTexture::GetName)
      .def("GetDib", &CTexture::GetDib)
      .def("SetDib",
           [](CTexture& self, OrNone<CDib> d) {
             self.SetDib(d);
             NoteLoose({&self});
           })
      .def_static("Load", [](std::wstring name, double sizeU, double sizeV, OrNone<CDib> dib) {
        CTexture* texture = CTexture::Load(std::move(name), sizeU, sizeV, dib);
        NoteLoose({texture});
        return texture;
      });

  EntityClassBinding<CDib, CEntity> dib(m, "CDib");
  dib.def("GetLength", &CDib::GetLength)
      .def("GetData",
           [](const CDib& self) {
             const auto& bytes = self.GetData();
             PyObject* copy = PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<Py_ssize_t>(bytes.size()));
             if (!copy) throw py::error_already_set();
             return py::reinterpret_steal<py::bytearray>(copy);
           })
      // Only a bytearray (or a subclass) is accepted.
      .def_static("Load", [](py::bytearray data) {
        const auto* begin = reinterpret_cast<const uint8_t*>(PyByteArray_AsString(data.ptr()));
        return CDib::Load(std::vector<uint8_t>(begin, begin + PyByteArray_Size(data.ptr())));
      });
}
