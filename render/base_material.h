#pragma once

#include <cstdint>

#include "entities/entity_ref.h"

class CMaterial;

// The render-side state of a material: OpenGL colour, lighting material and
// texture for faces of one of three kinds (0 default, 1 colour, 2 texture).
// The described material is named without being owned; a colour or texture
// kind whose material is gone (or a texture kind whose material has no
// texture) binds as the default kind.
class CBaseMaterial {
 public:
  CBaseMaterial() = default;
  virtual ~CBaseMaterial() = default;

  // Sets the current colour, lighting material and texture state for the
  // kind; any other kind binds nothing. Needs a current context.
  virtual void Bind() const;

  // The material described, or null (never set, or destroyed since).
  CMaterial* GetMaterial() const;
  void SetMaterial(CMaterial* material);
  // Whether a material was set and has been destroyed since.
  bool MaterialDestroyed() const;

  // A material is set and draws with its opacity.
  bool IsOpacity() const;
  bool IsDefault() const { return type == 0; }

  int32_t type = 0;
  uint32_t gl_tex = 0;

 private:
  EntityRef m_;
  bool hasMaterial_ = false;
};
