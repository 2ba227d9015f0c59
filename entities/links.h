#pragma once

// The links an entity holds to other entities, each with its kind. Every
// class with links declares them in its VisitLinks (CEntity's reports the
// parent component); the kernel's enumerations of an entity's links go
// through ForEachLink (entities/traversal.h), which picks kinds by mask.

#include <cstdint>

class CComponent;
class CEntity;
class CMaterial;

enum class Link : uint32_t {
  kParentComponent = 1u << 0,      // any entity → the component it belongs to
  kVertexEdge = 1u << 1,           // vertex → each edge it lists
  kEdgeVertex = 1u << 2,           // edge → its start, then its end vertex
  kEdgeRingHead = 1u << 3,         // edge → the head of its ring of uses
  kEdgeCurve = 1u << 4,            // edge → its curve
  kUseEdge = 1u << 5,              // edge use → its edge
  kUseLoop = 1u << 6,              // edge use → its loop
  kUsePrev = 1u << 7,              // edge use → the use before it in its loop
  kUseNext = 1u << 8,              // edge use → the use after it in its loop
  kUsePartner = 1u << 9,           // edge use → the next use in its edge's ring
  kLoopFace = 1u << 10,            // loop → its face
  kLoopHead = 1u << 11,            // loop → the head of its cycle
  kFaceLoop = 1u << 12,            // face → each loop, the outer one first
  kFaceTextureCoords = 1u << 13,   // face → its texture coordinates
  kFaceMaterial = 1u << 14,        // face → its material
  kCurveEndEdge = 1u << 15,        // curve → its first, then its last edge
  kInstanceDefinition = 1u << 16,  // component instance → its definition
  kInstanceMaterial = 1u << 17,    // component instance → its material
  kMaterialTexture = 1u << 18,     // material → its texture
  kTextureBitmap = 1u << 19,       // texture → its bitmap
};

using LinkMask = uint32_t;
constexpr LinkMask Mask(Link kind) { return static_cast<LinkMask>(kind); }
constexpr LinkMask operator|(Link a, Link b) { return Mask(a) | Mask(b); }
constexpr LinkMask operator|(LinkMask a, Link b) { return a | Mask(b); }

constexpr LinkMask kAllLinks = (Mask(Link::kTextureBitmap) << 1) - 1;
// The links between vertices, edges, uses, loops, faces and curves.
constexpr LinkMask kTopologyLinks = Link::kVertexEdge | Link::kEdgeVertex | Link::kEdgeRingHead | Link::kEdgeCurve |
                                    Link::kUseEdge | Link::kUseLoop | Link::kUsePrev | Link::kUseNext |
                                    Link::kUsePartner | Link::kLoopFace | Link::kLoopHead | Link::kFaceLoop |
                                    Link::kCurveEndEdge;

// Receives an entity's links from its VisitLinks. A link of a kind outside
// the mask, or a null one, is not passed on; a class asks Wants before a
// link that costs anything to produce.
class LinkVisitor {
 public:
  explicit LinkVisitor(LinkMask mask) : mask_(mask) {}
  bool Wants(Link kind) const { return (mask_ & Mask(kind)) != 0; }
  void operator()(Link kind, CEntity* target) {
    if (target && Wants(kind)) Visit(kind, target);
  }

 protected:
  ~LinkVisitor() = default;
  virtual void Visit(Link kind, CEntity* target) = 0;

 private:
  LinkMask mask_;
};

// Components and materials are entities of the model layer, whose classes
// this layer does not see: the model installs, at load, how one of them is
// seen as the entity it is, so that links to them can be reported. Null for
// null.
struct ModelEntityCasts {
  CEntity* (*component)(CComponent* c) = nullptr;
  CEntity* (*material)(CMaterial* m) = nullptr;
};
void SetModelEntityCasts(const ModelEntityCasts& casts);
CEntity* AsEntity(CComponent* c);
CEntity* AsEntity(CMaterial* m);
