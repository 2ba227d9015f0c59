// model_archive: writes a whole model into a pickle stream of reduce records
// that name this module's readers, and reads such streams back.
//
// The module holds no data of its own. Every kernel object is written by a
// reducer registered with copyreg and read back by a module-level reader that
// calls the kernel class's static Load; the kernel is reached only through the
// host's module "core". Reading admits no global but these readers (and the
// few builtins the writer's own streams use), so a file cannot make the
// unpickler import or call anything else.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "binding/module_frame.h"

namespace {

constexpr const char* kBuiltFor = "3.8";

// Interpreter objects the module keeps for the life of the process. Never
// released: the module cannot be unloaded, and they may outlive finalisation.
struct State {
  PyObject* module = nullptr;  // borrowed: the module outlives every call
  py::object core;
  py::object pickle;
  py::object copyreg;
  py::object os;
  py::object unpickler;  // the restricted unpickler class
  py::tuple models;      // the classes accepted as a model
};
State& St() {
  static auto* state = new State();
  return *state;
}

py::object Attr(py::handle o, const char* name);
py::object Core(const char* cls) { return Attr(St().core, cls); }

// A name interned once (never released): readers run once per record, and a
// file holds millions of them.
PyObject* Interned(const char* name) {
  // Keyed by the text, which points into the interned string it maps to.
  static auto* names = new std::unordered_map<std::string_view, PyObject*>();
  auto it = names->find(name);
  if (it == names->end()) {
    PyObject* key = PyUnicode_InternFromString(name);
    if (!key) throw py::error_already_set();
    const char* text = PyUnicode_AsUTF8(key);
    if (!text) throw py::error_already_set();
    it = names->emplace(std::string_view(text), key).first;
  }
  return it->second;
}

py::object Attr(py::handle o, PyObject* name) {
  PyObject* value = PyObject_GetAttr(o.ptr(), name);
  if (!value) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(value);
}

py::object Attr(py::handle o, const char* name) { return Attr(o, Interned(name)); }
py::object Fn(const char* name) { return Attr(St().module, name); }

// ---- arguments -------------------------------------------------------------

// Positional or keyword arguments of a module function, by the parameter
// names given; a wrong count or an unknown keyword is the usual TypeError.
void ParseInto(PyObject* args, PyObject* kw, const char* fname, std::span<const char* const> names,
               std::span<py::handle> out, size_t required = SIZE_MAX) {
  const size_t n = names.size();
  if (required > n) required = n;
  const auto given = static_cast<size_t>(PyTuple_GET_SIZE(args));
  if (given > n)
    throw py::type_error(std::string(fname) + "() takes " + std::to_string(n) + " positional argument" +
                         (n == 1 ? "" : "s") + " but " + std::to_string(given) + (given == 1 ? " was" : " were") +
                         " given");
  for (size_t i = 0; i < given; ++i) out[i] = PyTuple_GET_ITEM(args, i);
  if (kw) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kw, &pos, &key, &value)) {
      const char* k = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
      if (!k) throw py::type_error(std::string(fname) + "() keywords must be strings");
      size_t i = 0;
      while (i < n && std::strcmp(names[i], k) != 0) ++i;
      if (i == n) throw py::type_error(std::string(fname) + "() got an unexpected keyword argument '" + k + "'");
      if (out[i]) throw py::type_error(std::string(fname) + "() got multiple values for argument '" + k + "'");
      out[i] = value;
    }
  }
  for (size_t i = 0; i < required; ++i)
    if (!out[i])
      throw py::type_error(std::string(fname) + "() missing required argument '" + names[i] + "' (pos " +
                           std::to_string(i + 1) + ")");
}

template <size_t N>
std::array<py::handle, N> Parse(PyObject* args, PyObject* kw, const char* fname,
                                const std::array<const char*, N>& names, size_t required = N) {
  std::array<py::handle, N> out{};
  ParseInto(args, kw, fname, names, out, required);
  return out;
}

// ---- progress ----------------------------------------------------------------

// Reports the progress of one save or load to a callable as (done, total):
// once at the start, at most kReports times on the way, and once at the end.
// An exception the callable raises propagates and ends the save or load.
class Progress {
 public:
  static constexpr uint64_t kReports = 200;

  // callback: None or a callable (anything else is a TypeError).
  explicit Progress(py::handle callback) {
    if (callback && !callback.is_none()) {
      if (!PyCallable_Check(callback.ptr())) throw py::type_error("progress must be callable or None");
      callback_ = py::reinterpret_borrow<py::object>(callback);
    }
  }
  explicit operator bool() const { return static_cast<bool>(callback_); }

  void Start(uint64_t total) {
    total_ = total;
    step_ = std::max<uint64_t>(1, total / kReports);
    done_ = 0;
    Report(0);
  }
  void Advance() {
    if (++done_ % step_ == 0 && done_ < total_) Report(done_);
  }
  void Finish() { Report(total_); }
  // Counts again from zero (the work starts over another way) without
  // reporting less than was reported already.
  void Rewind() { done_ = 0; }

 private:
  void Report(uint64_t done) {
    if (!callback_ || static_cast<int64_t>(done) <= reported_) return;
    reported_ = static_cast<int64_t>(done);
    PyObject* r = PyObject_CallFunction(callback_.ptr(), "KK", static_cast<unsigned long long>(done),
                                        static_cast<unsigned long long>(total_));
    if (!r) throw py::error_already_set();
    Py_DECREF(r);
  }

  py::object callback_;
  uint64_t total_ = 0, done_ = 0, step_ = 1;
  int64_t reported_ = -1;  // the last done reported: reports only rise
};

// The progress of the save or load under way in this module, if it reports
// any: the readers and reducers advance it. Set for the length of one call.
Progress*& ActiveProgress() {
  static Progress* active = nullptr;
  return active;
}

class ProgressScope {
 public:
  explicit ProgressScope(Progress* p) : saved_(ActiveProgress()) { ActiveProgress() = p && *p ? p : nullptr; }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  ~ProgressScope() { ActiveProgress() = saved_; }

 private:
  Progress* saved_;
};

