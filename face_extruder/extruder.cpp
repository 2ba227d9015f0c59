// face_extruder: push/pull of a planar face.
//
// One FaceExtruder serves one drag: `begin` decides whether the grabbed face
// simply moves (its neighbours stretch with it) or whether a copy of it is
// pulled out with new side faces joining the copy to the face's old boundary;
// `push` moves the vertices and refits the planes of the faces that change;
// `finish` merges the result into the component. The kernel is reached only
// through the host's module "core" and the methods of the entities given, and
// every attribute lives in the object's own dictionary, where the host reads
// it (and a subclass may override any method: calls go through the object).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "binding/module_frame.h"

namespace py = pybind11;

namespace {

py::object& CoreModule() {
  static auto* core = new py::object();
  return *core;
}
py::object Core(const char* name) { return CoreModule().attr(name); }
// The classes accepted as the model of a drag.
py::tuple& ModelTypes() {
  static auto* models = new py::tuple();
  return *models;
}

// Python's assert: checked unless the interpreter runs optimised.
void Assert(bool ok, const char* what) {
  if (!ok && !Py_OptimizeFlag) {
    PyErr_SetString(PyExc_AssertionError, what);
    throw py::error_already_set();
  }
}

py::object Call(py::handle o, const char* method) { return o.attr(method)(); }
bool Truth(py::handle o) { return PyObject_IsTrue(o.ptr()) == 1; }
py::list List(py::handle iterable) { return py::list(py::reinterpret_borrow<py::object>(iterable)); }

// Old entity -> new entity, keyed by wrapper identity (the binding gives one
// wrapper per entity while it lives; the map keeps the keys alive), in the
// order of insertion.
class EntityMap {
 public:
  py::object Find(py::handle key) const {
    auto it = index_.find(key.ptr());
    return it == index_.end() ? py::object() : values_[it->second];
  }
  void Add(py::handle key, py::object value) {
    index_.emplace(key.ptr(), values_.size());
    keys_.push_back(py::reinterpret_borrow<py::object>(key));
    values_.push_back(std::move(value));
  }
  const std::vector<py::object>& values() const { return values_; }

