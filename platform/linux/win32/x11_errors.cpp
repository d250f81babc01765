// The layer owns every X failure. Xlib's default error handler prints and
// calls exit(1) on any protocol error (a GLX context the driver cannot make
// is one), and its default I/O error handling exits when the server goes
// away: either would end the program with a code that means something else
// and without its line. Here a protocol error is noted and the call that
// caused it fails by its own result; a lost connection marks the display
// lost, which the device reports as removed, and the program winds down.
#include "platform/linux/win32/records.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <csignal>

namespace {

volatile sig_atomic_t displayLost = 0;
Display* guardedDisplay = nullptr;

int OnProtocolError(Display*, XErrorEvent*) {
    return 0;
}

void OnConnectionLostExit(Display*, void*) {
    displayLost = 1;
}

// NOTE: Xlib exits after this returns, unless the display has an exit
// handler of its own (XSetIOErrorExitHandler, libX11 1.8), the one above,
// which returns. Xlib takes the handler before calling this, so the window's
// display gets it up front (GuardDisplayOf); any other display SDL opened
// gets it here, for its later calls.
int OnConnectionLost(Display* display) {
    displayLost = 1;
    XSetIOErrorExitHandler(display, OnConnectionLostExit, nullptr);
    return 0;
}

} // namespace

namespace win32 {

bool IsDisplayLost() {
    return displayLost != 0;
}

} // namespace win32

namespace win32::detail {

// Before SDL's video start: SDL's own safety-net handler then passes X errors
// on to ours instead of to Xlib's default. A write to a server that has just
// gone away must reach the lost connection's handler as EPIPE: by default its
// SIGPIPE would end the process before the device could report the loss.
void InstallXErrorHandlers() {
    std::signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(OnProtocolError);
    XSetIOErrorHandler(OnConnectionLost);
}

// The exit handler is per display: set on the one SDL opened, once it has a
// window on it.
void GuardDisplayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    if (info.info.x11.display == guardedDisplay)
        return;
    guardedDisplay = info.info.x11.display;
    XSetIOErrorExitHandler(guardedDisplay, OnConnectionLostExit, nullptr);
}

void ForgetDisplay() {
    guardedDisplay = nullptr;
}

} // namespace win32::detail