// A module function: runs body, turning C++ and pybind11 errors into the
// Python exception they carry.
template <typename Body>
PyObject* Guarded(Body&& body) {
  try {
    return body().release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (py::builtin_exception& e) {
    e.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  }
  return nullptr;
}

// ---- readers ---------------------------------------------------------------

// What a reader appends to its arguments before calling Load.
enum class Extra { kNone, kDictAt4, kDict, kDictAndEmpty };

struct ReaderDef {
  const char* name;
  const char* cls;
  std::vector<const char*> params;
  Extra extra;
};

// The readers of the file format, in the order of their classes' registration.
const std::vector<ReaderDef>& Readers() {
  static const auto* readers = new std::vector<ReaderDef>{
      {"load_CVector3D", "CVector3D", {"x", "y", "z"}, Extra::kNone},
      {"load_CPlane", "CPlane", {"x", "y", "z", "w"}, Extra::kNone},
      {"load_CMatrix33", "CMatrix33", {"d"}, Extra::kNone},
      {"load_CMatrix", "CMatrix", {"d", "scale", "is_identity", "is_orthogonal"}, Extra::kNone},
      {"load_CVertex", "CVertex", {"p"}, Extra::kNone},
      {"load_CEdge", "CEdge", {"is_hide", "v1", "v2", "is_soft", "is_smooth"}, Extra::kNone},
      {"load_CEdgeUse", "CEdgeUse", {"edge", "is_edge_reversed"}, Extra::kNone},
      {"load_CLoop", "CLoop", {"is_outer_loop", "is_convex", "eu_list"}, Extra::kNone},
      {"load_CFace", "CFace", {"is_hide", "plane", "loops", "mat", "texcoord"}, Extra::kNone},
      {"load_CGuideLine", "CGuideLine", {"orig", "dir"}, Extra::kNone},
      {"load_CFaceTextureCoords", "CFaceTextureCoords", {"m"}, Extra::kNone},
      {"load_CDib", "CDib", {"data"}, Extra::kNone},
      {"load_CTexture", "CTexture", {"name", "size_u", "size_v", "dib"}, Extra::kNone},
      {"load_CMaterial", "CMaterial", {"name", "color", "use_opacity", "opacity", "tex"}, Extra::kNone},
      {"load_CComponentDefinition",
       "CComponentDefinition",
       {"name", "description", "file_path", "entity_list", "is_group"},
       Extra::kDictAt4},
      {"load_CComponentInstance",
       "CComponentInstance",
       {"is_hide", "name", "tm", "mat", "comp", "is_group", "is_image"},
       Extra::kNone},
      {"load_CModel", "CModel", {"material_ls", "compdef_ls", "entity_ls"}, Extra::kDict},
      {"load_CKelvoModel", "CModel", {"material_ls", "compdef_ls", "entity_ls"}, Extra::kDictAndEmpty},
  };
  return *readers;
}

// Calls core.<cls>.Load with the reader's arguments (checked by count and
// name), plus the new empty dict and text some readers add. cls is the
// reader's class name, interned.
py::object CallReader(const ReaderDef& reader, PyObject* cls, PyObject* args, PyObject* kw) {
  const size_t n = reader.params.size();
  std::array<py::handle, 8> given{};
  if (!kw && PyTuple_GET_SIZE(args) == static_cast<Py_ssize_t>(n)) {
    for (size_t i = 0; i < n; ++i) given[i] = PyTuple_GET_ITEM(args, i);
  } else {
    ParseInto(args, kw, reader.name, reader.params, std::span<py::handle>(given.data(), n));
  }
  static PyObject* const loadName = Interned("Load");
  py::object load = Attr(Attr(St().core, cls), loadName);
  if (reader.extra == Extra::kNone && !kw && PyTuple_GET_SIZE(args) == static_cast<Py_ssize_t>(n)) {
    // The common case: the record's own argument tuple is the call's.
    PyObject* result = PyObject_Call(load.ptr(), args, nullptr);
    if (!result) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
  }
  const size_t extra = reader.extra == Extra::kNone ? 0 : reader.extra == Extra::kDictAndEmpty ? 2 : 1;
  py::tuple call(n + extra);
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    if (reader.extra == Extra::kDictAt4 && i == 4) call[at++] = py::dict();
    call[at++] = py::reinterpret_borrow<py::object>(given[i]);
  }
  if (reader.extra == Extra::kDict || reader.extra == Extra::kDictAndEmpty) call[at++] = py::dict();
  if (reader.extra == Extra::kDictAndEmpty) call[at++] = py::str("empty");
  return load(*call);
}

template <size_t I>
PyObject* Reader(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    static PyObject* const cls = Interned(Readers()[I].cls);
    py::object result = CallReader(Readers()[I], cls, args, kw);
    if (Progress* p = ActiveProgress()) p->Advance();
    return result;
  });
}

// ---- reducers --------------------------------------------------------------

py::tuple Record(const char* reader, py::tuple args) { return py::make_tuple(Fn(reader), std::move(args)); }

py::object Call(py::handle o, const char* method) { return Attr(o, method)(); }

// Python's assert: checked unless the interpreter runs optimised.
void Assert(bool ok, const char* what) {
  if (!ok && !Py_OptimizeFlag) {
    PyErr_SetString(PyExc_AssertionError, what);
    throw py::error_already_set();
  }
}

// The entities of a component that a file keeps: edges, faces, instances and
// guide lines of exactly those classes, in the component's order.
py::list EntityList(py::handle comp) {
  const std::array<py::object, 4> kept{Core("CEdge"), Core("CFace"), Core("CComponentInstance"),
                                       Core("CGuideLine")};
  py::list out;
  for (py::handle e : Call(comp, "EnumEntities")) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(e.ptr()));
    for (const py::object& k : kept)
      if (type == k.ptr()) {
        out.append(e);
        break;
      }
  }
  return out;
}

py::list MatrixData(py::handle m, int rows) {
  py::list d;
  py::object get = Attr(m, "get");
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < 3; ++j) d.append(get(i, j));
  return d;
}

py::tuple Reduce(std::string_view c, py::handle o) {
  if (c == "CVector3D") return Record("load_CVector3D", py::make_tuple(Attr(o, "x"), Attr(o, "y"), Attr(o, "z")));
  if (c == "CPlane")
    return Record("load_CPlane", py::make_tuple(Attr(o, "x"), Attr(o, "y"), Attr(o, "z"), Attr(o, "w")));
  if (c == "CMatrix33") return Record("load_CMatrix33", py::make_tuple(MatrixData(o, 3)));
  if (c == "CMatrix")
    return Record("load_CMatrix", py::make_tuple(MatrixData(o, 4), Attr(o, "scale"), Attr(o, "is_identity"),
                                                  Attr(o, "is_orthogonal")));
  if (c == "CVertex") return Record("load_CVertex", py::make_tuple(Attr(o, "p")));
  if (c == "CEdge") {
    py::object hide = Call(o, "IsHide");
    py::object v1 = Call(o, "GetStartVertex"), v2 = Call(o, "GetEndVertex");
    Assert(!v1.is_none() && !v2.is_none(), "the edge lacks a vertex");
    py::object vertex = Core("CVertex");
    Assert(Py_TYPE(v1.ptr()) == reinterpret_cast<PyTypeObject*>(vertex.ptr()), "the start is not a CVertex");
    Assert(Py_TYPE(v2.ptr()) == reinterpret_cast<PyTypeObject*>(vertex.ptr()), "the end is not a CVertex");
    Assert(!v1.is(v2), "the edge starts and ends at one vertex");
    return Record("load_CEdge", py::make_tuple(hide, v1, v2, Call(o, "IsSoft"), Call(o, "IsSmooth")));
  }
  if (c == "CEdgeUse") return Record("load_CEdgeUse", py::make_tuple(Call(o, "GetEdge"), Call(o, "IsEdgeReversed")));
  if (c == "CLoop")
    return Record("load_CLoop", py::make_tuple(Call(o, "IsOuterLoop"), Call(o, "IsConvex"),
                                               py::list(Call(o, "EnumEdgeUse"))));
  if (c == "CFace")
    return Record("load_CFace", py::make_tuple(Call(o, "IsHide"), Call(o, "GetPlane"),
                                               py::list(Call(o, "EnumLoops")), Call(o, "GetMaterial"),
                                               Call(o, "GetTextureCoords")));
  if (c == "CGuideLine") return Record("load_CGuideLine", py::make_tuple(Attr(o, "orig"), Attr(o, "dir")));
  if (c == "CFaceTextureCoords")
    return Record("load_CFaceTextureCoords", py::make_tuple(Call(o, "GetFrontTextureCoords")));
  if (c == "CDib") return Record("load_CDib", py::make_tuple(Call(o, "GetData")));
  if (c == "CTexture")
    return Record("load_CTexture",
                  py::make_tuple(Attr(o, "name"), Attr(o, "size_u"), Attr(o, "size_v"), Call(o, "GetDib")));
  if (c == "CMaterial")
    return Record("load_CMaterial", py::make_tuple(Attr(o, "name"), Attr(o, "color"), Attr(o, "use_opacity"),
                                                   Attr(o, "opacity"), Call(o, "GetTexture")));
  if (c == "CComponentDefinition")
    return Record("load_CComponentDefinition", py::make_tuple(Attr(o, "name"), Attr(o, "description"),
                                                              Attr(o, "file_path"), EntityList(o),
                                                              Attr(o, "is_group")));
  if (c == "CComponentInstance")
    return Record("load_CComponentInstance",
                  py::make_tuple(Call(o, "IsHide"), Attr(o, "name"), Call(o, "GetTransform"), Call(o, "GetMaterial"),
                                 Call(o, "GetDefinition"), Attr(o, "is_group"), Attr(o, "is_image")));
  // CModel: all materials, then all definitions, then the top component's entities.
  py::list materials, definitions;
  py::object getMaterial = Attr(o, "getMaterial"), getDefinition = Attr(o, "getDefinition");
  // A host's model answers the counts itself: anything but an int is refused by name.
  const auto count = [&](const char* m) {
    py::object n = Call(o, m);
    if (!PyLong_Check(n.ptr()))
      throw py::type_error(std::string(m) + " returned " + Py_TYPE(n.ptr())->tp_name + ", expected an int");
    return n.cast<py::ssize_t>();
  };
  for (py::ssize_t i = 0, n = count("getNumMaterials"); i < n; ++i) materials.append(getMaterial(i));
  for (py::ssize_t i = 0, n = count("getNumDefinition"); i < n; ++i) definitions.append(getDefinition(i));
  return Record("load_CModel", py::make_tuple(materials, definitions, EntityList(Call(o, "GetTopComponent"))));
}