 private:
  std::unordered_map<PyObject*, size_t> index_;
  std::vector<py::object> keys_;
  std::vector<py::object> values_;
};

bool Perpendicular(py::handle planeA, py::handle planeB) {
  return Truth(Call(planeA, "GetNormal").attr("IsPerpendicular")(Call(planeB, "GetNormal")));
}

// Refuses a drag that could not run to its end: the face must be a live face
// of the model's active component, and changes must have an operation to go
// into when they are recorded.
void RequireDraggable(py::handle face, py::handle model) {
  const auto got = [](py::handle o) { return std::string(", got ") + Py_TYPE(o.ptr())->tp_name; };
  if (!py::isinstance(face, Core("CFace"))) throw py::type_error("begin needs a CFace to push or pull" + got(face));
  if (!py::isinstance(model, ModelTypes()))
    throw py::type_error("begin needs the CModel of the face as its model" + got(model));
  if (Truth(Call(face, "HasDeleted"))) throw py::value_error("the face has been deleted");
  py::object comp = Call(model, "GetActiveComponent");
  if (!Call(face, "GetParentComponent").is(comp))
    throw py::value_error("the face is not in the model's active component");
  if (py::int_(Call(face, "GetNumLoops")).cast<long>() < 1) throw py::value_error("the face has no loop");
  // The merge refuses to run while changes are recorded outside any
  // operation; asking it with nothing to merge finds out before anything changes.
  comp.attr("CheckModel")(py::list(), py::none());
}

// ---- the methods -------------------------------------------------------------

py::tuple CheckIfNeedCreateStrip(py::object, py::object face) {
  long total = 0, connect = 0, multi = 0;
  bool deleteOldFace = false;
  py::object facePlane = Call(face, "GetPlane");
  for (py::handle use : Call(face, "EnumEdgeUse")) {
    const long count = py::int_(Call(Call(use, "GetEdge"), "GetPartnerCount")).cast<long>();
    if (count == 1) {
      ++connect;
      if (!Perpendicular(Call(Call(use, "GetPartnerFace"), "GetPlane"), facePlane)) deleteOldFace = true;
    } else if (count > 1) {
      ++multi;
    }
    ++total;
  }
  (void)multi;
  if (connect < total * 0.5) return py::make_tuple(true, false);
  return deleteOldFace ? py::make_tuple(true, true) : py::make_tuple(false, false);
}

py::object ComputePlaneByFace(py::object, py::object facePlane, py::object v1, py::object v2) {
  py::object p1 = v1.attr("p");
  py::object n = Call(facePlane, "GetNormal").attr("Cross")(py::object(v2.attr("p")) - p1).attr("Normalized")();
  const double d = -py::float_(p1.attr("Dot")(n)).cast<double>();
  return Core("CPlane")(n.attr("x"), n.attr("y"), n.attr("z"), d);
}

// A side edge from a vertex of the copy to the vertex of the grabbed face it
// was copied from: soft and smooth at a curve vertex, so the side of a
// pulled-out curve stays smooth. The copy's edges carry no curve, so its
// vertices never count as curve vertices themselves; the copy's vertex is
// taken as what its original is.
py::object NewSideEdge(py::handle factory, py::handle copied, py::handle original) {
  py::object edge = factory.attr("NewEdge")(copied, original, false);
  if (Truth(Call(original, "IsCurveVertex"))) {
    edge.attr("SetSoft")(true);
    edge.attr("SetSmooth")(true);
  }
  return edge;
}

py::list CreateStrip(py::object self, py::object pushFace, py::object loop, py::object newLoop) {
  py::object factory = self.attr("factory"), comp = self.attr("comp");
  py::list combine = self.attr("combine_face_ls");
  py::list uses = List(Call(loop, "EnumEdgeUse")), newUses = List(Call(newLoop, "EnumEdgeUse"));
  const size_t n = uses.size();
  py::list faces;
  std::vector<py::object> added;
  py::object lastCreated = py::none(), firstEdge = py::none();
  const auto addOnce = [&](const py::object& edge) {
    for (const py::object& e : added)
      if (e.is(edge)) return;
    added.push_back(edge);
    comp.attr("AddEntity")(edge);
  };
  for (size_t i = 0; i < n; ++i) {
    py::object v1 = Call(newUses[i], "GetStartVertex"), v2 = Call(uses[i], "GetStartVertex");
    py::object edge1;
    if (lastCreated.is_none()) {
      edge1 = NewSideEdge(factory, v1, v2);
      firstEdge = edge1;
    } else {
      edge1 = lastCreated;
    }
    py::object v3 = Call(newUses[i], "GetEndVertex"), v4 = Call(uses[i], "GetEndVertex");
    py::object edge2 = i == n - 1 ? firstEdge : NewSideEdge(factory, v3, v4);
    addOnce(edge1);
    addOnce(edge2);

    const long count = py::int_(Call(uses[i], "PartnersCount")).cast<long>();
    py::object partner = Call(uses[i], "Partner");
    py::object neighbour = Call(partner, "GetParentFace");
    const bool canCombine =
        count <= 2 && Perpendicular(Call(neighbour, "GetPlane"), Call(pushFace, "GetPlane"));

    py::object side = Call(factory, "NewFace");
    side.attr("SetPlane")(self.attr("compute_plane_by_face")(Call(pushFace, "GetPlane"), v2, v4));
    py::object sideLoop = Call(factory, "NewLoop");
    const bool reversed = Truth(Call(newUses[i], "IsEdgeReversed"));
    py::object newUse = factory.attr("NewEdgeUse");
    sideLoop.attr("AddEdgeUseToTail")(newUse(Call(newUses[i], "GetEdge"), !reversed));
    sideLoop.attr("AddEdgeUseToTail")(newUse(edge1, false));
    sideLoop.attr("AddEdgeUseToTail")(newUse(Call(uses[i], "GetEdge"), reversed));
    sideLoop.attr("AddEdgeUseToTail")(newUse(edge2, true));
    side.attr("AddLoop")(sideLoop);
    Call(side, "MarkDirty");
    comp.attr("AddEntity")(side);
    faces.append(side);
    lastCreated = edge2;
    if (canCombine) combine.append(py::make_tuple(side, Call(partner, "GetEdge"), neighbour));
  }
  return faces;
}

py::tuple CreateFace(py::object self, py::object face) {
  py::object factory = self.attr("factory"), comp = self.attr("comp");
  EntityMap vertices, edges;
  py::list sides;
  py::object copy = Call(factory, "NewFace");
  copy.attr("SetPlane")(Call(face, "GetPlane"));
  const auto newVertex = [&](py::handle old) {
    py::object v = vertices.Find(old);
    if (!v) {
      v = factory.attr("NewVertex")(old.attr("p"));
      vertices.Add(old, v);
    }
    return v;
  };
  for (py::handle loop : List(Call(face, "EnumLoops"))) {
    py::object newLoop = Call(factory, "NewLoop");
    newLoop.attr("SetIsOuterLoop")(Call(loop, "IsOuterLoop"));
    newLoop.attr("SetIsConvex")(Call(loop, "IsConvex"));
    for (py::handle use : List(Call(loop, "EnumEdgeUse"))) {
      py::object edge = Call(use, "GetEdge");
      py::object start = newVertex(Call(edge, "GetStartVertex"));
      py::object end = newVertex(Call(edge, "GetEndVertex"));
      py::object newEdge = edges.Find(edge);
      if (!newEdge) {
        newEdge = factory.attr("NewEdge")(start, end, false);
        edges.Add(edge, newEdge);
      }
      newLoop.attr("AddEdgeUseToTail")(factory.attr("NewEdgeUse")(newEdge, Call(use, "IsEdgeReversed")));
    }
    copy.attr("AddLoop")(newLoop);
    for (py::handle side : self.attr("create_strip")(copy, loop, newLoop)) sides.append(side);
  }
  for (const py::object& e : edges.values()) comp.attr("AddEntity")(e);
  Call(copy, "MarkDirty");
  comp.attr("AddEntity")(copy);
  return py::make_tuple(copy, sides);
}

py::list StaticConnectedFace(py::object, py::object face) {
  py::list faces;
  for (py::handle use : Call(face, "EnumEdgeUse")) {
    py::object partner = Call(use, "GetPartnerFace");
    if (!partner.is_none()) faces.append(partner);
  }
  return faces;
}

void StaticFilterFaceAndEdge(py::object self) {
  py::object filter = self.attr("filter_set");
  py::object add = filter.attr("add");
  py::object pushFace = self.attr("push_face"), origFace = self.attr("orig_face");
  add(pushFace);
  if (!origFace.is_none()) add(origFace);
  for (py::handle f : self.attr("need_update")) add(f);
  for (py::handle e : Call(pushFace, "EnumEdges")) add(e);
}

void Begin(py::object self, py::object face, py::object model) {
  RequireDraggable(face, model);
  py::object comp = Call(model, "GetActiveComponent");
  self.attr("factory") = Core("CEntityFactory")(model);
  self.attr("model") = model;
  self.attr("comp") = comp;
  self.attr("filter_set") = py::set();
  self.attr("begin_plane") = Call(face, "GetPlane");

  py::tuple decision = self.attr("check_if_need_create_strip")(face);
  const bool needCreateStrip = Truth(decision[0]), deleteOldFace = Truth(decision[1]);
  self.attr("combine_face_ls") = py::list();
  if (needCreateStrip) {
    self.attr("orig_face") = face;
    py::tuple made = self.attr("create_face")(face);
    self.attr("push_face") = made[0];
    Call(self.attr("orig_face"), "Flip");
  } else {
    self.attr("orig_face") = py::none();
    self.attr("push_face") = face;
  }
  py::object pushFace = self.attr("push_face");

  py::list vertexList;
  {
    std::vector<PyObject*> seen;
    for (py::handle v : Call(pushFace, "EnumVertices")) {
      bool known = false;
      for (PyObject* s : seen) known = known || s == v.ptr();
      if (known) continue;
      seen.push_back(v.ptr());
      vertexList.append(v);
    }
  }
  self.attr("vertex_list") = vertexList;

  if (deleteOldFace) {
    py::object holder = Call(face, "GetParentComponent");
    Assert(!holder.is_none(), "the grabbed face belongs to no component");
    face.attr("Erase")(holder);
    self.attr("orig_face") = py::none();
    // Side faces coplanar with the neighbour they meet absorb it. Only when
    // the grabbed face is gone: while it stays, the shared edge has a third
    // use and no merge is defined, so the queued merges are dropped.
    for (py::handle entry : List(self.attr("combine_face_ls"))) {
      py::tuple t = py::reinterpret_borrow<py::tuple>(entry);
      py::object face1 = t[0], edge = t[1];
      Assert(py::int_(Call(edge, "GetPartnerCount")).cast<long>() == 1,
             "the edge between a side face and its neighbour has more than two uses");
      py::object face2;
      for (py::handle use : Call(edge, "EnumEdgeUse")) {
        py::object parent = Call(use, "GetParentFace");
        if (!parent.is(face1)) {
          face2 = parent;
          break;
        }
      }
      Assert(static_cast<bool>(face2), "no neighbour face across the edge");
      if (!face2) continue;
      face1.attr("CombineOtherFace")(face2, edge);
      face2.attr("Erase")(holder);
      edge.attr("Erase")(holder);
      Call(face1, "UpdatePlane");
    }
  }
  self.attr("combine_face_ls") = py::list();

  py::list needUpdate = self.attr("static_connected_face")(pushFace);
  needUpdate.append(pushFace);
  self.attr("need_update") = needUpdate;
  self.attr("static_filter_face_and_edge")();
}

// The attribute a drag's later steps need, or RuntimeError when begin has not run.
py::object Started(py::handle self, const char* name) {
  if (!py::hasattr(self, name)) throw std::runtime_error("FaceExtruder: begin must come first");
  return self.attr(name);
}

py::object GetFaceFirstPoint(py::object, py::object face) {
  return Call(Call(Call(Call(face, "GetOuterLoop"), "GetEdgeUseHead"), "GetStartVertex"), "Pos");
}

void FlipAllFace(py::object self) {
  py::object pushFace = self.attr("push_face");
  Call(self.attr("orig_face"), "Flip");
  Call(pushFace, "Flip");
  for (py::handle f : self.attr("need_update"))
    if (!f.is(pushFace)) Call(f, "Flip");
}

void Push(py::object self, py::object diff) {
  py::object vertexList = Started(self, "vertex_list");
  if (!py::isinstance(diff, Core("CVector3D"))) throw py::type_error("push needs a CVector3D");
  // Through the recorded path: undo puts the vertices back.
  for (py::handle v : vertexList) v.attr("SetPosition")(py::object(v.attr("p")) + diff);
  py::object origFace = self.attr("orig_face"), pushFace = self.attr("push_face");
  if (!origFace.is_none()) {
    py::object first = self.attr("get_face_first_point")(pushFace);
    if (py::float_(Call(origFace, "GetPlane").attr("ProjPoint")(first)).cast<double>() > 0.0) {
      py::print("flip");
      self.attr("flip_all_face")();
    }
  }
  Call(pushFace, "UpdatePlane");
  for (py::handle f : self.attr("need_update")) {
    Assert(py::int_(Call(f, "GetNumLoops")).cast<long>() >= 1, "a face to refit has no loop");
    const bool ok = Truth(Call(f, "UpdatePlane"));
    Assert(ok, "a face's plane could not be refitted");
    Call(f, "MarkDirty");
  }
}

void Finish(py::object self) {
  py::object pushFace = Started(self, "push_face");
  py::list entities;
  entities.append(pushFace);
  self.attr("comp").attr("CheckModel")(entities, pushFace);
}

void UpdateFacePlane(py::object, py::object face) {
  py::object first;
  for (py::handle v : Call(face, "EnumVertices")) {
    first = py::reinterpret_borrow<py::object>(v);
    break;
  }
  if (!first) throw py::value_error("the face has no vertex");
  face.attr("SetPlane")(Core("CPlane")(Call(Call(face, "GetPlane"), "GetNormal"), first.attr("p")));
}

}  // namespace

