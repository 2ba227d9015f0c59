#pragma once

#include <memory>

#include "binding/registration.h"
#include "entities/enumerator.h"

// Binds an Enum... method: each call returns a new Python-owned iterator that
// keeps the entity's wrapper alive (and raises once that entity is destroyed).
template <class Cls, class T>
void DefEnum(Cls& cls, const char* name, std::unique_ptr<EntityIterator> (T::*method)() const) {
  cls.def(name, method, py::keep_alive<0, 1>());
}