// The classes with a reducer, in the order they are registered.
constexpr std::array<const char*, 17> kClasses = {
    "CVector3D", "CPlane",          "CMatrix33",          "CMatrix", "CVertex",  "CEdge",
    "CEdgeUse",  "CLoop",           "CFace",              "CGuideLine", "CFaceTextureCoords", "CDib",
    "CTexture",  "CMaterial",       "CComponentDefinition", "CComponentInstance", "CModel"};

// Kinds whose records are the entities of component lists: edges, faces,
// guide lines and instances. A save's progress counts them.
constexpr bool CountsForProgress(size_t kind) { return kind == 5 || kind == 8 || kind == 9 || kind == 15; }

const char* ReducerParam(size_t i) {
  static constexpr std::array<const char*, 17> params = {"a",    "a",  "m",   "m",   "v",  "edge",
                                                          "eu",   "loop", "face", "guide", "tc", "dib",
                                                          "tex",  "m",  "comp", "inst", "model"};
  return params[i];
}

template <size_t I>
PyObject* Reducer(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    static const std::string name = std::string("save_") + kClasses[I];
    auto [o] = Parse<1>(args, kw, name.c_str(), {ReducerParam(I)});
    py::tuple record = Reduce(kClasses[I], o);
    if (Progress* p = ActiveProgress(); p && CountsForProgress(I)) p->Advance();
    return record;
  });
}

// ---- registration ------------------------------------------------------------

void RegVersion1() {
  py::object module = py::reinterpret_borrow<py::object>(St().module);
  if (py::bool_(module.attr("inited"))) return;
  py::object pickleFn = St().copyreg.attr("pickle");
  for (const char* cls : kClasses) pickleFn(Core(cls), Fn((std::string("save_") + cls).c_str()));
  // The pickler finds reducers by exact type: a kernel model saves like the
  // host's subclass of it.
  for (py::handle cls : St().models) pickleFn(cls, Fn("save_CModel"));
  module.attr("inited") = true;
}

// ---- reading -----------------------------------------------------------------

// The unpickler's only way to globals: the readers of this module and the
// builtins the writer's streams contain. Anything else is refused before it
// is imported or called.
PyObject* FindClass(PyObject*, PyObject* args) {
  return Guarded([&]() -> py::object {
    PyObject *module, *name;
    if (!PyArg_ParseTuple(args, "OO:find_class", &module, &name)) throw py::error_already_set();
    const char* m = PyUnicode_Check(module) ? PyUnicode_AsUTF8(module) : nullptr;
    const char* n = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!m || !n) PyErr_Clear();
    if (m && n) {
      const std::string mod = m, nm = n;
      if (mod == "model_archive") {
        for (const ReaderDef& r : Readers())
          if (nm == r.name) return Fn(r.name);
        if (nm == "load_CComponent") return Fn(n);
      }
      if ((mod == "builtins" || mod == "__builtin__") && nm == "bytearray")
        return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyByteArray_Type));
    }
    py::object error = St().pickle.attr("UnpicklingError");
    PyErr_Format(error.ptr(), "global '%S.%S' is forbidden in a model file", module, name);
    throw py::error_already_set();
  });
}

// Closes a file when it goes out of scope, whatever passes; an error while
// closing is reported only when nothing else is under way.
class FileCloser {
 public:
  explicit FileCloser(py::object file) : file_(std::move(file)) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (!file_) return;
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* r = PyObject_CallMethod(file_.ptr(), "close", nullptr);
    Py_XDECREF(r);
    if (type || !r) PyErr_Clear();
    if (type) PyErr_Restore(type, value, trace);
  }
  // Closes now, raising what closing raises.
  void Close() {
    py::object f = std::move(file_);
    f.attr("close")();
  }
  const py::object& file() const { return file_; }

 private:
  py::object file_;
};

py::object Open(py::handle filename, const char* mode) {
  return py::module_::import("builtins").attr("open")(filename, mode);
}

[[noreturn]] void Refuse(const std::string& why) {
  py::object error = St().pickle.attr("UnpicklingError");
  PyErr_SetString(error.ptr(), ("not a model file: " + why).c_str());
  throw py::error_already_set();
}

// Walks the opcodes of a stream before it is unpickled and refuses one whose
// counted lengths run past its end or whose memo indices are far beyond what
// it has stored: the unpickler would otherwise allocate (and clear) memory in
// proportion to a number written in the file instead of to the file's size.
// Opcodes of every protocol are known; anything else is refused too.
// Returns the number of REDUCE opcodes (records) the stream holds.
uint64_t ScanStream(std::string_view data) {
  size_t at = 0, opcodes = 0;
  uint64_t reduces = 0;
  const auto need = [&](size_t n) {
    if (data.size() - at < n) Refuse("truncated");
  };
  const auto uint = [&](size_t n) {
    need(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(uint8_t(data[at + i])) << (8 * i);
    at += n;
    return v;
  };
  const auto counted = [&](size_t lengthBytes) {
    const uint64_t n = uint(lengthBytes);
    if (lengthBytes == 4 && n > 0x7fffffffu) Refuse("negative length");
    if (n > data.size() - at) Refuse("a length runs past the end");
    at += n;
  };
  const auto line = [&] {
    const size_t end = data.find('\n', at);
    if (end == std::string_view::npos) Refuse("truncated");
    const std::string_view text = data.substr(at, end - at);
    at = end + 1;
    return text;
  };
  const auto memoIndex = [&](uint64_t index) {
    if (index > opcodes) Refuse("a memo index beyond the stream");
  };
  while (true) {
    need(1);
    const auto op = static_cast<uint8_t>(data[at++]);
    ++opcodes;
    if (op == 'R') ++reduces;
    switch (op) {
      case '.':
        return reduces;
      // No argument.
      case '(': case '0': case '1': case '2': case 'N': case 'a': case 'e': case 'b': case 'd': case '}':
      case 'l': case ']': case 'R': case 's': case 'u': case 't': case ')': case 'o': case 'Q': case 0x81:
      case 0x85: case 0x86: case 0x87: case 0x88: case 0x89: case 0x8f: case 0x90: case 0x91: case 0x92:
      case 0x93: case 0x94: case 0x97: case 0x98:
        break;
      case 'q': memoIndex(uint(1)); break;
      case 'r': memoIndex(uint(4)); break;
      case 'K': case 'h': case 0x80: case 0x82: uint(1); break;
      case 'M': case 0x83: uint(2); break;
      case 'J': case 'j': case 0x84: uint(4); break;
      case 'G': uint(8); break;
      case 0x8a: case 'U': case 'C': case 0x8c: counted(1); break;
      case 0x8b: case 'T': case 'B': case 'X': counted(4); break;
      case 0x8d: case 0x8e: case 0x96: counted(8); break;
      case 0x95: {  // a frame: only its length is checked, its opcodes follow
        const uint64_t n = uint(8);
        if (n > data.size() - at) Refuse("a frame runs past the end");
        break;
      }
      case 'p': {
        const std::string_view text = line();
        uint64_t index = 0;
        for (char c : text) {
          if (c < '0' || c > '9' || index > data.size()) Refuse("a bad memo index");
          index = index * 10 + uint64_t(c - '0');
        }
        memoIndex(index);
        break;
      }
      case 'I': case 'L': case 'F': case 'S': case 'V': case 'P': case 'g':
        line();
        break;
      case 'c': case 'i':
        line();
        line();
        break;
      default:
        Refuse("an unknown opcode");
    }
  }
}

// Pauses the cyclic garbage collector while a stream is written or read: the
// pickler and unpickler make millions of small containers that hold no cycle,
// and each collection would walk all of them again.
class GcPause {
 public:
  GcPause() : wasEnabled_(DisableCollector()) {}
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;
  ~GcPause() {
    if (wasEnabled_) EnableCollector();
  }

 private:
  static int DisableCollector() {
    py::object gc = py::module_::import("gc");
    const bool enabled = py::bool_(gc.attr("isenabled")());
    gc.attr("disable")();
    return enabled;
  }
  static void EnableCollector() {
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* gc = PyImport_ImportModule("gc");
    if (gc) {
      PyObject* r = PyObject_CallMethod(gc, "enable", nullptr);
      Py_XDECREF(r);
      Py_DECREF(gc);
    }
    PyErr_Clear();
    PyErr_Restore(type, value, trace);
  }
  bool wasEnabled_;
};

// Reads a whole model file from an open binary file: the stream is checked,
// then unpickled with only the readers' globals admitted.
// With progress, each record read advances it; the last report comes once
// the whole stream is read, before anything is done with what it holds.
py::object ReadStream(py::handle file, Progress* progress = nullptr) {
  py::object bytes = file.attr("read")();
  if (!PyBytes_Check(bytes.ptr())) throw py::type_error("the file must be opened in binary mode");
  const uint64_t records =
      ScanStream(std::string_view(PyBytes_AS_STRING(bytes.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.ptr()))));
  py::object stream = py::module_::import("io").attr("BytesIO")(bytes);
  if (progress && *progress) progress->Start(records);
  py::object root;
  {
    GcPause pause;
    ProgressScope scope(progress);
    root = St().unpickler(stream).attr("load")();
  }
  if (progress && *progress) progress->Finish();
  return root;
}

