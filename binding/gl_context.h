#pragma once

// Drawing from Python reaches OpenGL entry points resolved for the current
// context; without one they would call into nothing. Bound drawing functions
// check their arguments, then the context (RuntimeError), before drawing.

#include <stdexcept>

#include "render/gl_startup.h"

inline void RequireDrawingContext() {
  if (!DrawingContextCurrent())
    throw std::runtime_error("no current desktop OpenGL context: make one current and call init_opengl() first");
}

// Buffer objects need OpenGL 1.5.
inline void RequireBufferContext() {
  RequireDrawingContext();
  if (!BufferContextCurrent()) throw std::runtime_error("the current OpenGL context has no buffer objects (OpenGL 1.5)");
}
