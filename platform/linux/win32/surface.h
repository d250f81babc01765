// What the graphics half needs of a window, and the only way it reaches SDL:
// the window's surface (the drawable its GL context draws into), GL contexts
// on it, the drawable's size, the swap, and the window's visibility, size,
// full screen, synchronous size messages and the Alt+Enter association.
#pragma once

#include "platform/linux/include/win32.h"

#include <cstddef>
#include <cstdint>

namespace win32 {

// A window's drawable; opaque outside the windowing half.
struct Surface;
// A GL context made on a surface.
using GlContext = void*;

// The surface of a live window, or null for a null or dead handle.
Surface* SurfaceOf(HWND window);

// The graphics half holds the surface that its GL context lives on, for as
// long as the context lives. A window destroyed meanwhile loses its handle at
// once, as on Windows, but its surface is only hidden, and goes with the last
// hold: the device's objects can still be released after it.
void HoldSurface(Surface* surface);
void ReleaseSurface(Surface* surface);
// A number that tells surfaces apart, also after one went and another took
// its place.
uint32_t SurfaceSerial(const Surface* surface);

// The drawable's size in pixels, as the window's last size event left it: a
// read of the window's record, refreshed whenever SDL reports a new size, so a
// resize between two frames is never missed.
void GetDrawableSize(const Surface* surface, int* width, int* height);
// Counts the refreshes of any surface's drawable size: a size that the
// graphics half read stays good while this is unchanged, so a frame reads it
// once at most. NOTE: a variable, so that the check costs one load.
extern uint32_t drawableSizeEpoch;

// A GL 4.5 core context on the surface, made current; with `robust`, one
// that loses itself on a GPU reset. Null if the driver refuses.
GlContext CreateGlContext(Surface* surface, bool robust);
// The best context the driver makes on the surface when it refuses 4.5 core
// (its newest core profile, else whatever it has), made current: for saying
// what it offers. Null if it makes none.
GlContext CreateOfferedGlContext(Surface* surface);
// Makes the context current on the surface. Contexts are only ever made
// current on their own surface.
bool MakeGlContextCurrent(Surface* surface, GlContext context);
// The context current on this thread, or null. NOTE: SDL's own function,
// called through a pointer: every layer call checks it, and a function of
// ours around it would double what it costs.
extern GlContext (*const CurrentGlContext)();
// Runs `work(data)` with the context current on a thread of its own with
// `stackBytes` of stack, and makes the context current here again after.
// False, with nothing run, if no thread can be had.
bool RunOnOwnStack(Surface* surface, GlContext context, size_t stackBytes, void (*work)(void*),
                   void* data);
// Deletes the context, leaving none current if it was.
void DeleteGlContext(Surface* surface, GlContext context);
// Presents the surface's back buffer. NOTE: a pointer, chosen when SDL
// starts: on Wayland the swap first asks for the frame callback that
// IsWindowOccluded goes by, and X pays no test for it.
extern void (*SwapSurface)(Surface* surface);
// The swap interval in frames, 0 for none. Not fatal if refused: some GLX
// servers have no swap control and never throttle.
void SetSwapInterval(int interval);

// The X connection was lost: the device behind any window is removed.
bool IsDisplayLost();
// Another X client destroyed the surface's window: nothing may draw to it,
// swap it or make a context current on it again.
bool IsSurfaceGone(const Surface* surface);

// What makes a present occluded: the window is minimised, unmapped by the
// window manager (on another workspace, say) or fully covered by other
// windows; on Wayland, where nothing says so, the compositor has not
// answered the frame callback of the last real present within a bound; or
// the window is past its largest size all the same, which nothing may draw. A
// window that the program hid with ShowWindow, or never showed, is not
// occluded, as on the platform.
bool IsWindowOccluded(HWND window);

// The client area's size in pixels, as GetClientRect answers it: 0 x 0 while
// minimised and for a dead handle.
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

// DXGI's window association: Alt+Enter on this window calls `toggle(user)`
// from inside the message pump. A null toggle removes the association.
void SetAltEnterHandler(HWND window, void (*toggle)(void* user), void* user);

} // namespace win32
