// The GL side of a window's surface (surface.h): contexts, the swap and the
// drawable's size, for the graphics half.
#include "platform/linux/base/hooks.h"
#include "platform/linux/win32/records.h"
#include "platform/linux/win32/surface.h"

namespace win32 {

// SDL counts window ids upward and does not hand one out again, which is what keeps a new
// surface's number apart from a dead one's.
uint32_t SurfaceSerial(const Surface* surface) {
    return SDL_GetWindowID(surface->sdl);
}

uint32_t drawableSizeEpoch = 0;

void GetDrawableSize(const Surface* surface, int* width, int* height) {
    *width = surface->drawableWidth;
    *height = surface->drawableHeight;
}

GlContext CreateGlContext(Surface* surface, bool robust) {
    // SDL keeps these attributes for the whole process and reads them when a context is made, so
    // all of them must be set before SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                        robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT
                               : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    GlContext context = SDL_GL_CreateContext(surface->sdl);
    if (context != nullptr)
        probe::hooks::GlContextCreated();
    // Back to the plain values, since the attributes outlive this call: CreateOfferedGlContext
    // sets neither of these two and would otherwise inherit a robust request.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    return context;
}

GlContext CreateOfferedGlContext(Surface* surface) {
    // Mesa answers a request for 3.2 core with its newest core profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    GlContext context = SDL_GL_CreateContext(surface->sdl);
    if (context == nullptr) {
        // With no profile asked for, the driver may answer 2.1 with whatever kind of context it
        // has. The mask stays 0 afterwards; CreateGlContext sets it to core again.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        context = SDL_GL_CreateContext(surface->sdl);
    }
    if (context != nullptr)
        probe::hooks::GlContextCreated();
    return context;
}

// The flag is set when the X server reports the window destroyed, before DestroyWindow runs for
// it.
bool IsSurfaceGone(const Surface* surface) {
    return surface->x11Gone;
}

// A gone window fails here before SDL is asked, so the caller sees the same false as for a refused
// context.
bool MakeGlContextCurrent(Surface* surface, GlContext context) {
    return !surface->x11Gone && SDL_GL_MakeCurrent(surface->sdl, context) == 0;
}

GlContext (*const CurrentGlContext)() = SDL_GL_GetCurrentContext;

// An SDL thread, since SDL keeps the current context per thread and frees
// that record only when a thread of its own ends.
bool RunOnOwnStack(Surface* surface, GlContext context, size_t stackBytes, void (*work)(void*),
                   void* data) {
    // Lives on the caller's stack, which suffices because SDL_WaitThread returns only after the
    // thread has finished with it.
    struct Job {
        Surface* surface;
        GlContext context;
        void (*work)(void*);
        void* data;
    } job{surface, context, work, data};
    auto run = [](void* argument) -> int {
        const Job* job = static_cast<const Job*>(argument);
        SDL_GL_MakeCurrent(job->surface->sdl, job->context);
        job->work(job->data);
        // A context can be current on one thread at a time, so it is let go here for the caller to
        // take back.
        SDL_GL_MakeCurrent(job->surface->sdl, nullptr);
        return 0;
    };
    // For the same reason the caller gives the context up before the thread starts.
    if (SDL_GL_MakeCurrent(surface->sdl, nullptr) != 0)
        return false;
    SDL_Thread* thread = SDL_CreateThreadWithStackSize(run, "korvex-glsl", stackBytes, &job);
    if (thread != nullptr)
        SDL_WaitThread(thread, nullptr);
    // Reached without a thread too, so the caller has its context again either way.
    SDL_GL_MakeCurrent(surface->sdl, context);
    return thread != nullptr;
}

void DeleteGlContext(Surface* surface, GlContext context) {
    // Another context that is current on this thread stays so.
    if (CurrentGlContext() == context)
        SDL_GL_MakeCurrent(surface->sdl, nullptr);
    SDL_GL_DeleteContext(context);
}

void detail::SwapSdlWindow(Surface* surface) {
    if (!surface->x11Gone)
        SDL_GL_SwapWindow(surface->sdl);
}

void (*SwapSurface)(Surface* surface) = detail::SwapSdlWindow;

void SetSwapInterval(int interval) {
    SDL_GL_SetSwapInterval(interval);
}

} // namespace win32
