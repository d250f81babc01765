// The SDL window behind a handle, for the windowing half's own files, the
// probe and tests; the graphics half sees only its surface (surface.h).
#pragma once

#include "platform/linux/include/win32.h"

struct SDL_Window;

namespace win32 {

// The SDL window behind a live handle, or null for a null or dead handle.
SDL_Window* SdlWindowOf(HWND window);

} // namespace win32
