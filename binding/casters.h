#pragma once

// Type casters shared by every binding unit (include before any use of the
// types below, so that all units agree on them).
//
// How kernel-owned entities cross into Python:
//
// - Every entity class uses the holder EntityHolder<T>. A wrapper is a
//   non-owning reference (no holder constructed), owning (holder constructed;
//   the one case is a definition handed to Python), or retired.
// - A retired wrapper's value pointer is one of two sentinels: the entity was
//   destroyed by the kernel, or it was adopted by the kernel. Every load of an
//   entity (self or argument) and of a value-member view goes through the
//   casters below, which raise instead of handing a sentinel to the kernel.
// - Entity results default to non-owning references, come back as the most
//   derived bound class, and reuse the live wrapper of the same entity.
// - None is refused for entity arguments unless the parameter is OrNone<T>.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "model/validity.h"
#include "geometry/geometry.h"
#include "model/component.h"
#include "model/entity_factory.h"
#include "entities/enumerator.h"
#include "model/material.h"
#include "model/model.h"
#include "model/references.h"
#include "model/undo_manager.h"
#include "operations/mesh.h"

namespace py = pybind11;

// Deletes an entity that a wrapper owns (a definition handed to Python that
// was never adopted): a component's contents go with it. One that the kernel
// has taken over in the meantime (a model or component lists it, the undo
// history names it) stays with the kernel.
struct EntityDeleter {
  void operator()(CEntity* e) const {
    // (Its own entities go with it.)
    if (ForEachReferrer(e, [](const Referrer& r) { return r.kind != LinkKind::kListedChild; })) return;
    if (auto* c = dynamic_cast<CComponent*>(e)) c->ReleaseContents();
    e->DeleteThis();
  }
};
template <class T>
using EntityHolder = std::unique_ptr<T, EntityDeleter>;

// An entity argument that may be None (passed to the kernel as null).
template <class T>
struct OrNone {
  T* ptr = nullptr;
  operator T*() const { return ptr; }
};

// An entity the call has just made (a class's static Load), returned as a
// non-owning reference of its most derived class like any other entity.
// Nothing can be registered at its address yet (a destroyed entity's wrappers
// leave the registry), so the new wrapper is made without pybind11's search
// for an existing one: a lookup in the table of every live wrapper, which a
// file being loaded fills with millions.
template <class T>
struct Fresh {
  T* ptr = nullptr;
};

namespace wrapper_state {
// Value pointers of retired wrappers.
inline char deleted;
inline char disowned;

// Raises for a retired wrapper: ReferenceError when its entity was destroyed,
// RuntimeError when the kernel adopted it.
void CheckUsable(const void* value, py::handle src);

// Installs the kernel hook that retires wrappers of destroyed entities.
void InstallDestroyedHook();
// A script was handed a live view of v's position: v counts as changed at
// every check until the view is gone.
void NotePositionView(CVertex* v);

// The value pointer of a wrapper (possibly a sentinel), without checks.
void* RawValue(py::handle self);

// Releases an owning wrapper's entity to the kernel and retires the wrapper.
void Adopt(py::handle self);
}  // namespace wrapper_state

namespace pybind11::detail {

// Values and kernel objects alike: None is refused (a TypeError like any
// other mismatch), and a retired wrapper raises instead of reaching the kernel.
template <class T>
class ValueCaster : public type_caster_base<T> {
  using Base = type_caster_base<T>;

 public:
  bool load(handle src, bool convert) {
    if (src.is_none()) return false;
    if (!Base::load(src, convert)) return false;
    wrapper_state::CheckUsable(this->value, src);
    return true;
  }
};

// Kernel-owned objects also come back as non-owning references by default.
template <class T>
class EntityCaster : public ValueCaster<T> {
  using Base = type_caster_base<T>;

