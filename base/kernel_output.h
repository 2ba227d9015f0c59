#pragma once

#include <string_view>

// Every text the kernel prints goes through here. By default it is written to
// the process's standard output, as the host expects; a host or a test may
// install a sink of its own to capture it (nullptr restores standard output).
using KernelOutputSink = void (*)(std::string_view text);
void SetKernelOutputSink(KernelOutputSink sink);
void KernelPrint(std::string_view text);
void KernelPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
