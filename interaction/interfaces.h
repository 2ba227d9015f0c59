#pragma once

// The host's side of interaction: its camera (IView), a test that restricts
// single picks (IEntityFilter) and the base of its tools (IBaseTool). The
// host implements them in its scripting language; the kernel only calls
// IView and IEntityFilter. A host method may throw: every caller here leaves
// its own state consistent and lets the exception through.

#include "geometry/geometry.h"

class CComponent;
class CEntity;

class IView {
 public:
  virtual ~IView() = default;
  // The camera ray through a pixel, in the active component's coordinates.
  virtual CStraightLine ComputeCameraRay(int x, int y) = 0;
  // The height in model units that the view shows at a distance along a camera ray.
  virtual double ComputeHightAtRayDepth(double depth) = 0;
  virtual int GetViewWidth() = 0;
  virtual int GetViewHeight() = 0;
  virtual CVector3D GetCameraForward() = 0;
  virtual CVector3D GetCameraUp() = 0;
  // The component being edited, or null.
  virtual CComponent* GetActivateComponent() = 0;
};

class IEntityFilter {
 public:
  virtual ~IEntityFilter() = default;
  virtual bool Test(CEntity* entity) = 0;
};

// The base of the host's tools: every callback does nothing until a
// subclass overrides it. The kernel never calls a tool.
class IBaseTool {
 public:
  explicit IBaseTool(IView* /*view*/) {}
  virtual ~IBaseTool() = default;
  virtual void activate() {}
  virtual void deactivate() {}
  virtual void draw() {}
  virtual void enterValue(double /*value*/) {}
  virtual void on_left_button_down(int /*flags*/, int /*x*/, int /*y*/) {}
  virtual void on_left_button_up(int /*flags*/, int /*x*/, int /*y*/) {}
  virtual void on_mouse_move(int /*flags*/, int /*x*/, int /*y*/) {}
  virtual void on_ctrl_press() {}
};
