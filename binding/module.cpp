// The brepcore extension module: version check, then multi-phase start-up
// that registers every class in a fixed order.
#include "binding/module_frame.h"
#include "binding/registration.h"

namespace {

constexpr const char* kBuiltFor = "3.8";
constexpr const char* kDocstring = "Brovane Python Binding";

// Registration order; a base class always precedes its subclasses. Later
// groups insert their steps at their place in this list.
constexpr RegistrationStep kSteps[] = {
    // Geometry values.
    {"geometry vectors", RegisterVectors},
    {"geometry transforms", RegisterTransforms},
    // Entities and containers.
    {"entity base", RegisterEntityBase},
    {"vertices and edges", RegisterVerticesEdges},
    {"edge uses, loops and faces", RegisterUsesLoopsFaces},
    {"curves and guide lines", RegisterCurves},
    {"materials", RegisterMaterials},
    {"components and factory", RegisterComponents},
    {"topology operators", RegisterSurgery},
    {"merge", RegisterMerge},
    // Meshes, drawing, circles and arcs.
    {"meshes", RegisterMeshes},
    {"drawing", RegisterDrawing},
    {"circles and arcs", RegisterCircles},
    {"filter volume", RegisterFilterVolume},
    {"render caches", RegisterRenderCaches},
    // Enumerators.
    {"enumerators", RegisterEnumerators},
    // Interfaces implemented by the host.
    {"listeners", RegisterListeners},
    {"interaction interfaces", RegisterInteractionInterfaces},
    // Model, validity and undo.
    {"model", RegisterModel},
    {"validity", RegisterValidity},
    {"undo", RegisterUndo},
    // Picking and inference.
    {"picking", RegisterPicking},
    // GL start-up.
    {"GL start-up", RegisterGLStartup},
    // Reprs of the classes above.
    {"reprs", RegisterReprs},
    // Covers every class above.
    {"None as self", RegisterNoneSelfGuard},
};

// Attributes registered by the first execution. pybind11 registers each C++
// type once per process, so a further instance of the module (a second
// loader, a reload) receives the same classes instead of registering anew.
PyObject* g_registered = nullptr;

int ExecModule(PyObject* module) {
  if (PyModule_SetDocString(module, kDocstring) < 0) return -1;
  PyObject* dict = PyModule_GetDict(module);
  if (g_registered) return PyDict_Update(dict, g_registered);
  if (RunRegistrationSteps(module, kSteps) < 0) return -1;
  g_registered = PyDict_New();
  if (!g_registered) return -1;
  PyObject *key, *value;
  Py_ssize_t pos = 0;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    const char* name = PyUnicode_AsUTF8(key);
    if (!name) return -1;
    const bool dunder = name[0] == '_' && name[1] == '_';
    if (!dunder && PyDict_SetItem(g_registered, key, value) < 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(CreateModuleFromSpec)},
    {Py_mod_exec, reinterpret_cast<void*>(ExecModule)},
    {0, nullptr},
};

PyModuleDef g_moduleDef = {PyModuleDef_HEAD_INIT, "brepcore", nullptr, 0, nullptr, g_slots,
                           nullptr, nullptr, nullptr};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_brepcore() {
  if (!CheckInterpreterVersion(kBuiltFor)) return nullptr;
  return PyModuleDef_Init(&g_moduleDef);
}