// The C++ side of the class holds nothing: a drag's state is the object's attributes.
struct FaceExtruder {};

// A parameter or result that is any Python object, shown in signatures as the
// kernel class the method works with. The methods reach every object through
// its attributes and check what they must themselves, so a load never fails
// here (a subclass may pass stand-ins of its own).
template <class Tag>
struct Kernel {
  py::object obj;
};

#define EXTRUDER_KERNEL_CLASS(Tag, Name) \
  struct Tag {                           \
    static constexpr auto name = py::detail::const_name(Name); \
  };
EXTRUDER_KERNEL_CLASS(FaceTag, "CFace")
EXTRUDER_KERNEL_CLASS(ModelTag, "CModel")
EXTRUDER_KERNEL_CLASS(VectorTag, "CVector3D")
EXTRUDER_KERNEL_CLASS(PlaneTag, "CPlane")
EXTRUDER_KERNEL_CLASS(VertexTag, "CVertex")
EXTRUDER_KERNEL_CLASS(LoopTag, "CLoop")
EXTRUDER_KERNEL_CLASS(SelfTag, "FaceExtruder")
#undef EXTRUDER_KERNEL_CLASS

namespace pybind11::detail {
template <class Tag>
struct type_caster<Kernel<Tag>> {
  PYBIND11_TYPE_CASTER(Kernel<Tag>, Tag::name);
  bool load(handle src, bool) {
    value.obj = reinterpret_borrow<object>(src);
    return true;
  }
  static handle cast(const Kernel<Tag>& src, return_value_policy, handle) { return src.obj.inc_ref(); }
};
}  // namespace pybind11::detail

