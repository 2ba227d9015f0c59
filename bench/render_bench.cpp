// The vertex-buffer cache beside the immediate-mode helpers, over an N x N
// grid of unit squares (shared vertices and edges, one face per square) in a
// desktop OpenGL context made here without a screen (EGL, Mesa's surfaceless
// platform, llvmpipe, drawing into a framebuffer object):
//
// - building: CVBOCache::Build per face against the bare triangulation of the
//   same faces (triangulation::ComputeMesh into one reused mesh), best of a
//   few rounds each;
// - drawing: one frame of the four passes from the cache against the same
//   faces and edges drawn with CSimpleDraw, with the same materials, placements
//   and state, glFinish after each frame; best of a few frames each.
//
// Rows alternate between five material groups (none, three colours, one
// transparent colour); the right half of the grid is drawn under a mirrored
// placement that maps it onto itself, so both roads draw the same picture.
//
//   cmake --build build-rel --target render_bench && build-rel/bench/render_bench [N ...]
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "entities/edge.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "model/material.h"
#include "model/model.h"
#include "operations/mesh.h"
#include "render/base_material.h"
#include "render/gl_startup.h"
#include "render/model_cache.h"
#include "render/simple_draw.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int kPixels = 512;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "render_bench: %s\n", what);
  std::exit(1);
}

// A desktop OpenGL context current on this thread with no surface, drawing
// into a kPixels x kPixels framebuffer object (RGBA8 colour, 24-bit depth).
void MakeOffscreenContext() {
  // Mesa's software rasterizer unless the environment chooses otherwise.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) Fail("EGL: no surfaceless display");
  if (!eglBindAPI(EGL_OPENGL_API)) Fail("EGL: desktop OpenGL is not available");
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, attributes, &config, 1, &configs) || configs < 1) Fail("EGL: no OpenGL config");
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) Fail("EGL: no context");
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) Fail("EGL: cannot make the context current");

  GLuint framebuffer = 0, colour = 0, depth = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kPixels, kPixels);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kPixels, kPixels);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Fail("incomplete framebuffer");
  glViewport(0, 0, kPixels, kPixels);

  init_opengl();
  if (!BufferContextCurrent()) Fail("the context has no buffer objects");
}

// The whole grid seen from above, lit from the viewer's side.
void SetView(int n) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, n + 1, -1, n + 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat light[4] = {0, 0, 1, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(1, 1, 1, 1);
}

// Faces under one placement, as the cache's group and as the list the
// immediate-mode helper takes.
struct FaceGroup {
  std::shared_ptr<CFaceGroup> cached;
  std::vector<const CFace*> faces;
};

struct MaterialGroup {
  std::shared_ptr<CBaseMaterial> material;  // null: the default material
  std::vector<FaceGroup> groups;
};

struct Scene {
  std::unique_ptr<CModel> model;
  std::vector<MaterialGroup> groups;  // default, three colours, transparent
  MaterialGroups materialGroups;
  EdgeGroups edgeGroups;
  std::vector<const CFace*> allFaces;  // in the cache's order
};

// x → n + half − x: the columns from half to n onto themselves, mirrored.
CMatrix MirrorOfRightHalf(int n) {
  CMatrix m;
  m.Scale3(-1, 1, 1);
  m.SetRow(3, {static_cast<double>(n + n / 2), 0, 0});
  m.TestMatrix();
  return m;
}

