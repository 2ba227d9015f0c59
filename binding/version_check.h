#pragma once

#include <cctype>
#include <string_view>

// True when the interpreter's version string belongs to the built-for
// major.minor release: "3.8.10 (default...)" matches "3.8", "3.80.1" does not.
inline bool IsCompatibleVersion(std::string_view builtFor, std::string_view running) {
  if (running.substr(0, builtFor.size()) != builtFor) return false;
  return running.size() == builtFor.size() ||
         !std::isdigit(static_cast<unsigned char>(running[builtFor.size()]));
}
