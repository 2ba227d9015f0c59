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

[[noreturn]] void ThrowDestroyed(const char* what) {
  PyErr_Format(PyExc_ReferenceError, "%s refers to an entity that the kernel has deleted", what);
  throw py::error_already_set();
}

// The Python subclass's method `name`, or the pure-virtual RuntimeError.
template <class Interface>
py::function OverrideOf(const Interface* self, const char* name, const char* qualified) {
  py::function f = py::get_override(self, name);
  if (!f) py::pybind11_fail(std::string("Tried to call pure virtual function \"") + qualified + "\"");
  return f;
}

// A method's result as the kind the kernel expects; TypeError for another kind.
template <class Result>
Result ResultAs(const py::object& result, const char* qualified) {
  try {
    return result.cast<Result>();
  } catch (const py::cast_error&) {
    throw py::type_error(std::string(qualified) + " returned " + std::string(py::str(py::type::of(result).attr("__name__"))) +
                         ", not " + py::type_id<Result>());
  }
}

template <class Result, class Interface, class... Args>
Result CallOverride(const Interface* self, const char* name, const char* qualified, Args&&... args) {
  py::gil_scoped_acquire gil;
  return ResultAs<Result>(OverrideOf(self, name, qualified)(std::forward<Args>(args)...), qualified);
}

class PyView : public IView {
 public:
  CStraightLine ComputeCameraRay(int x, int y) override {
    return CallOverride<CStraightLine>(this, "ComputeCameraRay", "IView::ComputeCameraRay", x, y);
  }
  double ComputeHightAtRayDepth(double depth) override {
    return CallOverride<double>(this, "ComputeHightAtRayDepth", "IView::ComputeHightAtRayDepth", depth);
  }
  int GetViewWidth() override { return CallOverride<int>(this, "GetViewWidth", "IView::GetViewWidth"); }
  int GetViewHeight() override { return CallOverride<int>(this, "GetViewHeight", "IView::GetViewHeight"); }
  CVector3D GetCameraForward() override {
    return CallOverride<CVector3D>(this, "GetCameraForward", "IView::GetCameraForward");
  }
  CVector3D GetCameraUp() override { return CallOverride<CVector3D>(this, "GetCameraUp", "IView::GetCameraUp"); }
  CComponent* GetActivateComponent() override {
    py::gil_scoped_acquire gil;
    const char* qualified = "IView::GetActivateComponent";
    py::object result = OverrideOf(static_cast<const IView*>(this), "GetActivateComponent", qualified)();
    if (result.is_none()) return nullptr;
    return ResultAs<CComponent*>(result, qualified);
  }
};

class PyEntityFilter : public IEntityFilter {
 public:
  bool Test(CEntity* entity) override { return CallOverride<bool>(this, "Test", "IEntityFilter::Test", entity); }
};

// A tool's callbacks are plain methods that a subclass overrides; the kernel never calls them.
void RegisterTool(py::module_& m) {
  py::class_<IBaseTool>(m, "IBaseTool")
      .def(py::init<IView*>())
      .def("activate", &IBaseTool::activate)
      .def("deactivate", &IBaseTool::deactivate)
      .def("draw", &IBaseTool::draw)
      .def("enterValue", &IBaseTool::enterValue)
      .def("on_left_button_down", &IBaseTool::on_left_button_down)
      .def("on_left_button_up", &IBaseTool::on_left_button_up)
      .def("on_mouse_move", &IBaseTool::on_mouse_move)
      .def("on_ctrl_press", &IBaseTool::on_ctrl_press)
      .def_static("check_model", [](CComponent&, const std::vector<CEntity*>&, bool) {})
      .def_static("check_model2", [](CComponent&, const std::vector<CEntity*>&, OrNone<CFace>) {});
}

// An item made by a script for an entity it holds: the item keeps the
// entity's wrapper, which itself tells whether the entity still lives.
struct ScriptPickedItem : PickedItem {
  explicit ScriptPickedItem(py::object entity) : PickedItem(entity.cast<CEntity*>()), wrapper(std::move(entity)) {}
  py::object wrapper;
};

py::object EntityOf(const PickedItem& item, const EntityRef& ref) {
  if (const auto* script = dynamic_cast<const ScriptPickedItem*>(&item)) return script->wrapper;
  CEntity* e = ref.get();
  if (!e) ThrowDestroyed("PickedItem");
  return py::cast(e);
}

py::object OrNoneItem(const std::shared_ptr<PickedItem>& item) { return item ? py::cast(item) : py::none(); }

py::list Items(const std::vector<std::shared_ptr<PickedItem>>& items) {
  py::list out;
  for (const auto& item : items) out.append(py::cast(item));
  return out;
}

void RegisterPickedItem(py::module_& m) {
  py::class_<PickedItem, std::shared_ptr<PickedItem>>(m, "PickedItem")
      .def(py::init([](py::object entity) -> std::shared_ptr<PickedItem> {
        entity.cast<CEntity*>();  // TypeError for anything but a usable entity
        return std::make_shared<ScriptPickedItem>(std::move(entity));
      }), py::arg("entity").none(false))
      // A copy of the path, refused once a member is gone; the copy names
      // its members through EntityRef, so it never hands out a freed one.
      .def_property_readonly("inst_path",
                             [](const PickedItem& item) {
                               CInstancePath path;
                               if (dynamic_cast<const ScriptPickedItem*>(&item)) {
                                 path.Push(EntityOf(item, item.e).cast<CEntity*>());
                                 return path;
                               }
                               for (const EntityRef& ref : item.inst_path) path.Push(EntityOf(item, ref).cast<CEntity*>());
                               return path;
                             })
      .def_property_readonly("e", [](const PickedItem& item) { return EntityOf(item, item.e); })
      .def_readonly("znear", &PickedItem::znear)
      .def_readonly("zfar", &PickedItem::zfar)
      .def_readonly("is_inst", &PickedItem::is_inst)
      .def("matrix", [](const PickedItem& item) { return item.matrix(); });
}

