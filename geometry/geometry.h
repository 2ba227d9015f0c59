#pragma once

// Chief header of the geometry value types.
#include "geometry/bounding_box.h"
#include "geometry/circle.h"
#include "geometry/matrix.h"
#include "geometry/matrix33.h"
#include "geometry/plane.h"
#include "geometry/straight_line.h"
#include "geometry/tolerances.h"
#include "geometry/vector.h"
