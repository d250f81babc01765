// The probe's window and input controls, as SDL events on SDL's own queue.
#include "platform/linux/probe/probe_window.h"
#include "platform/linux/win32/records.h"
#include "platform/linux/win32/keys.h"
#include "platform/linux/win32/sdl_window.h"
#include "platform/linux/win32/surface.h"

namespace {

// One mask for all windows, changed by each modifier press and release and copied into each key
// event. It outlives a single call, so a modifier left down would reach the next test's keys if
// ResetWindows did not clear it.
Uint16 heldModifiers = KMOD_NONE;

// A modifier maps to its left-hand key. For other keys the result is KMOD_NONE, with which
// PushKey's set and clear steps leave the mask unchanged.
Uint16 ModifierOf(UINT vk) {
    switch (vk) {
    case VK_MENU:
        return KMOD_LALT;
    case VK_CONTROL:
        return KMOD_LCTRL;
    case VK_SHIFT:
        return KMOD_LSHIFT;
    default:
        return KMOD_NONE;
    }
}

// SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a negative
// value on an error, so just 1 counts as success.
bool PushWindowEvent(SDL_Window* window, SDL_WindowEventID id) {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.timestamp = SDL_GetTicks();
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = static_cast<Uint8>(id);
    return SDL_PushEvent(&event) == 1;
}

// A key event as SDL's keyboard code sends it: the modifier state already
// includes a modifier being pressed and no longer includes one released.
bool PushKey(HWND handle, UINT vk, bool down, bool repeat) {
    SDL_Window* window = win32::SdlWindowOf(handle);
    const win32::detail::KeyInfo* key = win32::detail::KeyFromVirtualKey(vk);
    // Checked before the mask changes, so a refused key leaves no modifier held.
    if (window == nullptr || key == nullptr)
        return false;
    // The mask changes before it is copied into the event. For Alt down, Enter down, Alt up, the
    // events carry KMOD_LALT, KMOD_LALT and KMOD_NONE.
    if (down)
        heldModifiers |= ModifierOf(vk);
    else
        heldModifiers &= static_cast<Uint16>(~ModifierOf(vk));
    SDL_Event event{};
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = key->scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key->scancode);
    event.key.keysym.mod = heldModifiers;
    return SDL_PushEvent(&event) == 1;
}

} // namespace

namespace probe {

bool MinimizeWindow(HWND window) {
    SDL_Window* sdl = win32::SdlWindowOf(window);
    if (sdl == nullptr)
        return false;
    // With a window manager SDL is just asked, and true does not mean that the window is minimised
    // yet. Without one, the two events are queued here, and the second is not sent if the first is
    // refused.
    if (!win32::detail::DriverWithoutWindowManager()) {
        SDL_MinimizeWindow(sdl);
        return true;
    }
    return PushWindowEvent(sdl, SDL_WINDOWEVENT_HIDDEN) &&
           PushWindowEvent(sdl, SDL_WINDOWEVENT_MINIMIZED);
}

bool HideWindow(HWND window) {
    SDL_Window* sdl = win32::SdlWindowOf(window);
    if (sdl == nullptr)
        return false;
    SDL_HideWindow(sdl);
    return true;
}

bool RestoreWindow(HWND window) {
    win32::detail::WindowRecord* record = win32::detail::WindowOf(window);
    if (record == nullptr)
        return false;
    // The layer's own record decides, not SDL's window flags. A window that is hidden but not
    // minimised takes the SDL_ShowWindow path below.
    if (record->minimized) {
        if (!win32::detail::DriverWithoutWindowManager()) {
            SDL_RestoreWindow(record->sdl);
            return true;
        }
        return PushWindowEvent(record->sdl, SDL_WINDOWEVENT_RESTORED) &&
               PushWindowEvent(record->sdl, SDL_WINDOWEVENT_SHOWN);
    }
    SDL_ShowWindow(record->sdl);
    return true;
}

bool ResizeWindow(HWND window, int clientWidth, int clientHeight) {
    SDL_Window* sdl = win32::SdlWindowOf(window);
    // SDL_SetWindowSize returns nothing, so sizes of zero or less are refused here, where the
    // caller can be told.
    if (sdl == nullptr || clientWidth <= 0 || clientHeight <= 0)
        return false;
    SDL_SetWindowSize(sdl, clientWidth, clientHeight);
    return true;
}

bool ClickCloseButton(HWND window) {
    SDL_Window* sdl = win32::SdlWindowOf(window);
    return sdl != nullptr && PushWindowEvent(sdl, SDL_WINDOWEVENT_CLOSE);
}

bool KeyDown(HWND window, UINT vk) {
    return PushKey(window, vk, true, false);
}

// Sends repeats alone, without the first press, so call KeyDown before it. Zero or negative
// `times` sends nothing and returns true; after a failure the events already queued stay there.
bool KeyRepeat(HWND window, UINT vk, int times) {
    for (int i = 0; i < times; ++i) {
        if (!PushKey(window, vk, true, true))
            return false;
    }
    return true;
}

bool KeyUp(HWND window, UINT vk) {
    return PushKey(window, vk, false, false);
}

bool PressKey(HWND window, UINT vk) {
    return KeyDown(window, vk) && KeyUp(window, vk);
}

void ResetWindows() {
    heldModifiers = KMOD_NONE;
    win32::detail::ResetWindowsAndClasses();
    win32::detail::ResetMessages();
    // Comes last, so that an error code set during the two resets does not carry over into the
    // next test.
    SetLastError(ERROR_SUCCESS);
}

} // namespace probe
