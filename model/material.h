#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entities/entity.h"
#include "geometry/vector.h"

class CTexture;
class CDib;

// Colour, optional opacity and optional texture of faces and instances.
// Edits are not undoable: no setter records and no snapshot is taken.
class CMaterial : public CEntity {
 public:
  CMaterial(std::wstring name, const CVector3D& color, bool useOpacity, double opacity, CTexture* texture);
  static CMaterial* Load(std::wstring name, const CVector3D& color, bool useOpacity, double opacity,
                         CTexture* texture);

  int Type() const override { return kTypeMaterial; }
  // Both delete the texture (and its bitmap) first.
  void DeleteByUndoManager() override;
  void FastDelete() override;

  void SetName(std::wstring n) { name = std::move(n); }
  void VisitLinks(LinkVisitor& visit) const override;
  void DropLinksTo(const CEntity* dead) override {
    if (Names(texture_, dead)) texture_ = nullptr;
  }
  CTexture* GetTexture() const { return texture_; }
  void SetTexture(CTexture* t) { texture_ = t; }

  std::wstring name;
  CVector3D color;
  bool use_opacity = false;
  double opacity = 1;

 private:
  CTexture* texture_ = nullptr;
};

// An image repeated over faces every size_u × size_v model units.
class CTexture : public CEntity {
 public:
  CTexture(std::wstring name, double sizeU, double sizeV, CDib* dib);
  static CTexture* Load(std::wstring name, double sizeU, double sizeV, CDib* dib);

  int Type() const override { return kTypeTexture; }
  // Both delete the bitmap first.
  void DeleteByUndoManager() override;
  void FastDelete() override;

  const std::wstring& GetName() const { return name; }
  void VisitLinks(LinkVisitor& visit) const override;
  void DropLinksTo(const CEntity* dead) override {
    if (Names(dib_, dead)) dib_ = nullptr;
  }
  CDib* GetDib() const { return dib_; }
  void SetDib(CDib* d) { dib_ = d; }

  std::wstring name;
  double size_u = 1;
  double size_v = 1;

 private:
  CDib* dib_ = nullptr;
};

// An opaque block of image bytes.
class CDib : public CEntity {
 public:
  explicit CDib(std::vector<uint8_t> data) : data_(std::move(data)) {}
  static CDib* Load(std::vector<uint8_t> data) { return new CDib(std::move(data)); }

  int GetLength() const { return static_cast<int>(data_.size()); }
  const std::vector<uint8_t>& GetData() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};
