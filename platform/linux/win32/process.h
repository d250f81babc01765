// The process around the windowing half, beyond the Win32 calls: the module
// instance, icon images (resources.h), the pieces of the process entry and the
// winmm clock's arithmetic. For the layer's entry and its tests.
#pragma once

#include "platform/linux/include/resources.h"
#include "platform/linux/include/win32.h"

#include <cstdint>

namespace win32 {

// The handle wWinMain receives: an opaque non-null value of the layer's own.
HINSTANCE ModuleInstance();

// SIGTERM and SIGINT become WM_CLOSE for the main window, delivered by the
// message pump. For the process entry only.
void InstallCloseSignals();

// Ends SDL at process exit, after wWinMain has returned.
void ShutdownAtExit();

// The winmm clock from a CLOCK_MONOTONIC reading: milliseconds modulo 2^32.
uint32_t MillisecondsOf(int64_t seconds, int64_t nanoseconds);

} // namespace win32
