// Standby on Wayland. Wayland never tells a client that its window is
// minimised or hidden, but a compositor stops answering wl_surface.frame for
// a surface that nobody sees (minimised, on another workspace), and clients
// throttle on that. Each real present asks for one callback if none is
// pending, and the swap's commit sends the request. A callback still
// unanswered after a bound counts as occluded until the compositor answers
// it, which it does once the surface is seen again. A test present commits
// nothing, so it only polls the callback that the last real present left.
#include "platform/linux/win32/records.h"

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

void FrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* surface = static_cast<Surface*>(data);
    wl_callback_destroy(callback);
    if (surface->frame == callback)
        surface->frame = nullptr;
}

const wl_callback_listener kFrameListener = {FrameDone};

} // namespace

void WatchFrames(Surface& surface) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Other drivers (X11, offscreen) say what hides a window in other ways.
    if (SDL_GetWindowWMInfo(surface.sdl, &info) && info.subsystem == SDL_SYSWM_WAYLAND)
        surface.wayland = info.info.wl.surface;
}

void AskForFrame(Surface& surface) {
    if (surface.frame != nullptr)
        return;
    surface.frame = wl_surface_frame(surface.wayland);
    if (surface.frame == nullptr)
        return;
    surface.frameAskedMs = NowMs();
    wl_callback_add_listener(surface.frame, &kFrameListener, &surface);
}

bool FrameOverdue(const Surface& surface) {
    return NowMs() - surface.frameAskedMs > kFrameBoundMs;
}

void ForgetFrame(Surface& surface) {
    if (surface.frame != nullptr)
        wl_callback_destroy(surface.frame);
    surface.frame = nullptr;
}

} // namespace win32::detail