py::object ReadRoot(py::handle filename, Progress* progress = nullptr) {
  FileCloser file(Open(filename, "rb"));
  py::object root = ReadStream(file.file(), progress);
  file.Close();
  return root;
}

bool Exists(py::handle filename) { return py::bool_(St().os.attr("path").attr("exists")(filename)); }

// Loads a root of the mapping form: every value is read and checked before the
// model changes, so a bad file leaves it as it was.
void LoadMapping(py::handle model, py::handle data) {
  py::list materials(data[py::str("materials_ls")]);
  py::list definitions(data[py::str("compdef_ls")]);
  py::object entities = data[py::str("entity_ls")];
  const auto check = [](const py::list& items, const char* cls) {
    py::object type = Core(cls);
    for (size_t i = 0; i < items.size(); ++i) {
      if (!py::isinstance(items[i], type))
        throw py::type_error(std::string("a model file lists something other than a ") + cls + " as a " + cls);
      for (size_t j = 0; j < i; ++j)
        if (items[j].is(items[i])) throw py::value_error(std::string("a model file lists one ") + cls + " twice");
    }
  };
  check(materials, "CMaterial");
  check(definitions, "CComponentDefinition");
  py::object add = model.attr("addMaterial");
  for (py::handle m : materials) add(m);
  add = model.attr("addDefinition");
  for (py::handle d : definitions) add(d);
  Fn("load_CComponent")(entities, Call(model, "GetTopComponent"));
}

// ---- writing: the stream -------------------------------------------------------

// Thrown inside StreamWriter when the model holds something it does not
// write itself (a host's subclass, a reducer replaced in copyreg, an int too
// large, nesting deeper than the pickler's recursion allows): the save is
// then done again by pickle.dump.
struct UsePickler {};

// Memo indices of the objects written, by address. Holds a reference to each
// object in it, so that no address is reused while the stream is written.
class Memo {
 public:
  Memo() : slots_(size_t(1) << 14) {}
  Memo(const Memo&) = delete;
  Memo& operator=(const Memo&) = delete;
  ~Memo() {
    for (const Slot& s : slots_) Py_XDECREF(s.key);
  }

  // The memo index of o, or -1.
  int64_t Find(PyObject* o) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(o) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == o) return slots_[i].index;
      if (!slots_[i].key) return -1;
    }
  }
  // The next index, given to o (not yet in the memo).
  uint32_t Add(PyObject* o) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Py_INCREF(o);
    Insert(o, next_);
    ++count_;
    return next_++;
  }
  // The next index, for an object nothing will refer to again (a fresh
  // argument tuple): it takes its place in the numbering only.
  uint32_t Skip() { return next_++; }

 private:
  struct Slot {
    PyObject* key = nullptr;
    uint32_t index = 0;
  };
  // Objects made one after another lie close together in memory: keeping
  // their order in the table keeps a save's lookups near each other.
  static size_t Hash(PyObject* o) { return reinterpret_cast<uintptr_t>(o) >> 4; }
  void Insert(PyObject* o, uint32_t index) {
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(o) & mask;
    while (slots_[i].key) i = (i + 1) & mask;
    slots_[i] = {o, index};
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.key) Insert(s.key, s.index);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
  uint32_t next_ = 0;
};

// A callable of the host's classes, taken once per save and called with the
// object as its only argument: a property's getter, or a plain method (a
// binding's or a Python function). Anything else (a class without it, a
// static or class method, another descriptor) hands the save to pickle.dump,
// which reads the field the way the reducers do.
py::object Getter(py::handle cls, const char* name) {
  if (!PyType_Check(cls.ptr())) throw UsePickler();
  PyObject* found = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls.ptr()), Interned(name));  // borrowed
  if (!found) throw UsePickler();
  if (PyObject_TypeCheck(found, &PyProperty_Type)) {
    py::object getter = py::reinterpret_borrow<py::object>(found).attr("fget");
    if (getter.is_none()) throw UsePickler();
    return getter;
  }
  if (PyInstanceMethod_Check(found)) return py::reinterpret_borrow<py::object>(PyInstanceMethod_GET_FUNCTION(found));
  if (PyFunction_Check(found)) return py::reinterpret_borrow<py::object>(found);
  throw UsePickler();
}