Scene MakeScene(int n) {
  Scene scene;
  scene.model = std::make_unique<CModel>();
  scene.model->Activate();
  CEntityFactory factory(scene.model.get());
  const int side = n + 1;
  std::vector<CVertex*> vertex(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) vertex[x + y * side] = factory.NewVertex(CVector3D(x, y, 0));
  auto at = [&](int x, int y) { return vertex[x + y * side]; };
  std::vector<CEdge*> horizontal(static_cast<size_t>(n) * side), vertical(static_cast<size_t>(side) * n);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < n; ++x) horizontal[x + y * n] = factory.NewEdge(at(x, y), at(x + 1, y), false);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < side; ++x) vertical[x + y * side] = factory.NewEdge(at(x, y), at(x, y + 1), false);

  constexpr int kGroups = 5;
  // [group][0]: left half, identity; [group][1]: right half, mirrored.
  std::vector<std::vector<CFace*>> halves[kGroups];
  for (auto& h : halves) h.resize(2);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      CLoop* loop = factory.NewLoop();
      loop->AddEdgeUseToTail(factory.NewEdgeUse(horizontal[x + y * n], false));
      loop->AddEdgeUseToTail(factory.NewEdgeUse(vertical[x + 1 + y * side], false));
      loop->AddEdgeUseToTail(factory.NewEdgeUse(horizontal[x + (y + 1) * n], true));
      loop->AddEdgeUseToTail(factory.NewEdgeUse(vertical[x + y * side], true));
      CFace* face = factory.NewFace();
      face->AddLoop(loop);
      face->UpdatePlane();
      halves[y % kGroups][x >= n / 2].push_back(face);
    }
  scene.model->GetTopComponent()->BatchAdd(factory);

  const CVector3D colours[kGroups] = {{}, {0.8, 0.2, 0.2}, {0.2, 0.7, 0.2}, {0.2, 0.3, 0.8}, {0.3, 0.6, 0.9}};
  const CMatrix placements[2] = {CMatrix(), MirrorOfRightHalf(n)};
  for (int g = 0; g < kGroups; ++g) {
    MaterialGroup group;
    if (g > 0) {
      const bool transparent = g == kGroups - 1;
      CMaterial* m = CMaterial::Load(L"colour", colours[g], transparent, 0.5, nullptr);
      scene.model->addMaterial(m);
      group.material = std::make_shared<CBaseMaterial>();
      group.material->type = 1;
      group.material->SetMaterial(m);
    }
    std::vector<std::shared_ptr<CFaceGroup>> cached;
    for (int h = 0; h < 2; ++h) {
      auto faceGroup = std::make_shared<CFaceGroup>(halves[g][h], placements[h]);
      cached.push_back(faceGroup);
      group.groups.push_back({faceGroup, {halves[g][h].begin(), halves[g][h].end()}});
      scene.allFaces.insert(scene.allFaces.end(), halves[g][h].begin(), halves[g][h].end());
    }
    scene.materialGroups.push_back(std::make_shared<CMaterialGroup>(std::move(cached), group.material));
    scene.groups.push_back(std::move(group));
  }

  std::vector<CEdge*> edges(horizontal);
  edges.insert(edges.end(), vertical.begin(), vertical.end());
  scene.edgeGroups.push_back(std::make_shared<CEdgeGroup>(edges, CMatrix()));
  return scene;
}

// The time of one run of f, in seconds.
template <class F>
double Seconds(F f) {
  const Clock::time_point start = Clock::now();
  f();
  return SecondsSince(start);
}

// The best of a few frames of drawFrame: at least one, more while they add
// up to less than two seconds (ten at most).
template <class F>
double BestFrame(F drawFrame) {
  double best = 1e30, total = 0;
  for (int frames = 0; frames < 10 && (frames == 0 || total < 2.0); ++frames) {
    const double t = Seconds([&] {
      drawFrame();
      glFinish();
    });
    best = std::min(best, t);
    total += t;
  }
  return best;
}

// The frame's fixed parts around the passes, the same for both roads: lit
// faces, black unlit edges, blended transparent faces that leave depth alone.
template <class Pass>
void Frame(Pass pass) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_LIGHTING);
  pass(0);
  pass(1);
  glDisable(GL_LIGHTING);
  glColor3f(0, 0, 0);
  pass(2);
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  pass(3);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void CachedFrame(CVBOCache& cache) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  Frame([&](int pass) { cache.Draw(pass); });
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The group's faces in immediate mode, under their placements (clockwise
// front faces under a mirrored one, as the instances' drawing does).
void DrawImmediate(const MaterialGroup& group) {
  if (group.material) group.material->Bind();
  for (const FaceGroup& faces : group.groups) {
    const CMatrix& t = faces.cached->placement;
    const bool mirror = faces.cached->test_matrix_mirror();
    const std::array<double, 12>& e = t.E;
    const GLdouble m[16] = {e[0], e[3], e[6], 0, e[1], e[4], e[7], 0, e[2], e[5], e[8], 0,
                            e[9], e[10], e[11], 1.0 / t.scale};
    glPushMatrix();
    glMultMatrixd(m);
    if (mirror) glFrontFace(GL_CW);
    CSimpleDraw::draw_face_by_same_material(faces.faces, group.material ? group.material->GetMaterial() : nullptr);
    if (mirror) glFrontFace(GL_CCW);
    glPopMatrix();
  }
}

