// Standby on Wayland. Wayland never tells a client that its window is
// minimised or hidden, but a compositor stops answering wl_surface.frame for
// a surface that nobody sees (minimised, on another workspace), and clients
// throttle on that. Each real present asks for one callback if none is
// pending, and the swap's commit sends the request. A real present that
// finds the pending one unanswered past a bound makes the window obscured,
// as a covered X window is, until the compositor answers, which it does once
// the surface is seen again. A test present commits nothing, so it only
// polls the callback that the last real present left.
#include "platform/linux/win32/records.h"
#include "platform/linux/win32/surface.h"

#include <SDL2/SDL_syswm.h>
#include <wayland-client.h>

#include <ctime>

namespace win32::detail {

namespace {

// Long against a compositor's repaint (some 16 ms) and the delays of a
// loaded machine, short against a user's glance.
constexpr uint32_t kFrameBoundMs = 500;

// The real clock, not timeGetTime's: the compositor's answer comes in real
// time, also while a test stands the probe's clock still.
uint32_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

// The window whose surface this is, told whether it is seen; nothing for a
// surface whose window is gone.
void SetObscured(const Surface& surface, bool obscured) {
    for (WindowRecord& record : windows) {
        if (record.used && record.surface == &surface)
            record.obscured = obscured;
    }
}

void FrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* surface = static_cast<Surface*>(data);
    wl_callback_destroy(callback);
    if (surface->frame != callback)
        return;
    surface->frame = nullptr;
    SetObscured(*surface, false);
}

const wl_callback_listener kFrameListener = {FrameDone};

void AskForFrame(Surface& surface) {
    surface.frame = wl_surface_frame(surface.wayland);
    if (surface.frame == nullptr)
        return;
    surface.frameAskedMs = NowMs();
    wl_callback_add_listener(surface.frame, &kFrameListener, &surface);
}

void SwapAskingForFrame(Surface* surface) {
    if (surface->wayland != nullptr && surface->frame == nullptr)
        AskForFrame(*surface);
    else if (surface->frame != nullptr && NowMs() - surface->frameAskedMs > kFrameBoundMs)
        SetObscured(*surface, true);
    SDL_GL_SwapWindow(surface->sdl);
}

} // namespace

void ChooseSwap() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool wayland = driver != nullptr && SDL_strcmp(driver, "wayland") == 0;
    SwapSurface = wayland ? SwapAskingForFrame : SwapSdlWindow;
}

void WatchFrames(Surface& surface) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Other drivers (X11, offscreen) say what hides a window in other ways.
    if (SDL_GetWindowWMInfo(surface.sdl, &info) && info.subsystem == SDL_SYSWM_WAYLAND)
        surface.wayland = info.info.wl.surface;
}

void ForgetFrame(Surface& surface) {
    if (surface.frame == nullptr)
        return;
    wl_callback_destroy(surface.frame);
    surface.frame = nullptr;
    SetObscured(surface, false);
}

} // namespace win32::detail
