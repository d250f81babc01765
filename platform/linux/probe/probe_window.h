// Probe controls for windows and input. Each one goes through SDL's event
// path as real input does: the events become messages when the program next
// pumps with PeekMessageW. Where the driver has no window manager (SDL's
// offscreen driver), SDL never reports minimising, so the probe sends the
// events that X11 under a window manager sends.
#pragma once

#include "platform/linux/include/win32.h"

namespace probe {

// Window state. False for a dead handle.
bool MinimizeWindow(HWND window); // HIDDEN, then MINIMIZED
bool HideWindow(HWND window);     // SDL_HideWindow: HIDDEN
bool RestoreWindow(HWND window);  // from minimised or hidden: RESTORED, SHOWN
bool ResizeWindow(HWND window, int clientWidth, int clientHeight); // SDL_SetWindowSize
bool ClickCloseButton(HWND window); // CLOSE, as the window manager's close button

// Keys by virtual-key code, as SDL key events for the window. A modifier held
// with KeyDown (VK_MENU, VK_CONTROL, VK_SHIFT) applies to the keys that follow
// until its KeyUp. False for a dead handle or a key the layer does not map.
bool KeyDown(HWND window, UINT vk);
bool KeyRepeat(HWND window, UINT vk, int times = 1); // auto-repeat of a held key
bool KeyUp(HWND window, UINT vk);
bool PressKey(HWND window, UINT vk); // KeyDown then KeyUp

// Destroys every window (without sending messages, so that window procedures
// of finished tests are never called), unregisters every class, empties the
// queues and drops SDL's pending events, so that each test starts clean.
void ResetWindows();

} // namespace probe