 public:
  static handle cast(const T* src, return_value_policy policy, handle parent) {
    if (policy == return_value_policy::automatic || policy == return_value_policy::automatic_reference)
      policy = return_value_policy::reference;
    return Base::cast(src, policy, parent);
  }
  static handle cast(const T& src, return_value_policy policy, handle parent) {
    return cast(&src, policy, parent);
  }
};

template <class T>
struct type_caster<OrNone<T>> {
  PYBIND11_TYPE_CASTER(OrNone<T>, const_name("Optional[") + make_caster<T>::name + const_name("]"));
  bool load(handle src, bool convert) {
    if (src.is_none()) {
      value.ptr = nullptr;
      return true;
    }
    make_caster<T> inner;
    if (!inner.load(src, convert)) return false;
    value.ptr = cast_op<T*>(inner);
    return true;
  }
  static handle cast(const OrNone<T>& src, return_value_policy policy, handle parent) {
    return make_caster<T>::cast(src.ptr, policy, parent);
  }
};

template <class T>
struct type_caster<Fresh<T>> {
  PYBIND11_TYPE_CASTER(Fresh<T>, make_caster<T>::name);
  static handle cast(const Fresh<T>& src, return_value_policy, handle) {
    const auto [value, tinfo] = type_caster_base<T>::src_and_type(src.ptr);
    if (!value || !tinfo) return make_caster<T>::cast(src.ptr, return_value_policy::reference, handle());
    object wrapper = reinterpret_steal<object>(make_new_instance(tinfo->type));
    auto* inst = reinterpret_cast<instance*>(wrapper.ptr());
    inst->owned = false;
    values_and_holders(inst).begin()->value_ptr() = const_cast<void*>(value);
    tinfo->init_instance(inst, nullptr);
    return wrapper.release();
  }
};

#define BREP_ENTITY_CASTER(T) \
  template <>                 \
  class type_caster<T> : public EntityCaster<T> {};
BREP_ENTITY_CASTER(CEntity)
BREP_ENTITY_CASTER(CDrawingElement)
BREP_ENTITY_CASTER(CVertex)
BREP_ENTITY_CASTER(CEdge)
BREP_ENTITY_CASTER(CEdgeUse)
BREP_ENTITY_CASTER(CLoop)
BREP_ENTITY_CASTER(CFace)
BREP_ENTITY_CASTER(CFaceTextureCoords)
BREP_ENTITY_CASTER(CCurve)
BREP_ENTITY_CASTER(CArcCurve)
BREP_ENTITY_CASTER(CGuideLine)
BREP_ENTITY_CASTER(CMaterial)
BREP_ENTITY_CASTER(CTexture)
BREP_ENTITY_CASTER(CDib)
BREP_ENTITY_CASTER(CComponent)
BREP_ENTITY_CASTER(CComponentDefinition)
BREP_ENTITY_CASTER(CComponentInstance)
// Other kernel objects that Python reaches by reference follow the same rules.
BREP_ENTITY_CASTER(CModel)
BREP_ENTITY_CASTER(CUndoManager)
BREP_ENTITY_CASTER(ValidityMessage)
#undef BREP_ENTITY_CASTER

#define BREP_VALUE_CASTER(T) \
  template <>                \
  class type_caster<T> : public ValueCaster<T> {};
BREP_VALUE_CASTER(CVector2D)
BREP_VALUE_CASTER(CVector3D)
BREP_VALUE_CASTER(CPlane)
BREP_VALUE_CASTER(CBoundingBox)
BREP_VALUE_CASTER(CMatrix33)
BREP_VALUE_CASTER(CMatrix)
BREP_VALUE_CASTER(CStraightLine)
BREP_VALUE_CASTER(CCircle3d)
BREP_VALUE_CASTER(CArc3d)
// Python-owned kernel objects: None is no more a factory than a vector.
BREP_VALUE_CASTER(CEntityFactory)
BREP_VALUE_CASTER(CInstancePath)
BREP_VALUE_CASTER(CModelData)
BREP_VALUE_CASTER(IChangeListener)
BREP_VALUE_CASTER(EntityIterator)
BREP_VALUE_CASTER(TriangleMesh)
BREP_VALUE_CASTER(UVHelper)
#undef BREP_VALUE_CASTER

}  // namespace pybind11::detail

// The name of an object's class for messages ("None" for None).
std::string TypeNameOf(py::handle src);

// Converts a Python object that a binding received as a plain object to T.
// An object of another kind raises TypeError naming what was expected and
// what was given; a retired wrapper raises as it does for any argument.
template <class T>
T CastArg(py::handle src, const char* expected) {
  try {
    return src.cast<T>();
  } catch (const py::cast_error&) {
    throw py::type_error(std::string("expected ") + expected + ", got " + TypeNameOf(src));
  }
}

// Entity lists and named sets from Python. Named sets refuse None with
// ValueError "Named set cannot contain None" before the kernel is called.
CEntityList ToNamedSetList(py::handle list);
NamedSets ToNamedSets(py::handle dict);

// py::class_ of an entity class with its base and the entity holder.
template <class T, class... Base>
using EntityClassBinding = py::class_<T, Base..., EntityHolder<T>>;

// A property that is a live view of a value member of an entity: reading
// returns a view that keeps the owner alive; assigning copies the value in.
template <class Cls, class T, class V>
void DefViewProperty(Cls& cls, const char* name, V T::*member, const char* doc) {
  cls.def_property(
      name, [member](T& self) -> V& { return self.*member; },
      [member](T& self, const V& v) { self.*member = v; }, py::return_value_policy::reference_internal, doc);
}
