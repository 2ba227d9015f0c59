/*
 * Builds materials and textures, reports their links to a visitor, and deletes each one together
 * with what it references. Deleting a material goes on to its texture, and deleting a texture goes
 * on to its bitmap. Deletion through the undo manager passes each level to that level's own
 * DeleteByUndoManager. Fast deletion frees the texture or bitmap directly, but skips one that an
 * undo history still holds.
 */
#include "model/material.h"

#include "entities/recording.h"

CMaterial::CMaterial(std::wstring n, const CVector3D& c, bool useOpacity, double alpha, CTexture* texture)
    : name(std::move(n)), color(c), use_opacity(useOpacity), opacity(alpha), texture_(texture) {}

CMaterial* CMaterial::Load(std::wstring name, const CVector3D& color, bool useOpacity, double opacity,
                           CTexture* texture) {
  return new CMaterial(std::move(name), color, useOpacity, opacity, texture);
}

void CMaterial::VisitLinks(LinkVisitor& visit) const {
  // The base class reports its links first, then the material adds its texture under its own link
  // kind.
  CEntity::VisitLinks(visit);
  visit(Link::kMaterialTexture, texture_);
}

void CMaterial::DeleteByUndoManager() {
  if (texture_) texture_->DeleteByUndoManager();
  RecordDeletion(this);
}

// A texture (or bitmap) that an undo history holds is left to that history.
void CMaterial::FastDelete() {
  if (texture_ && !texture_->HeldByHistory()) texture_->FastDelete();
  DeleteThis();
}

CTexture::CTexture(std::wstring n, double sizeU, double sizeV, CDib* dib)
    : name(std::move(n)), size_u(sizeU), size_v(sizeV), dib_(dib) {}

CTexture* CTexture::Load(std::wstring name, double sizeU, double sizeV, CDib* dib) {
  return new CTexture(std::move(name), sizeU, sizeV, dib);
}

void CTexture::VisitLinks(LinkVisitor& visit) const {
  CEntity::VisitLinks(visit);
  visit(Link::kTextureBitmap, dib_);
}

void CTexture::DeleteByUndoManager() {
  if (dib_) dib_->DeleteByUndoManager();
  RecordDeletion(this);
}

void CTexture::FastDelete() {
  if (dib_ && !dib_->HeldByHistory()) dib_->FastDelete();
  DeleteThis();
}
