/*
 * Filters a component's child instances against a view volume into shared records, then draws each
 * record's cached geometry pass by pass under the instance's placement. DoFilter sets only the
 * instance and the mirror flag, so other code must set model_cache and material before DrawPass,
 * which skips records that lack either. Cache slot 0 is routed by material: pass 0 draws it for
 * default-kind materials, pass 1 for other kinds with the material bound, and pass 3 again for
 * materials with opacity. Slots 1, 2 and 3 go to passes 1, 2 and 3.
 */
#include "render/filtered_instance.h"

#include <epoxy/gl.h>

#include "model/component.h"
#include "model/material.h"

CComponentInstance* InstanceInfo::GetInstance() const { return static_cast<CComponentInstance*>(inst_.get()); }

void InstanceInfo::SetInstance(CComponentInstance* instance) {
  inst_ = instance;
  hasInstance_ = instance != nullptr;
}

bool InstanceInfo::InstanceDestroyed() const { return hasInstance_ && !inst_.get(); }

void CFilteredInstance::DoFilter(const CComponent& component, const CGeomFilterVolume& volume) {
  for (int i = 0; i < component.getNumChildren(); ++i) {
    CComponentInstance* instance = component.getChild(i);
    if (instance->IsHide()) continue;
    const CComponentDefinition* definition = instance->GetDefinition();
    if (!definition) continue;  // nothing placed, nothing to draw
    const CMatrix& placement = instance->GetTransform();
    // The definition box is placed first, so the test runs in the component's space.
    if (!volume.TestBoundingBox(placement.TransformBoundingBox(definition->GetBoundingBox()))) continue;
    auto record = std::make_shared<InstanceInfo>();
    record->SetInstance(instance);
    // A negative determinant means the placement reflects, which reverses the winding of every
    // face.
    record->is_mirror = placement.RotDeterminant() < 0;
    records_.push_back(std::move(record));
  }
}

void CFilteredInstance::DrawInst(const InstanceInfo& info, int pass) {
  const CComponentInstance* instance = info.GetInstance();
  // Nothing is drawn for a destroyed instance or a record with no cache.
  if (!instance || !info.model_cache) return;
  const CMatrix& t = instance->GetTransform();
  const std::array<double, 12>& e = t.E;
  // Column-major; the homogeneous divide by 1/s applies the uniform scale.
  const GLdouble m[16] = {e[0], e[3], e[6], 0, e[1], e[4], e[7], 0, e[2], e[5], e[8], 0,
                          e[9], e[10], e[11], 1.0 / t.scale};
  glPushMatrix();
  // The divide scales the whole result, translation included: with scale 2, w is 0.5, so a point
  // placed at (1,0,0) lands at (2,0,0).
  glMultMatrixd(m);
  glFrontFace(info.is_mirror ? GL_CW : GL_CCW);
  info.model_cache->Draw(pass);
  // Restores the default winding so that later draws see counter-clockwise front faces.
  if (info.is_mirror) glFrontFace(GL_CCW);
  glPopMatrix();
}

void CFilteredInstance::DrawPass(int pass) const {
  for (const auto& record : records_) {
    const CModelCache* cache = record->model_cache.get();
    const CBaseMaterial* material = record->material.get();
    if (!cache || !material) continue;
    switch (pass) {
      case 0:
        if (cache->HasGeomtry(0) && material->type == 0) DrawInst(*record, 0);
        break;
      case 1:
        // The definition's default-material faces take the instance's material.
        if (material->type != 0 && cache->HasGeomtry(0)) {
          material->Bind();
          DrawInst(*record, 0);
        }
        if (cache->HasGeomtry(1)) {
          material->Bind();
          DrawInst(*record, 1);
        }
        break;
      case 2:
        if (cache->HasGeomtry(2)) {
          // No material is bound in this pass; slot 2 takes only the flat colour set here.
          if (record->is_selected)
            glColor3f(0, 1, 0);
          else
            glColor3f(0, 0, 0);
          DrawInst(*record, 2);
        }
        break;
      case 3:
        // For a non-default kind with opacity, slot 0 is drawn here as well as in pass 1.
        if (material->IsOpacity() && cache->HasGeomtry(0)) {
          material->Bind();
          DrawInst(*record, 0);
        }
        if (cache->HasGeomtry(3)) {
          material->Bind();
          DrawInst(*record, 3);
        }
        break;
      default:
        break;
    }
  }
}
