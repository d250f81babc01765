// libkorvex_startup_shim.so: loaded into the real korvex binary (or the
// plain peer) with
// LD_PRELOAD by startup_launch, it stamps the milestones of start-up that
// show from outside the program, each a call into SDL or libc, and ends the
// program after its first presented frame with Esc, sent as SDL key events
// as a keyboard would. The binary itself is unchanged.
//
// Stamps (see stamps.h): loaded (the shim's constructor: the dynamic loader
// is done), sdl_init_begin, sdl_init_end, window_created, gl_context_begin
// and gl_context_end (the first context's start, the last one's end),
// compiler_spawn (korvex-shaderc started), first_present (the first
// SDL_GL_SwapWindow has returned and the frame is finished: glFinish).
#include "stamps.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <dlfcn.h>
#include <spawn.h>

namespace {

int channel = -1;
bool presented = false;

template <class Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Loaded() {
    startup::Stamp(startup::ChannelFd(), "loaded", startup::NowNs());
    channel = startup::ChannelFd();
    // The program's own children (korvex-shaderc) start as they would
    // without the shim.
    unsetenv("LD_PRELOAD");
}

void PressEscape(SDL_Window* window) {
    using PushEvent = int (*)(SDL_Event*);
    using WindowId = Uint32 (*)(SDL_Window*);
    static const PushEvent push = Next<PushEvent>("SDL_PushEvent");
    static const WindowId windowId = Next<WindowId>("SDL_GetWindowID");
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.key.type = SDL_KEYDOWN;
    event.key.windowID = windowId(window);
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    push(&event);
    event.key.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    push(&event);
}

} // namespace

extern "C" {

int SDL_Init(Uint32 flags) {
    using Init = int (*)(Uint32);
    static const Init next = Next<Init>("SDL_Init");
    startup::Stamp(channel, "sdl_init_begin", startup::NowNs());
    const int result = next(flags);
    startup::Stamp(channel, "sdl_init_end", startup::NowNs());
    return result;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    using Create = SDL_Window* (*)(const char*, int, int, int, int, Uint32);
    static const Create next = Next<Create>("SDL_CreateWindow");
    SDL_Window* window = next(title, x, y, w, h, flags);
    startup::Stamp(channel, "window_created", startup::NowNs());
    return window;
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
    using Create = SDL_GLContext (*)(SDL_Window*);
    static const Create next = Next<Create>("SDL_GL_CreateContext");
    startup::Stamp(channel, "gl_context_begin", startup::NowNs());
    SDL_GLContext context = next(window);
    startup::Stamp(channel, "gl_context_end", startup::NowNs());
    return context;
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                          const posix_spawnattr_t*, char* const[], char* const[]);
    static const Spawn next = Next<Spawn>("posix_spawn");
    const size_t length = std::strlen(path);
    if (length >= 14 && std::strcmp(path + length - 14, "korvex-shaderc") == 0)
        startup::Stamp(channel, "compiler_spawn", startup::NowNs());
    return next(pid, path, actions, attributes, argv, envp);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static const Swap next = Next<Swap>("SDL_GL_SwapWindow");
    next(window);
    if (!presented) {
        // Finished, since an offscreen swap does not wait for the drawing.
        using GetProcAddress = void* (*)(const char*);
        static const GetProcAddress lookUp = Next<GetProcAddress>("SDL_GL_GetProcAddress");
        const auto finish = reinterpret_cast<void (*)()>(lookUp("glFinish"));
        if (finish != nullptr)
            finish();
        presented = true;
        startup::Stamp(channel, "first_present", startup::NowNs());
        PressEscape(window);
    }
}

} // extern "C"