// Writes a model as the pickle stream pickle.dump(model, file) writes over
// this module's reducers (protocol 4 with its frames, memo and batching),
// byte for byte, but reads each record's fields through the host's classes
// and writes them straight away: no reduce tuples, no reducer calls through
// copyreg, no generic dispatch. The loop and face walks follow the same
// links, with the same stops, as EnumEdgeUse and EnumLoops.
class StreamWriter {
 public:
  StreamWriter(py::handle write, Progress* progress) : write_(py::reinterpret_borrow<py::object>(write)),
                                                      progress_(progress && *progress ? progress : nullptr) {
    // The records are those of this module's reducers; a reducer replaced
    // in copyreg since registration is honoured by handing over to pickle.
    py::dict table = St().copyreg.attr("dispatch_table");
    for (size_t k = 0; k < kClasses.size(); ++k) {
      classes_[k] = Core(kClasses[k]);
      PyObject* reducer = PyDict_GetItemWithError(table.ptr(), classes_[k].ptr());
      if (!reducer || reducer != Fn((std::string("save_") + kClasses[k]).c_str()).ptr()) throw UsePickler();
    }
    for (py::handle cls : St().models) {
      PyObject* reducer = PyDict_GetItemWithError(table.ptr(), cls.ptr());
      if (!reducer || reducer != Fn("save_CModel").ptr()) throw UsePickler();
    }
    const auto& cls = [&](const char* name) { return classes_[KindNamed(name)]; };
    x_ = Getter(cls("CVector3D"), "x"), y_ = Getter(cls("CVector3D"), "y"), z_ = Getter(cls("CVector3D"), "z");
    px_ = Getter(cls("CPlane"), "x"), py_ = Getter(cls("CPlane"), "y"), pz_ = Getter(cls("CPlane"), "z");
    pw_ = Getter(cls("CPlane"), "w");
    pos_ = Getter(cls("CVertex"), "Pos");
    edgeHide_ = Getter(cls("CEdge"), "IsHide"), start_ = Getter(cls("CEdge"), "GetStartVertex");
    end_ = Getter(cls("CEdge"), "GetEndVertex"), soft_ = Getter(cls("CEdge"), "IsSoft");
    smooth_ = Getter(cls("CEdge"), "IsSmooth");
    useEdge_ = Getter(cls("CEdgeUse"), "GetEdge"), reversed_ = Getter(cls("CEdgeUse"), "IsEdgeReversed");
    next_ = Getter(cls("CEdgeUse"), "Next");
    outer_ = Getter(cls("CLoop"), "IsOuterLoop"), convex_ = Getter(cls("CLoop"), "IsConvex");
    head_ = Getter(cls("CLoop"), "GetEdgeUseHead");
    faceHide_ = Getter(cls("CFace"), "IsHide"), plane_ = Getter(cls("CFace"), "GetPlane");
    numLoops_ = Getter(cls("CFace"), "GetNumLoops"), loop_ = Getter(cls("CFace"), "GetLoop");
    material_ = Getter(cls("CFace"), "GetMaterial"), texcoord_ = Getter(cls("CFace"), "GetTextureCoords");
    for (size_t k = 0; k < kClasses.size(); ++k) readerOf_[k] = ReaderOf(k);
    modelKind_ = KindNamed("CModel");
    globals_.fill(-1);
  }

  void Dump(py::handle model) {
    out_.append("\x80\x04", 2);  // PROTO 4, before the first frame
    Save(model.ptr());
    frame_ += '.';
    CommitFrame(true);
    Flush();
  }

 private:
  static constexpr size_t kFrameTarget = 64 * 1024;
  static constexpr size_t kFlushAt = 1 << 20;
  static constexpr int kMaxDepth = 200;
  static constexpr size_t kBatch = 1000;

  static size_t KindNamed(std::string_view name) {
    for (size_t k = 0; k < kClasses.size(); ++k)
      if (name == kClasses[k]) return k;
    throw std::logic_error("no such class");
  }

