/*
 * Sends kernel text to the installed sink, or to standard output when none is set; KernelPrintf
 * measures the formatted length first, then formats into a string of exactly that size.
 */
#include "base/kernel_output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

KernelOutputSink g_sink = nullptr;

}  // namespace

void SetKernelOutputSink(KernelOutputSink sink) { g_sink = sink; }

void KernelPrint(std::string_view text) {
  if (g_sink)
    g_sink(text);
  else
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void KernelPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring consumes a va_list, so it works on a copy and args stays usable for the second pass.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    KernelPrint(text);
  }
  va_end(args);
}