namespace {

using Self = Kernel<SelfTag>;
using Face = Kernel<FaceTag>;
using Loop = Kernel<LoopTag>;
using Plane = Kernel<PlaneTag>;
using Vertex = Kernel<VertexTag>;

}  // namespace

PYBIND11_MODULE(face_extruder, m) {
  m.doc() = "Push/pull of planar faces.";
  CoreModule() = ImportKernelClasses();
  ModelTypes() = ModelClasses(CoreModule());
  py::class_<FaceExtruder>(m, "FaceExtruder", py::dynamic_attr(),
                           "One push/pull drag of a planar face: begin, any number of pushes, then finish.")
      .def(py::init<>(), "A drag that has not begun.")
      .def(
          "begin", [](Self self, Face face, Kernel<ModelTag> model) { Begin(self.obj, face.obj, model.obj); },
          py::arg("face"), py::arg("model"),
          "Starts dragging face, a face of model's active component: it either moves as it is or is copied and "
          "pulled out with new side faces.")
      .def(
          "push", [](Self self, Kernel<VectorTag> diff) { Push(self.obj, diff.obj); }, py::arg("diff"),
          "Moves the dragged face's vertices by diff and refits the planes of the faces that change.")
      .def(
          "finish", [](Self self) { Finish(self.obj); },
          "Merges the dragged face into its component, ending the drag.")
      .def(
          "check_if_need_create_strip",
          [](Self self, Face face) { return CheckIfNeedCreateStrip(self.obj, face.obj); }, py::arg("face"),
          "(create, delete_old): whether face must be copied and pulled out with side faces, and whether the "
          "original face then goes.")
      .def(
          "create_face", [](Self self, Face face) { return CreateFace(self.obj, face.obj); }, py::arg("face"),
          "(copy, side_faces): a copy of face with new vertices and edges, joined to face's boundary by side "
          "faces.")
      .def(
          "create_strip",
          [](Self self, Face pushFace, Loop loop, Loop newLoop) {
            return CreateStrip(self.obj, pushFace.obj, loop.obj, newLoop.obj);
          },
          py::arg("push_face"), py::arg("loop"), py::arg("new_loop"),
          "The side faces joining loop, of the grabbed face, to new_loop, its copy in push_face.")
      .def(
          "compute_plane_by_face",
          [](Self self, Plane facePlane, Vertex v1, Vertex v2) {
            return Plane{ComputePlaneByFace(self.obj, facePlane.obj, v1.obj, v2.obj)};
          },
          py::arg("face_plane"), py::arg("v1"), py::arg("v2"),
          "The plane through v1 and v2 that is perpendicular to face_plane: the plane of a side face.")
      .def(
          "static_connected_face", [](Self self, Face face) { return StaticConnectedFace(self.obj, face.obj); },
          py::arg("face"), "The faces across face's edges.")
      .def(
          "static_filter_face_and_edge", [](Self self) { StaticFilterFaceAndEdge(self.obj); },
          "Adds the dragged face, the original face, the faces to refit and the dragged face's edges to filter_set.")
      .def(
          "flip_all_face", [](Self self) { FlipAllFace(self.obj); },
          "Turns over the grabbed face, its copy and the faces around it, once the copy has passed the original.")
      .def(
          "get_face_first_point",
          [](Self self, Face face) { return Kernel<VectorTag>{GetFaceFirstPoint(self.obj, face.obj)}; },
          py::arg("face"), "The position of the first vertex of face's outer loop.")
      .def(
          "update_face_plane", [](Self self, Face face) { UpdateFacePlane(self.obj, face.obj); }, py::arg("face"),
          "Moves face's plane to pass through its first vertex, keeping its normal.");
}
