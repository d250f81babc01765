// What the X server says of a window that SDL does not report: whether it is
// fully covered by others, from its visibility events (without a compositor
// nothing of a covered window reaches the screen, so its presents are
// occluded, as a minimised window's are), and its destruction by another
// client. Kept apart because Xlib's headers define names (None, Bool, Status)
// that clash.
#include "platform/linux/win32/records.h"

#include <SDL2/SDL_syswm.h>

namespace win32::detail {

void WatchVisibility(WindowRecord& record) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Other drivers (offscreen, Wayland) report no covering: never obscured.
    if (!SDL_GetWindowWMInfo(record.sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const Window window = info.info.x11.window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return;
    // SDL's own selection stays: its window events come from it.
    XSelectInput(display, window, attributes.your_event_mask | VisibilityChangeMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    record.x11Window = window;
}

// Another client destroyed the X window (xdotool windowclose, a window
// manager's kill), which SDL reports as nothing at all. On the platform
// nobody but the window's own thread destroys it, and a window destroyed is
// WM_DESTROY to its procedure: so it is here, and nothing reaches the X
// window any more.
namespace {
void DestroyedFromOutside(unsigned long x11Window) {
    for (WindowRecord& record : windows) {
        if (!record.used || record.x11Window != x11Window)
            continue;
        record.surface->x11Gone = true;
        record.x11Window = 0;
        DestroyWindow(HandleOf(record));
    }
}
} // namespace

void NoteSystemEvent(const SDL_SysWMEvent& event) {
    if (event.msg == nullptr || event.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.msg->msg.x11.event;
    if (x.type == DestroyNotify) {
        DestroyedFromOutside(x.xdestroywindow.window);
        return;
    }
    if (x.type != VisibilityNotify)
        return;
    for (WindowRecord& record : windows) {
        if (record.used && record.x11Window == x.xvisibility.window)
            record.obscured = x.xvisibility.state == VisibilityFullyObscured;
    }
}

// NOTE: SDL asks the server whether the window is mapped, which fails for a
// window that is gone and leaves SDL's answer undefined; the queued event
// ends its wait either way, and is dropped later as one of no window.
void AnswerUnmapWait(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XEvent event{};
    event.xunmap.type = UnmapNotify;
    event.xunmap.display = info.info.x11.display;
    event.xunmap.event = info.info.x11.window;
    event.xunmap.window = info.info.x11.window;
    XPutBackEvent(info.info.x11.display, &event);
}

} // namespace win32::detail
