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

template <class T>
T* CEntityFactory::Made(T* e) {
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
