/*
 * Registers the Python classes for materials, textures and image bytes, all as entity classes.
 * Each Load makes an object outside any model. The Load functions pass the object they make to
 * NoteLoose, and so does each setter that links a material to a texture or a texture to an image,
 * right after the link is made.
 */
#include "binding/guards.h"
#include "binding/registration.h"

void RegisterMaterials(py::module_& m) {
  EntityClassBinding<CMaterial, CEntity> material(m, "CMaterial",
                                                  "A named colour, opacity and optional texture that faces and "
                                                  "instances are painted with.");
  material.def_readwrite("name", &CMaterial::name, "The material's name.");
  DefViewProperty(material, "color", &CMaterial::color,
                  "The material's colour (components from 0 to 1), as a live vector.");
  material.def_readwrite("use_opacity", &CMaterial::use_opacity, "Whether the opacity is applied.")
      .def_readwrite("opacity", &CMaterial::opacity, "The opacity, from 0 (clear) to 1 (solid).")
      .def("SetName", &CMaterial::SetName, py::arg("name"), "Renames the material.")
      .def("GetTexture", &CMaterial::GetTexture, "The material's texture, or None.")
      // Materials may share a texture (and textures a bitmap): whichever is
      // destroyed first, the others forget it instead of freeing it again.
      .def("SetTexture",
           [](CMaterial& self, OrNone<CTexture> t) {
             // The new texture is set before NoteLoose sees the material, so NoteLoose is handed
             // the link as it now stands.
             self.SetTexture(t);
             NoteLoose({&self});
           },
           py::arg("texture"), "Sets the material's texture (None removes it).")
      .def_static("Load", [](std::wstring name, const CVector3D& color, bool useOpacity, double opacity,
                             OrNone<CTexture> texture) {
        // The name is moved into Load, and NoteLoose receives the new material before Python gets
        // it.
        CMaterial* material = CMaterial::Load(std::move(name), color, useOpacity, opacity, texture);
        NoteLoose({material});
        return material;
      },
                  py::arg("name"), py::arg("color"), py::arg("use_opacity"), py::arg("opacity"), py::arg("texture"),
                  "Makes a material, part of no model yet.");

  EntityClassBinding<CTexture, CEntity> texture(m, "CTexture",
                                                "An image wrapped over faces, with its size in model units.");
  texture.def_readwrite("name", &CTexture::name, "The texture's name.")
      .def_readwrite("size_u", &CTexture::size_u, "The width that one repetition of the image covers.")
      .def_readwrite("size_v", &CTexture::size_v, "The height that one repetition of the image covers.")
      .def("GetName", &CTexture::GetName, "The texture's name.")
      .def("GetDib", &CTexture::GetDib, "The texture's image, or None.")
      .def("SetDib",
           [](CTexture& self, OrNone<CDib> d) {
             // Same order as SetTexture: the image is linked first, then the texture is handed to
             // NoteLoose.
             self.SetDib(d);
             NoteLoose({&self});
           },
           py::arg("dib"), "Sets the texture's image (None removes it).")
      .def_static("Load", [](std::wstring name, double sizeU, double sizeV, OrNone<CDib> dib) {
        CTexture* texture = CTexture::Load(std::move(name), sizeU, sizeV, dib);
        NoteLoose({texture});
        return texture;
      },
                  py::arg("name"), py::arg("size_u"), py::arg("size_v"), py::arg("dib"),
                  "Makes a texture, part of no model yet.");

  EntityClassBinding<CDib, CEntity> dib(m, "CDib", "The bytes of an image file that a texture shows.");
  dib.def("GetLength", &CDib::GetLength, "The number of bytes.")
      .def("GetData",
           [](const CDib& self) {
             const auto& bytes = self.GetData();
             // PyByteArray_FromStringAndSize copies the bytes, so the bytearray is independent of
             // the image: a four-byte image yields a bytearray of length 4, and an empty one an
             // empty bytearray.
             PyObject* copy = PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<Py_ssize_t>(bytes.size()));
             // A null result means CPython has already set an exception (such as MemoryError),
             // which error_already_set carries to the caller; reinterpret_steal then adopts the
             // new reference without adding one.
             if (!copy) throw py::error_already_set();
             return py::reinterpret_steal<py::bytearray>(copy);
           },
           "A copy of the bytes as a bytearray.")
      // Only a bytearray (or a subclass) is accepted.
      .def_static("Load", [](py::bytearray data) {
        // The bytearray's buffer is read directly and copied into a new vector of PyByteArray_Size
        // bytes, so changing the Python object afterwards does not alter the image.
        const auto* begin = reinterpret_cast<const uint8_t*>(PyByteArray_AsString(data.ptr()));
        return CDib::Load(std::vector<uint8_t>(begin, begin + PyByteArray_Size(data.ptr())));
      },
                  py::arg("data"), "Makes an image from a bytearray.");
}
