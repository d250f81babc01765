// The keys the layer knows: SDL's USB scancodes beside Windows' virtual-key
// codes and the set-1 scan codes that key messages carry in lParam.
#pragma once

#include "platform/linux/include/win32.h"

#include <SDL2/SDL.h>

namespace win32::detail {

struct KeyInfo {
    SDL_Scancode scancode;
    BYTE vk;
    BYTE scan;     // set-1 make code, lParam bits 16..23
    bool extended; // lParam bit 24: the E0-prefixed keys (arrows, right Ctrl and Alt, ...)
};

// The key behind an SDL key event, or null for a key the layer does not map.
// The virtual key of letters and digits follows the keyboard layout, as
// Windows' does; the scan code stays the physical key's.
const KeyInfo* KeyFromSdl(SDL_Scancode scancode, SDL_Keycode sym, BYTE* vk);
#ifdef KORVEX_PROBE
// The first physical key that gives `vk`, for the probe; null if none.
const KeyInfo* KeyFromVirtualKey(UINT vk);
#endif

} // namespace win32::detail