  // ---- bytes and frames ----
  void Op(char op) { frame_ += op; }
  void Bytes(const void* data, size_t n) { frame_.append(static_cast<const char*>(data), n); }
  template <typename T>
  void Little(std::string& to, T v) {
    for (size_t i = 0; i < sizeof(T); ++i) to += static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xff);
  }

  // A frame is closed at the start of an object once it holds 64 KiB; one of
  // fewer than four bytes is written without its header.
  void CommitFrame(bool force) {
    if (frame_.empty() || (!force && frame_.size() < kFrameTarget)) return;
    if (frame_.size() >= 4) {
      out_ += '\x95';
      Little<uint64_t>(out_, frame_.size());
    }
    out_ += frame_;
    frame_.clear();
    if (out_.size() >= kFlushAt) Flush();
  }
  void Flush() {
    if (out_.empty()) return;
    py::bytes chunk(out_.data(), out_.size());
    out_.clear();
    write_(chunk);
  }
  // Data of a frame's size or more goes outside frames, after its header.
  void LargeData(const std::string& header, const char* data, size_t n) {
    CommitFrame(true);
    out_ += header;
    out_.append(data, n);
    if (out_.size() >= kFlushAt) Flush();
  }

  // ---- the memo ----
  void Memoize(PyObject* o) {
    memo_.Add(o);
    Op('\x94');
  }
  void MemoizeFresh() {
    memo_.Skip();
    Op('\x94');
  }
  void Get(int64_t index) {
    if (index < 256) {
      Op('h');
      frame_ += static_cast<char>(index);
    } else {
      Op('j');
      Little<uint32_t>(frame_, static_cast<uint32_t>(index));
    }
  }

  // ---- objects ----
  // What the pickler does at the start of every object.
  void Begin() {
    if (frame_.size() >= kFrameTarget) CommitFrame(false);
  }

  // fresh: o was made for this record (a copied value, a list built here),
  // so nothing written before or after can be the same object; it takes its
  // memo index without being looked up or kept.
  void Save(PyObject* o, bool fresh = false) {
    Begin();
    if (o == Py_None) return Op('N');
    if (o == Py_True) return Op('\x88');
    if (o == Py_False) return Op('\x89');
    PyTypeObject* type = Py_TYPE(o);
    if (type == &PyFloat_Type) return SaveFloat(PyFloat_AS_DOUBLE(o));
    if (type == &PyLong_Type) return SaveInt(o);
    if (!fresh)
      if (const int64_t index = memo_.Find(o); index >= 0) return Get(index);
    if (type == &PyUnicode_Type) return SaveStr(o);
    if (type == &PyBytes_Type) return SaveBytes(o);
    if (type == &PyList_Type) return SaveList(o, fresh);
    if (type == &PyByteArray_Type) return SaveByteArray(o);
    for (size_t k = 0; k < kClasses.size(); ++k)
      if (reinterpret_cast<PyObject*>(type) == classes_[k].ptr()) return SaveRecord(k, o, fresh);
    for (py::handle cls : St().models)
      if (reinterpret_cast<PyObject*>(type) == cls.ptr()) return SaveRecord(modelKind_, o, false);
    throw UsePickler();
  }

  void SaveFloat(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Op('G');
    for (int i = 7; i >= 0; --i) frame_ += static_cast<char>((bits >> (8 * i)) & 0xff);
  }

  void SaveInt(PyObject* o) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow || (v == -1 && PyErr_Occurred()) || v < INT32_MIN || v > INT32_MAX) {
      PyErr_Clear();
      throw UsePickler();
    }
    if (v >= 0 && v <= 0xff) {
      Op('K');
      frame_ += static_cast<char>(v);
    } else if (v >= 0 && v <= 0xffff) {
      Op('M');
      Little<uint16_t>(frame_, static_cast<uint16_t>(v));
    } else {
      Op('J');
      Little<uint32_t>(frame_, static_cast<uint32_t>(static_cast<int32_t>(v)));
    }
  }

  // Text and bytes: a short form up to 255 bytes, a 4-byte length below 4
  // GiB (written outside frames from 64 KiB on), an 8-byte length beyond.
  void SaveCounted(char shortOp, char longOp, char hugeOp, const char* data, size_t n) {
    std::string header;
    if (n <= 0xff) {
      Op(shortOp);
      frame_ += static_cast<char>(n);
      Bytes(data, n);
      return;
    }
    if (n > 0xffffffffu) {
      header += hugeOp;
      Little<uint64_t>(header, n);
      return LargeData(header, data, n);
    }
    header += longOp;
    Little<uint32_t>(header, static_cast<uint32_t>(n));
    if (n >= kFrameTarget) return LargeData(header, data, n);
    frame_ += header;
    Bytes(data, n);
  }

  void SaveStr(PyObject* o) {
    Py_ssize_t n = 0;
    const char* text = PyUnicode_AsUTF8AndSize(o, &n);
    if (text) {
      SaveCounted('\x8c', 'X', '\x8d', text, static_cast<size_t>(n));
    } else {
      PyErr_Clear();  // lone surrogates: written as the pickler writes them
      py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(o, "utf-8", "surrogatepass"));
      if (!encoded) throw py::error_already_set();
      SaveCounted('\x8c', 'X', '\x8d', PyBytes_AS_STRING(encoded.ptr()),
                  static_cast<size_t>(PyBytes_GET_SIZE(encoded.ptr())));
    }
    Memoize(o);
  }

  void SaveBytes(PyObject* o) {
    SaveCounted('C', 'B', '\x8e', PyBytes_AS_STRING(o), static_cast<size_t>(PyBytes_GET_SIZE(o)));
    Memoize(o);
  }

  // A list: its items appended one alone, or in marked batches of 1000.
  void SaveList(PyObject* o, bool fresh) {
    Op(']');
    if (fresh)
      MemoizeFresh();
    else
      Memoize(o);
    SaveItems(o);
  }
  void SaveItems(PyObject* list) {
    const size_t n = static_cast<size_t>(PyList_GET_SIZE(list));
    if (n == 0) return;
    if (n == 1) {
      Save(PyList_GET_ITEM(list, 0));
      return Op('a');
    }
    for (size_t at = 0; at < n;) {
      Op('(');
      for (size_t end = std::min(n, at + kBatch); at < end; ++at) Save(PyList_GET_ITEM(list, at));
      Op('e');
    }
  }

  // A bytearray is reduced to bytearray(bytes).
  void SaveByteArray(PyObject* o) {
    SaveGlobal(-1);
    Begin();
    const Py_ssize_t n = PyByteArray_GET_SIZE(o);
    if (n == 0) {
      Op(')');
    } else {
      py::object data = py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(PyByteArray_AS_STRING(o), n));
      if (!data) throw py::error_already_set();
      Save(data.ptr());
      Op('\x85');
      MemoizeFresh();
    }
    Op('R');
    Memoize(o);
  }

  // A global: the reader of a record kind, or (-1) bytearray. Its module name
  // and name are memoized strings, then the global itself.
  void SaveGlobal(int kind) {
    Begin();
    int64_t& known = kind < 0 ? bytearrayGlobal_ : globals_[static_cast<size_t>(kind)];
    if (known >= 0) return Get(known);
    int64_t& module = kind < 0 ? builtinsName_ : moduleName_;
    Begin();
    if (module >= 0) {
      Get(module);
    } else {
      const std::string_view text = kind < 0 ? "builtins" : "model_archive";
      SaveCounted('\x8c', 'X', '\x8d', text.data(), text.size());
      module = memo_.Skip();
      Op('\x94');
    }
    Begin();
    const std::string_view name = kind < 0 ? "bytearray" : Readers()[static_cast<size_t>(kind)].name;
    SaveCounted('\x8c', 'X', '\x8d', name.data(), name.size());
    MemoizeFresh();
    Op('\x93');
    known = memo_.Skip();
    Op('\x94');
  }

  // ---- records ----
  static PyObject* Get1(const py::object& fn, PyObject* o) {
    PyObject* r = PyObject_CallFunctionObjArgs(fn.ptr(), o, nullptr);
    if (!r) throw py::error_already_set();
    return r;
  }

  // The fields of a record, owned, each marked when made for the record.
  struct Fields {
    std::array<PyObject*, 8> items{};
    std::array<bool, 8> fresh{};
    size_t n = 0;
    Fields() = default;
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;
    ~Fields() {
      for (size_t i = 0; i < n; ++i) Py_XDECREF(items[i]);
    }
    void Add(PyObject* o) { items[n++] = o; }
    void AddFresh(PyObject* o) {
      fresh[n] = true;
      items[n++] = o;
    }
  };

  void ReadFields(size_t kind, PyObject* o, Fields& f) {
    switch (kind) {
      case 0:  // CVector3D
        f.Add(Get1(x_, o)), f.Add(Get1(y_, o)), f.Add(Get1(z_, o));
        return;
      case 1:  // CPlane
        f.Add(Get1(px_, o)), f.Add(Get1(py_, o)), f.Add(Get1(pz_, o)), f.Add(Get1(pw_, o));
        return;
      case 4:  // CVertex: its position, as a copy (the same values the live view holds)
        f.AddFresh(Get1(pos_, o));
        return;
      case 5: {  // CEdge
        f.Add(Get1(edgeHide_, o));
        PyObject* v1 = Get1(start_, o);
        f.Add(v1);
        PyObject* v2 = Get1(end_, o);
        f.Add(v2);
        PyObject* vertex = classes_[4].ptr();
        Assert(v1 != Py_None && v2 != Py_None, "the edge lacks a vertex");
        Assert(reinterpret_cast<PyObject*>(Py_TYPE(v1)) == vertex, "the start is not a CVertex");
        Assert(reinterpret_cast<PyObject*>(Py_TYPE(v2)) == vertex, "the end is not a CVertex");
        Assert(v1 != v2, "the edge starts and ends at one vertex");
        f.Add(Get1(soft_, o)), f.Add(Get1(smooth_, o));
        return;
      }
      case 6:  // CEdgeUse
        f.Add(Get1(useEdge_, o)), f.Add(Get1(reversed_, o));
        return;
      case 7: {  // CLoop: the uses from the head along Next, as EnumEdgeUse walks them
        f.Add(Get1(outer_, o)), f.Add(Get1(convex_, o));
        f.AddFresh(LoopUses(o).release().ptr());
        return;
      }
      case 8: {  // CFace: its loops by index, as EnumLoops reads them
        f.Add(Get1(faceHide_, o)), f.AddFresh(Get1(plane_, o));
        py::object count = py::reinterpret_steal<py::object>(Get1(numLoops_, o));
        const long n = PyLong_AsLong(count.ptr());
        if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
        py::list loops;
        for (long i = 0; i < n; ++i) {
          py::object index = py::int_(i);
          PyObject* loop = PyObject_CallFunctionObjArgs(loop_.ptr(), o, index.ptr(), nullptr);
          if (!loop) throw py::error_already_set();
          loops.append(py::reinterpret_steal<py::object>(loop));
        }
        f.AddFresh(loops.release().ptr());
        f.Add(Get1(material_, o)), f.Add(Get1(texcoord_, o));
        return;
      }
      default: {  // the rest, each seen a few times per model: the reducer's own fields
        py::tuple record = Reduce(kClasses[kind], o);
        py::tuple args = record[1];
        for (py::handle a : args) f.Add(py::reinterpret_borrow<py::object>(a).release().ptr());
      }
    }
  }

  // A loop's uses from its head along Next, stopping where EnumEdgeUse
  // stops: back at the head, or at a use without a next one. A walk that
  // grows long (the enumerator also stops after a bound of the kernel's) or
  // raises (a loop a script left damaged) takes the enumerator's list.
  py::list LoopUses(PyObject* loop) {
    static constexpr size_t kLongWalk = 4096;
    try {
      py::list uses;
      py::object head = py::reinterpret_steal<py::object>(Get1(head_, loop));
      py::object use = head;
      while (!use.is_none()) {
        uses.append(use);
        if (uses.size() >= kLongWalk) return py::list(Enum(loop, "EnumEdgeUse"));
        py::object next = py::reinterpret_steal<py::object>(Get1(next_, use.ptr()));
        if (next.is(head)) break;
        use = std::move(next);
      }
      return uses;
    } catch (py::error_already_set&) {
      return py::list(Enum(loop, "EnumEdgeUse"));
    }
  }
  static py::object Enum(PyObject* o, const char* method) {
    return Call(py::handle(o), method);
  }

  void SaveRecord(size_t kind, PyObject* o, bool fresh) {
    if (++depth_ > kMaxDepth) throw UsePickler();
    Fields f;
    ReadFields(kind, o, f);
    SaveGlobal(static_cast<int>(readerOf_[kind]));
    Begin();  // the argument tuple
    if (f.n <= 3) {
      for (size_t i = 0; i < f.n; ++i) Save(f.items[i], f.fresh[i]);
      Op(static_cast<char>('\x85' + (f.n - 1)));
    } else {
      Op('(');
      for (size_t i = 0; i < f.n; ++i) Save(f.items[i], f.fresh[i]);
      Op('t');
    }
    MemoizeFresh();
    Op('R');
    if (fresh) {
      MemoizeFresh();
    } else if (const int64_t index = memo_.Find(o); index >= 0) {
      Op('0');  // written while its fields were: the memo's copy replaces this one
      Get(index);
    } else {
      Memoize(o);
    }
    --depth_;
    if (progress_ && CountsForProgress(kind)) progress_->Advance();
  }

  // The reader that reads a kind back: the one of the same name.
  static size_t ReaderOf(size_t kind) {
    const std::string name = std::string("load_") + kClasses[kind];
    for (size_t k = 0; k < Readers().size(); ++k)
      if (name == Readers()[k].name) return k;
    throw std::logic_error("no reader");
  }

  py::object write_;
  Progress* progress_;
  std::string out_, frame_;
  Memo memo_;
  int depth_ = 0;
  std::array<py::object, 17> classes_;
  std::array<size_t, 17> readerOf_{};
  size_t modelKind_ = 0;
  std::array<int64_t, 18> globals_;
  int64_t bytearrayGlobal_ = -1, moduleName_ = -1, builtinsName_ = -1;
  py::object x_, y_, z_, px_, py_, pz_, pw_, pos_, edgeHide_, start_, end_, soft_, smooth_, useEdge_, reversed_,
      next_, outer_, convex_, head_, faceHide_, plane_, numLoops_, loop_, material_, texcoord_;
};

