// Dump: one line of an entity's own fields and links (linked entities by
// identifier), for comparing states in recording and undo tests. The entity's
// own identifier is left out, so a deletion mark alone is not a change.
#include <sstream>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "geometry/format.h"
#include "model/material.h"
#include "recording_double.h"

namespace {

// A link to a destroyed entity (an entity no check reaches may keep one)
// shows as such instead of reading freed memory.
std::string Id(const CEntity* e) {
  if (!e) return "null";
  return entity_pool::Live(e) ? std::to_string(e->GetID()) : "freed";
}

}  // namespace

std::string Dump(const CEntity* e) {
  std::ostringstream out;
  out << e->GetClassName() << "#type" << e->Type();
  if (auto* d = dynamic_cast<const CDrawingElement*>(e)) out << " hidden=" << d->IsHide();
  if (auto* v = dynamic_cast<const CVertex*>(e)) {
    out << " p=" << ToString(v->position) << " edges=[";
    for (int i = 0; i < v->GetEdgeCount(); ++i) out << Id(v->GetEdgeByIndex(i)) << ",";
    out << "] cap=" << v->GetEdgeCapacity();
  } else if (auto* ed = dynamic_cast<const CEdge*>(e)) {
    out << " start=" << Id(ed->GetStartVertex()) << " end=" << Id(ed->GetEndVertex())
        << " head=" << Id(ed->GetEdgeUseHead()) << " curve=" << Id(ed->GetCurve())
        << " dir=" << ed->GetCachedCurveDir() << " soft=" << ed->IsSoft()
        << " smooth=" << ed->IsSmooth();
  } else if (auto* u = dynamic_cast<const CEdgeUse*>(e)) {
    out << " edge=" << Id(u->GetEdge()) << " rev=" << u->IsEdgeReversed() << " loop=" << Id(u->GetParentLoop())
        << " prev=" << Id(u->Prev()) << " next=" << Id(u->Next()) << " partner=" << Id(u->Partner());
  } else if (auto* l = dynamic_cast<const CLoop*>(e)) {
    out << " face=" << Id(l->GetParentFace()) << " head=" << Id(l->GetEdgeUseHead()) << " outer=" << l->IsOuterLoop()
        << " convex=" << l->IsConvex();
  } else if (auto* f = dynamic_cast<const CFace*>(e)) {
    out << " plane=" << ToString(f->GetPlane()) << " loops=[";
    for (int i = 0; i < f->GetNumLoops(); ++i) out << Id(f->GetLoop(i)) << ",";
    out << "] material=" << Id(f->GetMaterial()) << " coords=" << Id(f->GetTextureCoords());
  } else if (auto* c = dynamic_cast<const CCurve*>(e)) {
    out << " first=" << Id(c->GetFirstEdge()) << " last=" << Id(c->GetLastEdge())
        << " count=" << c->GetCurveEdgeCount();
  } else if (auto* g = dynamic_cast<const CGuideLine*>(e)) {
    out << " orig=" << ToString(g->orig) << " dir=" << ToString(g->dir);
  }
  return out.str();
}
