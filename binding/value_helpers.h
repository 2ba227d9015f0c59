#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

// Raises IndexError unless 0 <= i < count.
inline void CheckIndex(int i, int count, const char* what) {
  if (i >= 0 && i < count) return;
  const std::string head = std::string(what) + " index " + std::to_string(i) + " out of range";
  if (count <= 0) throw py::index_error(head + ": the list is empty");
  throw py::index_error(head + " 0.." + std::to_string(count - 1));
}

// Raises ValueError unless a data list holds at least the values needed.
inline void CheckDataLength(size_t have, size_t need, const char* what) {
  if (have < need)
    throw py::value_error(std::string(what) + " needs at least " + std::to_string(need) +
                          " values, got " + std::to_string(have));
}

// __repr__ from the kernel's text form of a value type.
template <class Cls>
void DefRepr(Cls& cls) {
  using T = typename Cls::type;
  cls.def("__repr__", [](const T& v) { return ToString(v); }, "The value in the kernel's text form.");
}
