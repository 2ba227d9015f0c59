/*
 * Sets fixed-function OpenGL colour, lighting material and texture state for a material's kind,
 * and falls back to the default white binding whenever the colour or texture kind lacks the
 * material or texture it needs. The material is held through an EntityRef, and hasMaterial_ keeps
 * track of whether one was ever set.
 */
#include "render/base_material.h"

#include <epoxy/gl.h>

#include "model/material.h"

namespace {

constexpr GLfloat kWhite[4] = {1, 1, 1, 1};
// Under the default kind, back faces take this diffuse colour and front faces take white.
constexpr GLfloat kDefaultBack[4] = {0.8f, 1.0f, 0.8f, 1.0f};

void BindDefault() {
  glDisable(GL_TEXTURE_2D);
  glColor4fv(kWhite);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, kWhite);
  glMaterialfv(GL_BACK, GL_DIFFUSE, kDefaultBack);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kWhite);
}

void BindColour(const CMaterial& m) {
  glDisable(GL_TEXTURE_2D);
  // Alpha comes from opacity only when use_opacity is set; otherwise it is 1, fully opaque.
  const GLfloat c[4] = {static_cast<GLfloat>(m.color.x), static_cast<GLfloat>(m.color.y),
                        static_cast<GLfloat>(m.color.z), m.use_opacity ? static_cast<GLfloat>(m.opacity) : 1.0f};
  glColor4fv(c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
}

void BindTexture(const CTexture& texture, GLuint name) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  glColor4fv(kWhite);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kWhite);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kWhite);
  // Texture coordinates are in model units: one repeat per size_u × size_v.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // With size_u 2, a u of 4 maps to 2, so the texture repeats twice over four units.
  glScalef(static_cast<GLfloat>(1.0 / texture.size_u), static_cast<GLfloat>(1.0 / texture.size_v), 1.0f);
  // The texture matrix keeps this scale after return; only the mode goes back to modelview.
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

CMaterial* CBaseMaterial::GetMaterial() const { return static_cast<CMaterial*>(m_.get()); }

void CBaseMaterial::SetMaterial(CMaterial* material) {
  m_ = material;
  hasMaterial_ = material != nullptr;
}

// True only when a non-null material was set and the reference now reads null;
// SetMaterial(nullptr) clears hasMaterial_, so a cleared material does not count as destroyed.
bool CBaseMaterial::MaterialDestroyed() const { return m_.get() == nullptr && hasMaterial_; }

bool CBaseMaterial::IsOpacity() const {
  const CMaterial* m = GetMaterial();
  return m && m->use_opacity;
}

void CBaseMaterial::Bind() const {
  const CMaterial* m = GetMaterial();
  switch (type) {
    case 0:
      BindDefault();
      return;
    case 1:
      if (m)
        BindColour(*m);
      else
        BindDefault();
      return;
    case 2:
      if (m && m->GetTexture())
        BindTexture(*m->GetTexture(), gl_tex);
      else
        BindDefault();
      return;
    // Leaves whatever state an earlier bind set.
    default:
      return;
  }
}
