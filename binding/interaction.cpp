// CGeomFilterVolume; the host interfaces IView, IEntityFilter and IBaseTool;
// CPickHelper, PickedItem and CInputPointFinder.
//
// The kernel calls IView and IEntityFilter methods of Python subclasses by
// name. A missing method raises RuntimeError "Tried to call pure virtual
// function ..."; a result of the wrong kind raises TypeError; either, or an
// exception of the method itself, ends the pick or inference under way,
// which leaves its helper reset.
//
// Picked items and snap targets name entities without owning them: once the
// kernel destroys an entity, reading it from an item raises ReferenceError.
#include "binding/interaction.h"

#include <string>

namespace {

// Marked noreturn so callers can use it as the last step of a branch without returning a value.
[[noreturn]] void ThrowDestroyed(const char* what) {
  // PyErr_Format sets the pending Python error; throwing error_already_set then carries that
  // ReferenceError out through pybind11 unchanged to the script.
  PyErr_Format(PyExc_ReferenceError, "%s refers to an entity that the kernel has deleted", what);
  throw py::error_already_set();
}

// The Python subclass's method `name`, or the pure-virtual RuntimeError.
template <class Interface>
py::function OverrideOf(const Interface* self, const char* name, const char* qualified) {
  // get_override returns an empty function when the Python subclass does not define name itself,
  // so a missing method ends here rather than recursing into the base binding.
  py::function f = py::get_override(self, name);
  // pybind11_fail throws a C++ runtime_error, which reaches the script as RuntimeError with the
  // same text that pybind11 gives for pure virtual calls.
  if (!f) py::pybind11_fail(std::string("Tried to call pure virtual function \"") + qualified + "\"");
  return f;
}

// A method's result as the kind the kernel expects; TypeError for another kind.
template <class Result>
Result ResultAs(const py::object& result, const char* qualified) {
  // Any cast_error becomes a TypeError that names the interface method, the Python type actually
  // returned and the C++ type expected. For example, a float returned where an int is wanted fails
  // pybind11's int conversion.
  try {
    return result.cast<Result>();
  } catch (const py::cast_error&) {
    throw py::type_error(std::string(qualified) + " returned " +
                         std::string(py::str(py::type::of(result).attr("__name__"))) + ", not " +
                         py::type_id<Result>());
  }
}

// The path shared by every override except GetActivateComponent: acquire the GIL, find the Python
// method, call it with the kernel's arguments and convert its result.
template <class Result, class Interface, class... Args>
Result CallOverride(const Interface* self, const char* name, const char* qualified, Args&&... args) {
  // gil_scoped_acquire works whether or not this thread already holds the GIL, so a kernel call
  // can arrive from either state.
  py::gil_scoped_acquire gil;
  // The Python result stays alive until ResultAs returns, so a value such as a CVector3D is copied
  // out of it while it still exists.
  return ResultAs<Result>(OverrideOf(self, name, qualified)(std::forward<Args>(args)...), qualified);
}

// Trampoline for IView: class_<IView, PyView> builds this type for Python subclasses, so each
// kernel virtual call below is routed to the Python method of the same name.
class PyView : public IView {
 public:
  // The pixel coordinates are passed on as Python ints, and the method must return a
  // CStraightLine.
  CStraightLine ComputeCameraRay(int x, int y) override {
    return CallOverride<CStraightLine>(this, "ComputeCameraRay", "IView::ComputeCameraRay", x, y);
  }
  double ComputeHightAtRayDepth(double depth) override {
    return CallOverride<double>(this, "ComputeHightAtRayDepth", "IView::ComputeHightAtRayDepth", depth);
  }
  // Width and height must come back as Python ints; any other kind raises TypeError through
  // ResultAs.
  int GetViewWidth() override { return CallOverride<int>(this, "GetViewWidth", "IView::GetViewWidth"); }
  int GetViewHeight() override { return CallOverride<int>(this, "GetViewHeight", "IView::GetViewHeight"); }
  // Both camera directions are copied out of the returned CVector3D.
  CVector3D GetCameraForward() override {
    return CallOverride<CVector3D>(this, "GetCameraForward", "IView::GetCameraForward");
  }
  CVector3D GetCameraUp() override { return CallOverride<CVector3D>(this, "GetCameraUp", "IView::GetCameraUp"); }
  // Written out in full rather than through CallOverride because None is a valid answer here and
  // must be handled before the cast.
  CComponent* GetActivateComponent() override {
    py::gil_scoped_acquire gil;
    const char* qualified = "IView::GetActivateComponent";
    // OverrideOf is called with the base type here; the other overrides pass the trampoline's own
    // pointer.
    py::object result = OverrideOf(static_cast<const IView*>(this), "GetActivateComponent", qualified)();
    // None means no component is being edited, and the kernel receives null.
    if (result.is_none()) return nullptr;
    return ResultAs<CComponent*>(result, qualified);
  }
};

// Trampoline for IEntityFilter: every entity a pick considers goes through Test, so a script's
// exception here ends the pick.
class PyEntityFilter : public IEntityFilter {
 public:
  // pybind11 passes the pointer argument to Python by reference, so the filter sees the entity
  // without taking ownership of it.
  bool Test(CEntity* entity) override { return CallOverride<bool>(this, "Test", "IEntityFilter::Test", entity); }
};

// A tool's callbacks are plain methods that a subclass overrides; the kernel never calls them.
void RegisterTool(py::module_& m) {
  // Bound without a trampoline: a subclass's overrides run only when Python itself calls them. The
  // two check_model statics do nothing, but pybind11 still converts their arguments, so arguments
  // of the wrong type raise TypeError.
  py::class_<IBaseTool>(m, "IBaseTool",
                        "Base of interactive tools: the host subclasses it and overrides the callbacks; the kernel "
                        "never calls them.")
      .def(py::init<IView*>(), py::arg("view"), "A tool working in view.")
      .def("activate", &IBaseTool::activate, "Called when the tool becomes the current one.")
      .def("deactivate", &IBaseTool::deactivate, "Called when the tool stops being the current one.")
      .def("draw", &IBaseTool::draw, "Called to draw the tool's feedback.")
      .def("enterValue", &IBaseTool::enterValue, py::arg("value"), "Called with a value the user typed.")
      .def("on_left_button_down", &IBaseTool::on_left_button_down,
           py::arg("flags"), py::arg("x"), py::arg("y"), "Called when the left mouse button goes down at (x, y).")
      .def("on_left_button_up", &IBaseTool::on_left_button_up,
           py::arg("flags"), py::arg("x"), py::arg("y"), "Called when the left mouse button comes up at (x, y).")
      .def("on_mouse_move", &IBaseTool::on_mouse_move,
           py::arg("flags"), py::arg("x"), py::arg("y"), "Called when the mouse moves to (x, y).")
      .def("on_ctrl_press", &IBaseTool::on_ctrl_press, "Called when the Ctrl key is pressed.")
      .def_static("check_model", [](CComponent&, const std::vector<CEntity*>&, bool) {},
                  py::arg("component"), py::arg("entities"), py::arg("flag"),
                  "Does nothing; kept for tools that call it.")
      .def_static("check_model2", [](CComponent&, const std::vector<CEntity*>&, OrNone<CFace>) {},
                  py::arg("component"), py::arg("entities"), py::arg("face"),
                  "Does nothing; kept for tools that call it.");
}

// An item made by a script for an entity it holds: the item keeps the
// entity's wrapper, which itself tells whether the entity still lives.
struct ScriptPickedItem : PickedItem {
  // The base is built before the wrapper member, so CastArg reads entity before std::move empties
  // it.
  explicit ScriptPickedItem(py::object entity)
      : PickedItem(CastArg<CEntity*>(entity, "a CEntity")), wrapper(std::move(entity)) {}
  // Holding the wrapper keeps it alive for as long as the item lives, and EntityOf hands back this
  // same object.
  py::object wrapper;
};

// Script-made items return their stored wrapper and ignore ref. Kernel-made items resolve ref,
// which yields null once the entity is destroyed, and then raise ReferenceError instead of
// wrapping a freed pointer.
py::object EntityOf(const PickedItem& item, const EntityRef& ref) {
  if (const auto* script = dynamic_cast<const ScriptPickedItem*>(&item)) return script->wrapper;
  CEntity* e = ref.get();
  if (!e) ThrowDestroyed("PickedItem");
  return py::cast(e);
}

// A null result becomes None; otherwise the wrapper shares ownership of the item through its
// shared_ptr holder.
py::object OrNoneItem(const std::shared_ptr<PickedItem>& item) { return item ? py::cast(item) : py::none(); }

// Each kernel item is wrapped in turn, so the list shares ownership of every item.
py::list Items(const std::vector<std::shared_ptr<PickedItem>>& items) {
  py::list out;
  for (const auto& item : items) out.append(py::cast(item));
  return out;
}

// PickedItem uses a shared_ptr holder, so an item can be owned by a helper's results and by Python
// wrappers at once.
void RegisterPickedItem(py::module_& m) {
  py::class_<PickedItem, std::shared_ptr<PickedItem>>(m, "PickedItem",
                                                      "An entity that a pick hit, with the path of instances it was "
                                                      "reached through and its depth.")
      .def(py::init([](py::object entity) -> std::shared_ptr<PickedItem> {
        // Only the check is wanted here: the call raises before anything is allocated, and the
        // ScriptPickedItem constructor casts again.
        CastArg<CEntity*>(entity, "a CEntity");  // TypeError for anything but a usable entity
        // Returned as a base pointer so that it matches the class's holder type.
        return std::make_shared<ScriptPickedItem>(std::move(entity));
      }), py::arg("entity").none(false), "An item for entity, which a script picked itself.")
      // A copy of the path, refused once a member is gone; the copy names
      // its members through EntityRef, so it never hands out a freed one.
      .def_property_readonly("inst_path",
                             [](const PickedItem& item) {
                               // A fresh path is built on every access, so changing it from Python
                               // never touches the item.
                               CInstancePath path;
                               // A script item has no instance path of its own, so its path holds
                               // just its entity.
                               if (dynamic_cast<const ScriptPickedItem*>(&item)) {
                                 path.Push(CastArg<CEntity*>(EntityOf(item, item.e), "a CEntity"));
                                 return path;
                               }
                               // Each member is resolved through EntityOf and cast back through
                               // CastArg, so a destroyed member raises ReferenceError and the
                               // partial path is dropped.
                               for (const EntityRef& ref : item.inst_path)
                                 path.Push(CastArg<CEntity*>(EntityOf(item, ref), "a CEntity"));
                               return path;
                             },
                             "A copy of the path of instances to the entity; ReferenceError once a member is "
                             "destroyed.")
      .def_property_readonly("e", [](const PickedItem& item) { return EntityOf(item, item.e); },
                             "The entity hit; ReferenceError once it is destroyed.")
      .def_readonly("znear", &PickedItem::znear, "The nearest depth of the hit.")
      .def_readonly("zfar", &PickedItem::zfar, "The farthest depth of the hit.")
      .def_readonly("is_inst", &PickedItem::is_inst, "Whether the hit was reached through an instance.")
      .def("matrix", [](const PickedItem& item) { return item.matrix(); },
           "The placement of the entity: the product of its path's transforms.");
}

// Turns the kernel's pair into a Python tuple: (True, 3.5) means that the line passes through the
// pick volume at depth 3.5.
py::tuple LineTest(std::pair<bool, double> result) { return py::make_tuple(result.first, result.second); }

void RegisterPickHelper(py::module_& m) {
  // The result accessors go through OrNoneItem or Items, so an empty pick shows as None or an
  // empty list.
  py::class_<CPickHelper>(m, "CPickHelper", "Finds the entities under a point or inside a rectangle of a view.")
      // The helper calls its view at every pick: it keeps the view alive.
      .def(py::init<IView*>(), py::keep_alive<1, 2>(),
           py::arg("view"), "A helper picking in view, which it keeps alive.")
      .def("Reset", &CPickHelper::Reset, "Forgets the last pick.")
      .def("ComputePickVolume", &CPickHelper::ComputePickVolume,
           py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"),
           "Sets the pick volume to the width by height pixel rectangle centred on (x, y).")
      .def("SinglePick", [](CPickHelper& self, int x, int y, int size,
                            OrNone<IEntityFilter> filter) { return self.SinglePick(x, y, size, filter); },
           py::arg("x"), py::arg("y"), py::arg("size"), py::arg("entity_filter"),
           "Picks at (x, y) within size pixels, keeping only what entity_filter accepts (None: everything).")
      .def("MultiSelect", &CPickHelper::MultiSelect,
           py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"), py::arg("mode"),
           "Selects what lies wholly inside the rectangle (mode 2) or touches it (any other mode); returns how many.")
      .def("TestPoint", &CPickHelper::TestPoint, py::arg("point"), "True when point lies in the pick volume.")
      .def("TestPointByClipPlane", &CPickHelper::TestPointByClipPlane,
           py::arg("point"), "True when point lies inside the pick volume's side planes.")
      .def("TestLine", [](CPickHelper& self, const CStraightLine& line) { return LineTest(self.TestLine(line)); },
           py::arg("line"), "(hit, depth): whether line passes through the pick volume, and where.")
      .def("GetPickRay", [](const CPickHelper& self) { return self.GetPickRay(); }, "The ray of the last pick.")
      .def("GetFacePlane", [](const CPickHelper& self) { return self.GetFacePlane(); },
           "The plane of the face the last pick hit.")
      .def("BestPick", [](const CPickHelper& self) { return OrNoneItem(self.BestPick()); },
           "The item the last pick prefers, or None.")
      .def("PickedFace", [](const CPickHelper& self) { return OrNoneItem(self.PickedFace()); },
           "The nearest face the last pick hit, or None.")
      .def("GetPicked", [](const CPickHelper& self) { return Items(self.GetPicked()); },
           "Every item the last pick hit.")
      .def("GetSelected", [](const CPickHelper& self) {
        // Builds the whole list before returning, so one destroyed entity raises ReferenceError
        // and the script gets no partial selection.
        py::list out;
        for (const EntityRef& ref : self.GetSelected()) {
          CEntity* e = ref.get();
          if (!e) ThrowDestroyed("A selected entity");
          out.append(py::cast(e));
        }
        return out;
      },
           "The entities the last rectangle selection found.");
}

// The finder keeps its view alive like the pick helper does, and pick_helper is returned with
// reference_internal, so a helper wrapper keeps its finder alive in turn.
void RegisterInputPointFinder(py::module_& m) {
  py::class_<CInputPointFinder>(m, "CInputPointFinder",
                                "Infers the model point that a pointer position means, snapping to entities near it.")
      .def(py::init<IView*>(), py::keep_alive<1, 2>(), py::arg("view"),
           "A finder working in view, which it keeps alive.")
      .def_property_readonly("snap_type", &CInputPointFinder::snap_type, "What the last inference snapped to.")
      .def_property_readonly(
          "snap_to",
          [](const CInputPointFinder& self) -> py::object {
            // Checked first, so that no snap gives None while a snapped entity that has since been
            // destroyed gives ReferenceError.
            if (!self.HasSnapTo()) return py::none();
            CEntity* e = self.snap_to().get();
            if (!e) ThrowDestroyed("snap_to");
            return py::cast(e);
          },
          "The entity the last inference snapped to, or None; ReferenceError once it is destroyed.")
      .def_property_readonly("snap_to_id", &CInputPointFinder::snap_to_id, "The identifier of the entity snapped to.")
      .def_property_readonly("pick_helper", &CInputPointFinder::pick_helper,
                             py::return_value_policy::reference_internal, "The pick helper the finder uses.")
      .def("Reset", &CInputPointFinder::Reset, "Forgets the last inference and the reference points.")
      .def(
          "Inference",
          [](CInputPointFinder& self, int x, int y, OrNone<IEntityFilter> filter, OrNone<CVector3D> ref) {
            // None for the reference arrives as a null ptr and leaves the optional empty; a given
            // point is copied into it.
            std::optional<CVector3D> point;
            if (ref.ptr) point = *ref.ptr;
            return self.Inference(x, y, filter, point);
          },
          py::arg("x"), py::arg("y"), py::arg("entity_filter"), py::arg("reference"),
          "Infers the point at (x, y), keeping only entities that entity_filter accepts, with an optional reference "
          "point.")
      .def(
          "Position", [](const CInputPointFinder& self) { return self.Position(); },
          "The point the last inference found.")
      .def("Draw", &DrawInputPointMarker, "Draws a marker at the inferred point in the current OpenGL context.")
      .def("AddRefPoint", &CInputPointFinder::AddRefPoint, py::arg("point"),
           "Adds a reference point for later inferences.");
}

}  // namespace

