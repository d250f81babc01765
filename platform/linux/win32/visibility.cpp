// Whether an X11 window is fully covered by others, from the X server's
// visibility events. Without a compositor nothing of a covered window reaches
// the screen, so its presents are occluded, as a minimised window's are. Kept
// apart because Xlib's headers define names (None, Bool, Status) that clash.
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

void NoteSystemEvent(const SDL_SysWMEvent& event) {
    if (event.msg == nullptr || event.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.msg->msg.x11.event;
    if (x.type != VisibilityNotify)
        return;
    for (WindowRecord& record : windows) {
        if (record.used && record.x11Window == x.xvisibility.window)
            record.obscured = x.xvisibility.state == VisibilityFullyObscured;
    }
}

} // namespace win32::detail
