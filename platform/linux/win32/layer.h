// What the windowing half offers beyond the Win32 calls and the seam: the
// module instance, icon images (resources.h), the pieces of the process entry
// and the text conversions. Internal to the layer, its entry and tests.
#pragma once

#include "platform/linux/include/resources.h"
#include "platform/linux/include/win32.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace win32 {

// The handle wWinMain receives: an opaque non-null value of the layer's own.
HINSTANCE ModuleInstance();

// Windows' lpCmdLine: the arguments after the program's name, joined with
// spaces and quoted as CommandLineToArgvW would split them back.
std::wstring CommandLineFromArgs(int argc, const char* const* argv);

// SIGTERM and SIGINT become WM_CLOSE for the main window, delivered by the
// message pump. For the process entry only.
void InstallCloseSignals();

// Ends SDL at process exit, after wWinMain has returned.
void ShutdownAtExit();

// UTF-32 (or UTF-16 surrogate pairs) to UTF-8 into a fixed buffer, always
// terminated and never cut inside a character. Returns the bytes written,
// without the terminator. Characters that are not valid become U+FFFD.
size_t Utf8FromWide(const wchar_t* text, char* out, size_t capacity);
// The same into a string of any length; null gives an empty string.
std::string Utf8FromWide(const wchar_t* text);
// UTF-8 to wide characters; bytes that are not valid UTF-8 become U+FFFD.
std::wstring WideFromUtf8(const char* text);

// The winmm clock from a CLOCK_MONOTONIC reading: milliseconds modulo 2^32.
uint32_t MillisecondsOf(int64_t seconds, int64_t nanoseconds);

} // namespace win32
