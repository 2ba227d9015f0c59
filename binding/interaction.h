#pragma once

// Shared by the binding units of picking and inference.

#include "binding/registration.h"
#include "geometry/geom_filter_volume.h"
#include "interaction/input_point_finder.h"
#include "interaction/interfaces.h"
#include "interaction/pick_helper.h"

namespace pybind11::detail {
// None is refused where one of these is required, as for every kernel value.
template <>
class type_caster<CGeomFilterVolume> : public ValueCaster<CGeomFilterVolume> {};
template <>
class type_caster<IView> : public ValueCaster<IView> {};
template <>
class type_caster<IEntityFilter> : public ValueCaster<IEntityFilter> {};
template <>
class type_caster<IBaseTool> : public ValueCaster<IBaseTool> {};
template <>
class type_caster<CPickHelper> : public ValueCaster<CPickHelper> {};
template <>
class type_caster<CInputPointFinder> : public ValueCaster<CInputPointFinder> {};
}  // namespace pybind11::detail

// Draws the finder's marker into the current OpenGL context (RuntimeError
// without one).
void DrawInputPointMarker(const CInputPointFinder& finder);
