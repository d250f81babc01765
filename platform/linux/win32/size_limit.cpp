// No window is larger on a side than the largest back buffer
// (D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION), though X lets any client make one
// of up to 32767: its GL framebuffer would be larger than anything the layer
// may draw, and llvmpipe crashes in the swap of one. A window manager keeps
// every resize within the window's largest size; with none, the window asks
// for another client's resizes (ResizeRedirect) and makes them itself within
// the limit, so that its framebuffer never grows past it, not even before
// the program hears of the new size. Kept apart for Xlib's clashing names,
// as visibility.cpp is.
#include "platform/linux/win32/records.h"

#include <SDL2/SDL_syswm.h>

namespace win32::detail {

namespace {

int Limited(int side) {
    return side < kLargestWindowSide ? side : kLargestWindowSide;
}

// Whether a window manager runs: it alone redirects the root's children.
bool WindowManagerRuns(Display* display) {
    XWindowAttributes root;
    return XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0 &&
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

void SelectResizeRedirect(Display* display, Window window, bool on) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return;
    // The selections made before stay, SDL's and the visibility events'.
    const long mask = on ? attributes.your_event_mask | ResizeRedirectMask
                         : attributes.your_event_mask & ~ResizeRedirectMask;
    XSelectInput(display, window, mask);
}

} // namespace

void LimitWindowSize(const WindowRecord& record) {
    SDL_SetWindowMaximumSize(record.sdl, kLargestWindowSide, kLargestWindowSide);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Other drivers' windows are sized by their compositor or by us alone.
    if (!SDL_GetWindowWMInfo(record.sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    // NOTE: with a window manager, whose resizes of the window the redirect
    // would send back to it, the largest size it is told of does.
    if (WindowManagerRuns(info.info.x11.display))
        return;
    SelectResizeRedirect(info.info.x11.display, info.info.x11.window, true);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool AnswerResizeRequest(const SDL_SysWMEvent& event) {
    if (event.msg == nullptr || event.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.msg->msg.x11.event;
    if (x.type != ResizeRequest)
        return false;
    Display* display = x.xresizerequest.display;
    const Window window = x.xresizerequest.window;
    // A window manager that started since leaves its resizes to the largest
    // size it is told of, as above; this one then goes to it.
    if (WindowManagerRuns(display))
        SelectResizeRedirect(display, window, false);
    XResizeWindow(display, window, unsigned(Limited(x.xresizerequest.width)),
                  unsigned(Limited(x.xresizerequest.height)));
    return true;
}

} // namespace win32::detail
