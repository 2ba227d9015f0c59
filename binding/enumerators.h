#pragma once

#include <memory>

#include "binding/registration.h"
#include "entities/enumerator.h"

// Binds an Enum... method: each call returns a new Python-owned iterator that
// keeps the entity's wrapper alive (and raises once that entity is destroyed).
// Notes when an iterator starts: a walk holds pointers to the entities it
// will visit next, so once the kernel has destroyed any entity after that,
// the next step raises instead of following a pointer that may be stale.
void NoteIteratorStart(const EntityIterator* it);

template <class Cls, class T>
void DefEnum(Cls& cls, const char* name, std::unique_ptr<EntityIterator> (T::*method)() const, const char* doc) {
  cls.def(
      name,
      [method](const T& self) {
        std::unique_ptr<EntityIterator> it = (self.*method)();
        NoteIteratorStart(it.get());
        return it;
      },
      py::keep_alive<0, 1>(), doc);
}
