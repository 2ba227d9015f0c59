// The inference marker in immediate mode, into the host's current context
// through the entry points that init_opengl found.
#include <epoxy/gl.h>

#include <stdexcept>

#include "binding/interaction.h"
#include "render/gl_startup.h"

// Refuses to draw before any GL call when no desktop context is current, because the entry points
// resolved by init_opengl would otherwise be called without one.
void DrawInputPointMarker(const CInputPointFinder& finder) {
  if (!DrawingContextCurrent())
    throw std::runtime_error("no current desktop OpenGL context: make one current and call init_opengl() first");
  glPointSize(5);
  const auto marker = finder.GetMarker();
  if (!marker) return;
  glColor3f(marker->color[0], marker->color[1], marker->color[2]);
  // Depth testing is switched off only around the point, so the marker shows even where nearer
  // surfaces would hide it.
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_POINTS);
  glVertex3d(marker->point.x, marker->point.y, marker->point.z);
  glEnd();
  glEnable(GL_DEPTH_TEST);
  // Only a marker with a dashed line goes on to draw a stippled segment from lineFrom to the
  // point.
  if (!marker->dashedLine) return;
  glLineStipple(1, 0x1111);
  glEnable(GL_LINE_STIPPLE);
  glColor3f(marker->lineColor[0], marker->lineColor[1], marker->lineColor[2]);
  glBegin(GL_LINES);
  glVertex3d(marker->lineFrom.x, marker->lineFrom.y, marker->lineFrom.z);
  glVertex3d(marker->point.x, marker->point.y, marker->point.z);
  glEnd();
  glDisable(GL_LINE_STIPPLE);
}
