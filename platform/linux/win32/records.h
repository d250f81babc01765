// Records and helpers shared by the files of the windowing half. Internal to
// platform/linux/win32: everything is process-wide, fixed-size and used from
// the program's one thread.
#pragma once

#include "platform/linux/include/win32.h"

#include <SDL2/SDL.h>

// Wayland's, named here without its headers.
struct wl_surface;
struct wl_callback;

namespace win32 {

// A window's drawable (surface.h). It outlives its window while the graphics
// half holds it; a free one has no SDL window.
struct Surface {
    SDL_Window* sdl = nullptr;
    int holds = 0;
    bool orphaned = false; // its window is gone: the last release destroys it
    bool x11Gone = false;  // another X client destroyed its X window
    int drawableWidth = 0; // as SDL last reported it
    int drawableHeight = 0;
    // On Wayland only (frame_callbacks.cpp): the window's Wayland surface,
    // and the frame callback that a real present asked for, still unanswered.
    ::wl_surface* wayland = nullptr;
    ::wl_callback* frame = nullptr;
    uint32_t frameAskedMs = 0;
};

} // namespace win32

namespace win32::detail {

constexpr int kMaxClasses = 16;
constexpr int kMaxWindows = 16;
// Each window's, and as many more kept by devices after their windows went.
constexpr int kMaxSurfaces = 2 * kMaxWindows;
constexpr int kMaxClassName = 256; // Windows limits class names to 256 characters
// No window is larger on a side than the largest back buffer
// (D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION), whatever X allows (size_limit.cpp).
constexpr int kLargestWindowSide = 16384;

// Error codes that win32.h does not declare.
constexpr DWORD kErrorNotEnoughQuota = 1816;
// The layer's own code for a failure of SDL's, whose text (FormatMessageW)
// is what SDL said. Bit 29 marks a code as an application's: the platform's
// own codes never have it.
constexpr DWORD kErrorSdl = 0x20000001;

struct ClassRecord {
    bool used;
    ATOM atom;
    WCHAR name[kMaxClassName];
    WNDCLASSW wc; // wc.lpszClassName points at name
    int windows;  // live windows of this class, those being destroyed included
};

struct WindowRecord {
    bool used;
    bool destroying; // inside DestroyWindow: WM_DESTROY or WM_NCDESTROY is running
    uint16_t generation;
    int classIndex;
    WNDPROC proc;
    SDL_Window* sdl;
    Surface* surface;
    uint32_t sdlId;
    bool visible;   // WS_VISIBLE: what ShowWindow last made of it
    bool mapped;    // on screen, as far as the driver has told
    bool minimized; // iconic
    // Fully covered by other windows, as the X server last told; on Wayland,
    // the last real present's frame callback unanswered past its bound.
    bool obscured;
    unsigned long x11Window; // the X11 window whose visibility events count, or 0
    bool sizeSent;           // the last WM_SIZE sent, for deduplication
    WPARAM sentKind;
    int sentWidth;
    int sentHeight;
    void (*altEnter)(void* user);
    void* altEnterUser;
    int windowedWidth; // the client size before full screen, 0 if never
    int windowedHeight;
};

extern ClassRecord classes[kMaxClasses];
extern WindowRecord windows[kMaxWindows];
extern Surface surfaces[kMaxSurfaces];

// Takes a free surface for a new SDL window; null if all are taken.
Surface* AdoptSurface(SDL_Window* sdl);
// Destroys the surface of a window that is gone, or only hides it while the
// graphics half still holds it.
void DropSurface(Surface* surface);
// Asks SDL for the drawable's size again, after it may have changed.
void RefreshDrawableSize(const WindowRecord& record);

// The record behind a live handle (one being destroyed included), or null.
WindowRecord* WindowOf(HWND window);
HWND HandleOf(const WindowRecord& record);
bool IsSdlMaximized(const WindowRecord* record);
HWND WindowBySdlId(uint32_t id);

// Calls the window procedure now, as SendMessage does: 0 for a dead handle.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_SIZE if the client size or the minimised/maximised kind differs
// from the last WM_SIZE sent.
void SendSizeIfChanged(HWND window);

// SDL's swap of the surface's window, the swap everywhere but on Wayland.
void SwapSdlWindow(Surface* surface);
// Wayland's frame callbacks (frame_callbacks.cpp). Once SDL has started on
// Wayland, each swap (a real present) asks for a callback if none is pending,
// and one that finds the pending one unanswered past a bound makes the window
// obscured, until the compositor answers. A new window's surface learns its
// Wayland surface; one that goes, or is shown again, forgets its callback.
void ChooseSwap();
void WatchFrames(Surface& surface);
void ForgetFrame(Surface& surface);

// SDL_Init on first need. False, with the last error set, if SDL cannot start.
bool EnsureSdl();
bool SdlStarted();
// The driver has no window manager behind it (offscreen, dummy), so SDL never
// reports minimising: the probe then sends the events a real driver would.
bool DriverWithoutWindowManager();
bool VideoDriverAsked();
// Whether SDL_Init will choose its X11 driver, from SDL_VIDEODRIVER and
// DISPLAY as they are before it: the X-only settings are made only then.
bool SdlWillChooseX11(const char* asked, const char* display);

// The X display's connection within a time limit (display_connect.cpp),
// before SDL's start: false if the display accepts the connection and does
// not answer its set-up in time. The check's connection is held until
// EndDisplayCheck, after SDL has its own.
bool DisplayAnswersInTime();
void EndDisplayCheck();

// X failures (x11_errors.cpp): the handlers go in before SDL's video start;
// the display of a new window gets the exit handler that keeps Xlib from
// exiting when the connection is lost.
void InstallXErrorHandlers();
void GuardDisplayOf(SDL_Window* window);
void ForgetDisplay();

// timeGetTime without its trace entry, for message times.
uint32_t Milliseconds();

// Moves SDL's pending events into messages: window events reach the window
// procedure at once (as sent messages), keys join the input queue.
void PumpSdlEvents();
// Asks the X server for the visibility events of a new window's X11 window;
// nothing on other drivers.
void WatchVisibility(WindowRecord& record);
// Notes a visibility event among SDL's raw system events, and destroys a
// window whose X window another client destroyed.
void NoteSystemEvent(const SDL_SysWMEvent& event);
// Keeps a new window within the largest back buffer's size, whoever resizes
// it (size_limit.cpp); AnswerResizeRequest makes a resize of another
// client's that came to the window, and is false for any other event.
void LimitWindowSize(const WindowRecord& record);
bool AnswerResizeRequest(const SDL_SysWMEvent& event);
// SDL destroys a window by hiding it first, and on X waits for the server's
// word that it is unmapped: for a window that another client destroyed, this
// queues that word, which the server will never send.
void AnswerUnmapWait(SDL_Window* sdl);
// WM_CLOSE for the main window, once, after SIGTERM or SIGINT
// (close_signals.cpp).
void DeliverCloseSignal();
// From the first window on, SIGTERM and SIGINT close it instead of ending
// the process at once.
void NoteWindowMade();
// Drops queued messages of a window that is going away.
void DropMessagesFor(HWND window);

// Sets the last error to kErrorSdl, keeping SDL's message and the name of
// the SDL call that failed for its text.
void NoteSdlFailure(const char* call);

// Sets the last error and returns the call's failure value.
template <typename T> T Fail(DWORD error, T failure) {
    SetLastError(error);
    return failure;
}

// Probe and process-end resets.
void ResetMessages();
void ResetWindowsAndClasses();

} // namespace win32::detail