// Registers the convex pick volume. TestBoundingBox answers yes or no, while TestBoundingBox_2
// returns the three-way 0/1/2 result.
void RegisterFilterVolume(py::module_& m) {
  // Transform maps only the five side planes, so after Transform the far plane stays where
  // SetFarClip put it.
  py::class_<CGeomFilterVolume>(m, "CGeomFilterVolume",
                                "A convex volume bounded by five planes and an optional far plane.")
      .def(py::init<>(), "The volume with all five planes (0, 0, 1, 0) and no far plane.")
      .def(py::init<const CPlane&, const CPlane&, const CPlane&, const CPlane&, const CPlane&>(),
           py::arg("plane0"), py::arg("plane1"), py::arg("plane2"), py::arg("plane3"), py::arg("plane4"),
           "The volume inside all five planes, without a far plane.")
      .def("SetFarClip", &CGeomFilterVolume::SetFarClip, py::arg("plane"), "Sets the far plane.")
      .def("TestPoint", &CGeomFilterVolume::TestPoint,
           py::arg("point"), "True when point lies inside all five planes.")
      .def("TestEdge", &CGeomFilterVolume::TestEdge,
           py::arg("start"), py::arg("end"),
           "True when some part of the segment from start to end survives clipping by each of the five planes.")
      .def("TestBoundingBox", &CGeomFilterVolume::TestBoundingBox,
           py::arg("box"), "False when one of the planes has box wholly behind it.")
      .def("TestBoundingBox_2", &CGeomFilterVolume::TestBoundingBox_2,
           py::arg("box"),
           "0 when box lies wholly behind some plane, 1 when wholly in front of all five, 2 when it crosses.")
      .def("MakeCopy", &CGeomFilterVolume::MakeCopy, "A copy of the volume.")
      .def("Transform", &CGeomFilterVolume::Transform,
           py::arg("matrix"), "Maps each of the five planes by matrix, in place; the far plane stays.");
}