void ImmediateFrame(const Scene& scene) {
  Frame([&](int pass) {
    for (const MaterialGroup& group : scene.groups) {
      const int groupPass = !group.material ? 0 : group.material->IsOpacity() ? 3 : 1;
      if (groupPass == pass) DrawImmediate(group);
    }
    if (pass == 2) CSimpleDraw::draw_edges(*scene.model->GetTopComponent());
  });
}

std::vector<uint8_t> ReadPixels() {
  std::vector<uint8_t> pixels(4 * kPixels * kPixels);
  glReadPixels(0, 0, kPixels, kPixels, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int count = 0;
  for (size_t i = 0; i < a.size(); i += 4) count += !std::equal(&a[i], &a[i + 4], &b[i]);
  return count;
}

void Run(int n) {
  Scene scene = MakeScene(n);
  const double faces = static_cast<double>(scene.allFaces.size());
  SetView(n);

  // The bare triangulation and the cache build, interleaved round by round;
  // no further round once the rounds so far took ten seconds.
  double mesh = 1e30, build = 1e30, spent = 0;
  long triangles = 0;
  CVBOCache cache;
  for (int round = 0; round < 3 && spent < 10; ++round) {
    const double meshed = Seconds([&] {
      TriangleMesh reused;
      triangles = 0;
      for (const CFace* face : scene.allFaces) {
        reused.Clear();
        triangulation::ComputeMesh(*face, reused);
        triangles += reused.GetNumTriangles();
      }
    });
    const double built = Seconds([&] { cache.Build(scene.materialGroups, scene.edgeGroups); });
    mesh = std::min(mesh, meshed);
    build = std::min(build, built);
    spent += meshed + built;
  }
  if (triangles != 2 * static_cast<long>(faces)) Fail("wrong triangle count");

  const double cachedFrame = BestFrame([&] { CachedFrame(cache); });
  const std::vector<uint8_t> cachedPixels = ReadPixels();
  const double immediateFrame = BestFrame([&] { ImmediateFrame(scene); });
  const int differing = DifferingPixels(cachedPixels, ReadPixels());
  if (glGetError() != GL_NO_ERROR) Fail("OpenGL error while drawing");

  std::printf("| %5d | %9.0f | %10.3f | %10.3f | %7.2f | %10.2f | %10.2f | %6.1f |\n", n, faces, mesh * 1e6 / faces,
              build * 1e6 / faces, build / mesh, cachedFrame * 1e3, immediateFrame * 1e3,
              immediateFrame / cachedFrame);
  if (differing > 0) std::printf("  (N = %d: %d of %d pixels differ between the two frames)\n", n, differing,
                                 kPixels * kPixels);

  cache.Clear();
  scene.model->Release(false);
  scene.model->Deactivate();
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> sizes{100, 300, 1000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  }
  MakeOffscreenContext();
  std::printf("%s, %d x %d framebuffer; best of 3 builds (1 when slow), best of up to 10 frames\n\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kPixels, kPixels);
  std::printf("| %5s | %9s | %10s | %10s | %7s | %10s | %10s | %6s |\n", "N", "faces", "mesh us/f", "build us/f",
              "ratio", "VBO ms", "immed. ms", "ratio");
  std::printf("|------:|----------:|-----------:|-----------:|--------:|-----------:|-----------:|-------:|\n");
  for (int n : sizes) Run(n);
  return 0;
}
