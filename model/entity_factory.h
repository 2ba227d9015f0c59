#pragma once

#include <unordered_map>
#include <vector>

#include "geometry/vector.h"
#include "base/flat_map.h"

class CComponentDefinition;
class CCurve;
class CComponentInstance;
class CEdge;
class CEdgeUse;
class CEntity;
class CFace;
class CGuideLine;
class CLoop;
class CModel;
class CVertex;

// Creates entities for a model on behalf of tools: each is reported as new to
// the model's own undo manager (whether or not that model is active) and
// listed in creation order for CComponent::BatchAdd. The factory never owns
// the entities.
class CEntityFactory {
 public:
  explicit CEntityFactory(CModel* model);
  ~CEntityFactory();
  CEntityFactory(const CEntityFactory&) = delete;
  CEntityFactory& operator=(const CEntityFactory&) = delete;

  CVertex* NewVertex(const CVector3D& p);
  CEdge* NewEdge(CVertex* start, CVertex* end, bool splitCurve);
  CEdgeUse* NewEdgeUse(CEdge* edge, bool reversed);
  CLoop* NewLoop();
  CFace* NewFace();
  CGuideLine* NewGuideLine();
  CComponentInstance* NewComponentInstance();
  CComponentDefinition* NewComponentDefinition();
  CCurve* NewCurve();

  // Creation order; null where the kernel has destroyed an entity since.
  const std::vector<CEntity*>& Created() const { return created_; }

  // Every live factory drops e from its list (called as e is destroyed).
  static void ForgetEntity(const CEntity* e);

 private:
  template <class T>
  T* Made(T* e);

  CModel* model_;
  std::vector<CEntity*> created_;
  // Slots in created_ by entity, built when the first entity is destroyed
  // while this factory lives, and kept up to date from then on.
  FlatMap<const CEntity*, size_t, nullptr> slots_;
  bool indexed_ = false;
};