// Registers the classes that a host subclasses; RegisterTool is called from here so IBaseTool is
// registered after IView, the type of its constructor argument.
void RegisterInteractionInterfaces(py::module_& m) {
  // Calling one of these bound methods on a subclass that lacks it dispatches into PyView and
  // raises the pure-virtual RuntimeError.
  py::class_<IView, PyView>(m, "IView",
                            "A view that the host implements by subclassing: camera rays, size and the component "
                            "being edited.")
      .def(py::init<>(), "A view; the subclass provides the methods.")
      .def("ComputeCameraRay", &IView::ComputeCameraRay,
           py::arg("x"), py::arg("y"), "The ray from the camera through the pixel (x, y).")
      .def("ComputeHightAtRayDepth", &IView::ComputeHightAtRayDepth,
           py::arg("depth"), "The height in model units that a pixel covers at depth along the ray.")
      .def("GetViewWidth", &IView::GetViewWidth, "The view's width in pixels.")
      .def("GetViewHeight", &IView::GetViewHeight, "The view's height in pixels.")
      .def("GetCameraForward", &IView::GetCameraForward, "The camera's viewing direction.")
      .def("GetCameraUp", &IView::GetCameraUp, "The camera's up direction.")
      .def("GetActivateComponent", &IView::GetActivateComponent, "The component being edited, or None.");
  // Registered like IView, with PyEntityFilter as its alias, so a pick that receives a Python
  // filter reaches its Test.
  py::class_<IEntityFilter, PyEntityFilter>(m, "IEntityFilter",
                                            "Decides which entities a pick may return; the host subclasses it.")
      .def(py::init<>(), "A filter; the subclass provides Test.")
      .def("Test", &IEntityFilter::Test, py::arg("entity"), "True when entity may be picked.");
  // IBaseTool's constructor takes an IView, so it is registered last, once IView exists.
  RegisterTool(m);
}

// Registers the pick helper, the items it returns and the input point finder that uses it.
void RegisterPicking(py::module_& m) {
  // The pick helper's accessors return py::object, so registering PickedItem after the helper does
  // not change the items they hand back.
  RegisterPickHelper(m);
  RegisterPickedItem(m);
  // Registered after CPickHelper, the type of its pick_helper property.
  RegisterInputPointFinder(m);
}
