#pragma once

// OpenGL start-up for the drawing helpers.
//
// The host owns the rendering context (a window toolkit's, EGL, GLX) and
// makes it current before it draws. Entry points are resolved through
// libepoxy, which asks whichever window-system binding owns the current
// context; nothing here creates a context or assumes which binding made it.

// Looks at the context current on this thread and records whether it is a
// desktop OpenGL context the helpers can draw with. Always returns true,
// with or without a context; calling it again looks again.
bool init_opengl();

// Whether drawing may go ahead: init_opengl last found a desktop OpenGL
// context, and one is current now. Immediate-mode calls without one would
// reach entry points that were never resolved.
bool DrawingContextCurrent();

// Whether buffer objects may be used too: as DrawingContextCurrent, with a
// context of OpenGL 1.5 or later.
bool BufferContextCurrent();
