/*
 * Creates kernel entities for one model. Each new entity is recorded with that model's undo
 * manager when it has one, and is listed in creation order. All live factories sit in one
 * process-wide registry, so ForgetEntity can null a destroyed entity's slot in every factory's
 * list. Each factory builds its entity-to-slot index only on the first destruction it sees, and
 * Made keeps that index current from then on.
 */
#include "model/entity_factory.h"

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/model.h"
#include "model/undo_manager.h"

#include <algorithm>

namespace {

// The registry is never freed, so factories destroyed late in the process's exit still find it.
std::vector<CEntityFactory*>& LiveFactories() {
  static auto* live = new std::vector<CEntityFactory*>;
  return *live;
}

}  // namespace

CEntityFactory::CEntityFactory(CModel* model) : model_(model) { LiveFactories().push_back(this); }

CEntityFactory::~CEntityFactory() { std::erase(LiveFactories(), this); }

void CEntityFactory::ForgetEntity(const CEntity* e) {
  for (CEntityFactory* f : LiveFactories()) {
    if (f->created_.empty()) continue;
    // The index is built once from the current list: slot i maps created_[i], null slots are
    // skipped, and try_emplace keeps the first slot when an entity appears twice.
    if (!f->indexed_) {
      for (size_t i = 0; i < f->created_.size(); ++i)
        if (f->created_[i]) f->slots_.try_emplace(f->created_[i], i);
      f->indexed_ = true;
    }
    if (const size_t* slot = f->slots_.find(e)) {
      f->created_[*slot] = nullptr;
      f->slots_.erase(e);
    }
  }
}

template <class T>
T* CEntityFactory::Made(T* e) {
  // Once the index exists, the new entity's slot is the list size before the push. For example,
  // with three entities created, the next one maps to slot 3.
  if (indexed_) slots_.try_emplace(e, created_.size());
  created_.push_back(e);
  if (CUndoManager* manager = model_->UndoManager()) manager->RecordNewEntity(e);
  return e;
}

CVertex* CEntityFactory::NewVertex(const CVector3D& p) { return Made(new CVertex(p)); }
CEdge* CEntityFactory::NewEdge(CVertex* start, CVertex* end, bool splitCurve) {
  return Made(new CEdge(start, end, splitCurve));
}
CEdgeUse* CEntityFactory::NewEdgeUse(CEdge* edge, bool reversed) { return Made(new CEdgeUse(edge, reversed)); }
CLoop* CEntityFactory::NewLoop() { return Made(new CLoop()); }
CFace* CEntityFactory::NewFace() { return Made(new CFace()); }
CGuideLine* CEntityFactory::NewGuideLine() { return Made(new CGuideLine()); }
CComponentInstance* CEntityFactory::NewComponentInstance() { return Made(new CComponentInstance()); }
CComponentDefinition* CEntityFactory::NewComponentDefinition() { return Made(new CComponentDefinition()); }
CCurve* CEntityFactory::NewCurve() { return Made(new CCurve()); }