py::tuple LineTest(std::pair<bool, double> result) { return py::make_tuple(result.first, result.second); }

void RegisterPickHelper(py::module_& m) {
  py::class_<CPickHelper>(m, "CPickHelper")
      // The helper calls its view at every pick: it keeps the view alive.
      .def(py::init<IView*>(), py::keep_alive<1, 2>())
      .def("Reset", &CPickHelper::Reset)
      .def("ComputePickVolume", &CPickHelper::ComputePickVolume)
      .def("SinglePick", [](CPickHelper& self, int x, int y, int size,
                            OrNone<IEntityFilter> filter) { return self.SinglePick(x, y, size, filter); })
      .def("MultiSelect", &CPickHelper::MultiSelect)
      .def("TestPoint", &CPickHelper::TestPoint)
      .def("TestPointByClipPlane", &CPickHelper::TestPointByClipPlane)
      .def("TestLine", [](CPickHelper& self, const CStraightLine& line) { return LineTest(self.TestLine(line)); })
      .def("GetPickRay", [](const CPickHelper& self) { return self.GetPickRay(); })
      .def("GetFacePlane", [](const CPickHelper& self) { return self.GetFacePlane(); })
      .def("BestPick", [](const CPickHelper& self) { return OrNoneItem(self.BestPick()); })
      .def("PickedFace", [](const CPickHelper& self) { return OrNoneItem(self.PickedFace()); })
      .def("GetPicked", [](const CPickHelper& self) { return Items(self.GetPicked()); })
      .def("GetSelected", [](const CPickHelper& self) {
        py::list out;
        for (const EntityRef& ref : self.GetSelected()) {
          CEntity* e = ref.get();
          if (!e) ThrowDestroyed("A selected entity");
          out.append(py::cast(e));
        }
        return out;
      });
}

void RegisterInputPointFinder(py::module_& m) {
  py::class_<CInputPointFinder>(m, "CInputPointFinder")
      .def(py::init<IView*>(), py::keep_alive<1, 2>())
      .def_property_readonly("snap_type", &CInputPointFinder::snap_type)
      .def_property_readonly("snap_to",
                             [](const CInputPointFinder& self) -> py::object {
                               if (!self.HasSnapTo()) return py::none();
                               CEntity* e = self.snap_to().get();
                               if (!e) ThrowDestroyed("snap_to");
                               return py::cast(e);
                             })
      .def_property_readonly("snap_to_id", &CInputPointFinder::snap_to_id)
      .def_property_readonly("pick_helper", &CInputPointFinder::pick_helper, py::return_value_policy::reference_internal)
      .def("Reset", &CInputPointFinder::Reset)
      .def("Inference",
           [](CInputPointFinder& self, int x, int y, OrNone<IEntityFilter> filter, OrNone<CVector3D> ref) {
             std::optional<CVector3D> point;
             if (ref.ptr) point = *ref.ptr;
             return self.Inference(x, y, filter, point);
           })
      .def("Position", [](const CInputPointFinder& self) { return self.Position(); })
      .def("Draw", &DrawInputPointMarker)
      .def("AddRefPoint", &CInputPointFinder::AddRefPoint);
}

}  // namespace

void RegisterFilterVolume(py::module_& m) {
  py::class_<CGeomFilterVolume>(m, "CGeomFilterVolume")
      .def(py::init<>())
      .def(py::init<const CPlane&, const CPlane&, const CPlane&, const CPlane&, const CPlane&>())
      .def("SetFarClip", &CGeomFilterVolume::SetFarClip)
      .def("TestPoint", &CGeomFilterVolume::TestPoint)
      .def("TestEdge", &CGeomFilterVolume::TestEdge)
      .def("TestBoundingBox", &CGeomFilterVolume::TestBoundingBox)
      .def("TestBoundingBox_2", &CGeomFilterVolume::TestBoundingBox_2)
      .def("MakeCopy", &CGeomFilterVolume::MakeCopy)
      .def("Transform", &CGeomFilterVolume::Transform);
}

void RegisterInteractionInterfaces(py::module_& m) {
  py::class_<IView, PyView>(m, "IView")
      .def(py::init<>())
      .def("ComputeCameraRay", &IView::ComputeCameraRay)
      .def("ComputeHightAtRayDepth", &IView::ComputeHightAtRayDepth)
      .def("GetViewWidth", &IView::GetViewWidth)
      .def("GetViewHeight", &IView::GetViewHeight)
      .def("GetCameraForward", &IView::GetCameraForward)
      .def("GetCameraUp", &IView::GetCameraUp)
      .def("GetActivateComponent", &IView::GetActivateComponent);
  py::class_<IEntityFilter, PyEntityFilter>(m, "IEntityFilter").def(py::init<>()).def("Test", &IEntityFilter::Test);
  RegisterTool(m);
}

void RegisterPicking(py::module_& m) {
  RegisterPickHelper(m);
  RegisterPickedItem(m);
  RegisterInputPointFinder(m);
}
