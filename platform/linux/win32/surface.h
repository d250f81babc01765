// What the graphics half of the layer needs from the windowing half: the SDL
// window behind a handle, its visibility and size, full screen, synchronous
// size messages and the Alt+Enter association. Internal to the layer.
#pragma once

#include "platform/linux/include/win32.h"

struct SDL_Window;

namespace win32 {

// The SDL window behind a live handle, or null for a null or dead handle.
SDL_Window* SdlWindowOf(HWND window);

// The X connection was lost: the device behind any window is removed.
bool IsDisplayLost();

// What makes a present occluded: the window is minimised, unmapped by the
// window manager (on another workspace, say) or fully covered by other
// windows. A window that the program hid with ShowWindow, or never showed,
// is not occluded, as on the platform.
bool IsWindowOccluded(HWND window);

// The client area's size in pixels as the window has it, minimised or not
// (GetClientRect answers 0 x 0 while minimised); 0 x 0 for a dead handle.
void GetClientSize(HWND window, int* width, int* height);

// Full screen on the window's display, for DXGI's full-screen state. Going
// full screen keeps the windowed client size, and leaving gives it back, as
// on Windows. EnterFullscreen is false for a dead handle or when the display
// refuses.
bool EnterFullscreen(HWND window);
void LeaveFullscreen(HWND window);
bool IsFullscreen(HWND window);

// Sends WM_SIZE to the window procedure now, from inside the caller, if the
// client size or the minimised/maximised state changed since the last WM_SIZE.
// Windows sends it from inside SetFullscreenState and mode changes; SDL reports
// those changes later as events, so the graphics half calls this right after
// it changes the window.
void SyncWindowSize(HWND window);

// The graphics half holds the SDL window that its GL context lives on, for
// as long as the context lives. A window destroyed meanwhile loses its handle
// at once, as on Windows, but its SDL window is only hidden, and goes with
// the last hold: the device's objects can still be released after it.
void HoldSdlWindow(SDL_Window* window);
void ReleaseSdlWindow(SDL_Window* window);

// DXGI's window association: Alt+Enter on this window calls `toggle(user)`
// from inside the message pump. A null toggle removes the association.
void SetAltEnterHandler(HWND window, void (*toggle)(void* user), void* user);

} // namespace win32