// How many entities the model's components list: the total a save's
// progress counts towards.
uint64_t ProgressTotal(py::handle model) {
  uint64_t total = Call(Call(model, "GetTopComponent"), "getNumEntities").cast<uint64_t>();
  py::object get = Attr(model, "getDefinition");
  for (py::ssize_t i = 0, n = Call(model, "getNumDefinition").cast<py::ssize_t>(); i < n; ++i)
    total += Call(get(i), "getNumEntities").cast<uint64_t>();
  return total;
}

// Writes the model's stream through write (a file's or a buffer's): the
// writer above, or pickle.dump where the model needs it (the file is then
// emptied and written again).
void WriteModel(py::handle model, py::handle file, Progress* progress) {
  GcPause pause;
  if (progress && *progress) progress->Start(ProgressTotal(model));
  try {
    StreamWriter writer(file.attr("write"), progress);
    writer.Dump(model);
  } catch (UsePickler&) {
    file.attr("seek")(0);
    file.attr("truncate")();
    if (progress && *progress) progress->Rewind();
    ProgressScope scope(progress);
    St().pickle.attr("dump")(model, file);
  }
  if (progress && *progress) progress->Finish();
}

// ---- writing -----------------------------------------------------------------

// Writes the stream to a new file beside the target and puts it in the
// target's place only once the whole dump succeeded: a failed save leaves the
// previous file as it was and no temporary file behind.
void SaveAtomically(py::handle model, py::handle filename, Progress* progress) {
  py::object os = St().os, path = os.attr("path");
  py::object target = path.attr("realpath")(os.attr("fspath")(filename));
  py::object folder = path.attr("dirname")(target);
  py::object base = path.attr("basename")(target);
  const int flags = py::int_(os.attr("O_WRONLY")).cast<int>() | py::int_(os.attr("O_CREAT")).cast<int>() |
                    py::int_(os.attr("O_EXCL")).cast<int>() | py::int_(os.attr("O_CLOEXEC")).cast<int>();
  py::object fd, temp;
  for (int attempt = 0; !fd && attempt < 100; ++attempt) {
    temp = path.attr("join")(folder, py::str(".{}.{}.{}.tmp").format(base, os.attr("getpid")(), attempt));
    try {
      fd = os.attr("open")(temp, flags, 0666);
    } catch (py::error_already_set& e) {
      if (e.matches(PyExc_FileExistsError)) continue;
      if (!py::bool_(path.attr("isdir")(folder))) {
        // No such folder: the error of opening the target itself.
        Open(filename, "wb").attr("close")();
      }
      // The folder takes no new file (the target may still be writable):
      // dump into memory first, then write the target in one go.
      py::object buffer = py::module_::import("io").attr("BytesIO")();
      WriteModel(model, buffer, progress);
      FileCloser file(Open(filename, "wb"));
      file.file().attr("write")(buffer.attr("getvalue")());
      file.Close();
      return;
    }
  }
  if (!fd) throw py::value_error("no temporary file could be made beside the target");
  bool placed = false;
  try {
    // Keep the permissions of the file being replaced.
    if (py::bool_(path.attr("exists")(target)))
      os.attr("chmod")(temp, py::module_::import("stat").attr("S_IMODE")(os.attr("stat")(target).attr("st_mode")));
    FileCloser file(py::module_::import("builtins").attr("open")(fd, "wb"));
    WriteModel(model, file.file(), progress);
    file.file().attr("flush")();
    os.attr("fsync")(fd);
    file.Close();
    os.attr("replace")(temp, target);
    placed = true;
  } catch (...) {
    if (!placed) {
      PyObject *type, *value, *trace;
      PyErr_Fetch(&type, &value, &trace);
      try {
        os.attr("unlink")(temp);
      } catch (py::error_already_set&) {
      }
      PyErr_Restore(type, value, trace);
    }
    throw;
  }
}

// ---- module functions ----------------------------------------------------------

PyObject* SaveModel(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    auto [model, filename, callback] =
        Parse<3>(args, kw, "save_kelvo_model", {"model", "filename", "progress"}, 2);
    Progress progress(callback);
    RegVersion1();
    // Refused before the file is touched: only a model can be read back.
    if (!py::isinstance(model, St().models))
      throw py::type_error(std::string("save_kelvo_model needs a CModel, not ") + Py_TYPE(model.ptr())->tp_name);
    SaveAtomically(model, filename, &progress);
    return py::bool_(true);
  });
}

PyObject* LoadModel(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    auto [model, filename, callback] =
        Parse<3>(args, kw, "load_kelvo_model", {"model", "filename", "progress"}, 2);
    Progress progress(callback);
    RegVersion1();
    if (!Exists(filename)) return py::none();
    py::object data = ReadRoot(filename, &progress);
    if (Py_TYPE(data.ptr()) == reinterpret_cast<PyTypeObject*>(Core("CModelData").ptr()))
      model.attr("LoadData")(data);
    else
      LoadMapping(model, data);
    return py::reinterpret_borrow<py::object>(model);
  });
}

// Loading as a component for a model that has no load_as_component of its
// own: a definition named after the file holds the file's top-level
// entities; the file's materials and definitions join the model, and the
// model lists the new definition, which it returns.
py::object LoadAsDefinition(py::handle model, py::handle data) {
  py::object root = data[py::str("data")];
  py::object path = St().os.attr("fspath")(data[py::str("file_path")]);
  py::object name = St().os.attr("path").attr("splitext")(St().os.attr("path").attr("basename")(path))[py::int_(0)];
  if (Py_TYPE(root.ptr()) != reinterpret_cast<PyTypeObject*>(Core("CModelData").ptr()))
    root = Core("CModel").attr("Load")(py::list(root[py::str("materials_ls")]), py::list(root[py::str("compdef_ls")]),
                                        py::list(root[py::str("entity_ls")]), py::dict(), py::str(""));
  py::object definition = model.attr("LoadDataAsComponent")(root, name);
  definition.attr("file_path") = path;
  model.attr("addDefinition")(definition);
  return definition;
}

