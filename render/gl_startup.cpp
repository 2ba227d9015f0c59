#include "render/gl_startup.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

namespace {

// Version (major·10 + minor) of the context init_opengl last found; 0 for none.
int g_foundVersion = 0;

// The version of the current context when it is desktop OpenGL; 0 when no
// context is current (glGetString answers null then) or it is OpenGL ES,
// which has no immediate mode.
int CurrentDesktopVersion() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version || std::strncmp(version, "OpenGL ES", 9) == 0) return 0;
  int major = 0, minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
  return major * 10 + minor;
}

// The helpers need OpenGL 1.1 (immediate mode, vertex arrays, texture
// objects); the render caches 1.5 (buffer objects).
constexpr int kNeededVersion = 11;
constexpr int kBufferVersion = 15;

bool ContextCurrent(int needed) { return g_foundVersion >= needed && CurrentDesktopVersion() >= needed; }

}  // namespace

bool init_opengl() {
  g_foundVersion = CurrentDesktopVersion();
  return true;
}

bool DrawingContextCurrent() { return ContextCurrent(kNeededVersion); }

bool BufferContextCurrent() { return ContextCurrent(kBufferVersion); }