PyObject* LoadAsComponent(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    auto [model, filename] = Parse<2>(args, kw, "load_kelvo_model_as_component", {"model", "filename"});
    RegVersion1();
    if (!Exists(filename)) return py::none();
    py::object data;
    {
      FileCloser file(Open(filename, "rb"));
      if (py::hasattr(St().core, "LoadFromFile")) {
        data = St().core.attr("LoadFromFile")(file.file());
      } else {
        py::dict read;
        read["data"] = ReadStream(file.file());
        data = read;
      }
      file.Close();
    }
    data[py::str("file_path")] = filename;
    // A host's model may make the component itself.
    if (py::hasattr(model, "load_as_component")) return model.attr("load_as_component")(data);
    return LoadAsDefinition(model, data);
  });
}

PyObject* RegVersion1Fn(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    Parse<0>(args, kw, "reg_version1", {});
    RegVersion1();
    return py::none();
  });
}

PyObject* LoadDataFn(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    auto [model, data] = Parse<2>(args, kw, "CKelvoModel_load_data", {"model", "data"});
    LoadMapping(model, data);
    return py::none();
  });
}

PyObject* TestFn(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    Parse<0>(args, kw, "test", {});
    py::object bytes = St().pickle.attr("dumps")(Core("CVector3D")());
    py::print(bytes);
    return py::none();
  });
}

PyObject* ReadModelFile(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    auto [file] = Parse<1>(args, kw, "read_model_file", {"file"});
    return ReadStream(file);
  });
}

PyObject* SaveComponent(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    auto [comp] = Parse<1>(args, kw, "save_CComponent", {"comp"});
    return EntityList(comp);
  });
}

PyObject* LoadComponent(PyObject*, PyObject* args, PyObject* kw) {
  return Guarded([&]() -> py::object {
    Parse<2>(args, kw, "load_CComponent", {"entity_list", "comp"});
    return py::none();
  });
}

#define BREPCORE_FN(name, fn, doc) \
  { name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), METH_VARARGS | METH_KEYWORDS, doc }

// A docstring that starts with the function's signature, which Python reads
// as its __text_signature__ (inspect.signature and help show the parameters).
// The texts live for the rest of the process, like the method table.
const char* Documented(const std::string& name, const std::vector<const char*>& params, const std::string& text) {
  static auto* texts = new std::deque<std::string>();
  std::string doc = name + "(";
  for (size_t i = 0; i < params.size(); ++i) doc += std::string(i ? ", " : "") + params[i];
  texts->push_back(doc + ")\n--\n\n" + text);
  return texts->back().c_str();
}

template <size_t... I>
std::vector<PyMethodDef> ReaderAndReducerDefs(std::index_sequence<I...>) {
  std::vector<PyMethodDef> defs;
  (defs.push_back(BREPCORE_FN(Readers()[I].name, Reader<I>,
                              Documented(Readers()[I].name, Readers()[I].params,
                                         std::string("Reads a ") + Readers()[I].cls +
                                             " record of a model file: the host's " + Readers()[I].cls +
                                             ".Load of these values."))),
   ...);
  return defs;
}

template <size_t... I>
void AddReducerDefs(std::vector<PyMethodDef>& defs, std::index_sequence<I...>) {
  static const std::array<std::string, sizeof...(I)> names = {(std::string("save_") + kClasses[I])...};
  (defs.push_back(BREPCORE_FN(names[I].c_str(), Reducer<I>,
                              Documented(names[I], {ReducerParam(I)},
                                         std::string("The record a model file keeps for a ") + kClasses[I] +
                                             ": its reader and the values to call it with."))),
   ...);
}

std::vector<PyMethodDef>& MethodDefs() {
  static auto* defs = [] {
    auto* d = new std::vector<PyMethodDef>(ReaderAndReducerDefs(std::make_index_sequence<18>()));
    AddReducerDefs(*d, std::make_index_sequence<17>());
    d->push_back(BREPCORE_FN("save_kelvo_model", SaveModel,
                             Documented("save_kelvo_model", {"model", "filename", "progress=None"},
                                        "Saves model into the file filename, which is replaced only once the "
                                        "whole model is written; progress(done, total), when given, is called "
                                        "as the work goes on. Returns True.")));
    d->push_back(BREPCORE_FN("load_kelvo_model", LoadModel,
                             Documented("load_kelvo_model", {"model", "filename", "progress=None"},
                                        "Loads the file filename into model and returns model; None when there "
                                        "is no such file. progress(done, total), when given, is called as the "
                                        "work goes on.")));
    d->push_back(BREPCORE_FN("load_kelvo_model_as_component", LoadAsComponent,
                             Documented("load_kelvo_model_as_component", {"model", "filename"},
                                        "Loads the file filename into model as a component definition named "
                                        "after the file, and returns it; None when there is no such file.")));
    d->push_back(BREPCORE_FN("reg_version1", RegVersion1Fn,
                             Documented("reg_version1", {},
                                        "Registers the writers of model files with copyreg (once per process).")));
    d->push_back(BREPCORE_FN("CKelvoModel_load_data", LoadDataFn,
                             Documented("CKelvoModel_load_data", {"model", "data"},
                                        "Loads data, a model file's root read as a mapping, into model; every "
                                        "value is checked before the model changes.")));
    d->push_back(BREPCORE_FN("test", TestFn,
                             Documented("test", {}, "Prints the bytes a zero CVector3D is saved as.")));
    d->push_back(BREPCORE_FN("read_model_file", ReadModelFile,
                             Documented("read_model_file", {"file"},
                                        "The root of the model file read from file, an open binary file, "
                                        "admitting no global but the readers of model files.")));
    d->push_back(BREPCORE_FN("save_CComponent", SaveComponent,
                             Documented("save_CComponent", {"comp"},
                                        "The list of entities a model file keeps for the component comp.")));
    d->push_back(BREPCORE_FN("load_CComponent", LoadComponent,
                             Documented("load_CComponent", {"entity_list", "comp"},
                                        "Does nothing: a component's entities are loaded with its definition.")));
    d->push_back({nullptr, nullptr, 0, nullptr});
    return d;
  }();
  return *defs;
}

PyMethodDef g_findClass = {"find_class", FindClass, METH_VARARGS,
                           "find_class(module, name)\n--\n\n"
                           "Admits only the readers of model files; refuses every other global."};

PyModuleDef g_module = {PyModuleDef_HEAD_INIT, "model_archive",
                        "Saves models into files and loads them back.", -1, nullptr, nullptr, nullptr,
                        nullptr, nullptr};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_model_archive() {
  if (!CheckInterpreterVersion(kBuiltFor)) return nullptr;
  g_module.m_methods = MethodDefs().data();
  PyObject* module = PyModule_Create(&g_module);
  if (!module) return nullptr;
  try {
    State& st = St();
    st.module = module;
    st.core = ImportKernelClasses();
    st.models = ModelClasses(st.core);
    st.pickle = py::module_::import("pickle");
    st.copyreg = py::module_::import("copyreg");
    auto m = py::reinterpret_borrow<py::module_>(module);
    m.attr("inited") = false;
    st.os = py::module_::import("os");
    py::module_::import("os.path");
    // The restricted unpickler: the interpreter's fast unpickler with a global
    // lookup that admits only what model files contain. The lookup is a plain
    // function in the class, so the unpickler calls it with (module, name).
    py::object findClass =
        py::reinterpret_steal<py::object>(PyCFunction_NewEx(&g_findClass, module, py::str("model_archive").ptr()));
    if (!findClass) throw py::error_already_set();
    py::dict ns;
    ns["find_class"] = findClass;
    ns["__module__"] = "model_archive";
    ns["__doc__"] = "Unpickler(file): reads a model file, refusing every global that is not one of its readers.";
    st.unpickler = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(
        "Unpickler", py::make_tuple(st.pickle.attr("Unpickler")), ns);
  } catch (py::error_already_set& e) {
    e.restore();
    Py_DECREF(module);
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
