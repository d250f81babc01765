// The start-up of the program, phase by phase: the real wWinMain on the real
// layer in this process, with the probe's trace on, ended with Esc at its
// first Present. The phases come from the traced layer calls' time stamps and
// from SDL calls wrapped at link time (-Wl,--wrap), and end where the first
// SDL_GL_SwapWindow returns: the first presented frame.
//
//   korvex_startup            (run from the build folder)
//
// Prints one "phase ms" line per phase, then "total": milliseconds from the
// exec when started by startup_launch (which sets KORVEX_STARTUP_T0), else
// from main. Phases, in order:
//   exec_to_main       dynamic loading and static initialisation
//   before_sdl         wWinMain up to SDL_Init: processor check, class, and
//                      the start of korvex-shaderc
//   sdl_init           SDL_Init (video and events)
//   gl_library         SDL_GL_LoadLibrary: libGL (or libEGL) and the GL driver
//   window_create      SDL_CreateWindow, its icon, WM_NCCREATE and WM_CREATE
//   window_show        ShowWindow, UpdateWindow, GetClientRect
//   device             D3D11CreateDeviceAndSwapChain, every driver type tried
//                      (gl_contexts: how many GL contexts were made for it)
//   compile_vs         D3DX11CompileFromFileW for VS (up to CreateVertexShader)
//   program_vs         CreateVertexShader: GL compile and link
//   compile_gs, program_gs, compile_ps, program_ps   the same for GS and PS
//   state_objects      constant buffer, blend, rasterizer, depth-stencil state
//   back_buffer        render-target view, depth buffer and view, viewport
//   first_frame        from the loop's first PeekMessageW to the first swap's end
//                      and the frame finished (glFinish)
// With KORVEX_STARTUP_CALLS=1 it also lists every traced call up to then on
// stderr, with its time since main.
#include "stamps.h"

#include "state/app_state.h"
#include "platform/linux/entry.h"
#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/process.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <vector>

extern "C" {
int __real_SDL_Init(Uint32 flags);
int __real_SDL_GL_LoadLibrary(const char* path);
SDL_GLContext __real_SDL_GL_CreateContext(SDL_Window* window);
void __real_SDL_GL_SwapWindow(SDL_Window* window);
}

namespace {

struct Span {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct Milestones {
    uint64_t main = 0;
    Span sdlInit;
    Span glLibrary; // the first load only
    unsigned contexts = 0;
    uint64_t firstSwapEnd = 0;
} seen;

// The time stamp of the nth traced call of `name` (1-based), or 0.
uint64_t Traced(const char* name, unsigned nth = 1) {
    for (const probe::TraceCall& call : probe::Trace()) {
        if (call.name == name && --nth == 0)
            return call.timeNs;
    }
    return 0;
}

bool Print(const char* phase, uint64_t begin, uint64_t end) {
    if (begin == 0 || end < begin) {
        std::fprintf(stderr, "korvex_startup: the phase %s was not seen\n", phase);
        return false;
    }
    std::printf("%s %.3f\n", phase, double(end - begin) / 1e6);
    return true;
}

void Watchdog(int) {
    const char message[] = "korvex_startup: no frame was presented\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(1);
}

} // namespace

extern "C" int __wrap_SDL_Init(Uint32 flags) {
    seen.sdlInit.begin = startup::NowNs();
    const int result = __real_SDL_Init(flags);
    seen.sdlInit.end = startup::NowNs();
    return result;
}

extern "C" int __wrap_SDL_GL_LoadLibrary(const char* path) {
    const bool first = seen.glLibrary.begin == 0;
    const uint64_t begin = startup::NowNs();
    const int result = __real_SDL_GL_LoadLibrary(path);
    if (first)
        seen.glLibrary = Span{begin, startup::NowNs()};
    return result;
}

extern "C" SDL_GLContext __wrap_SDL_GL_CreateContext(SDL_Window* window) {
    if (seen.firstSwapEnd == 0)
        ++seen.contexts;
    return __real_SDL_GL_CreateContext(window);
}

extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window) {
    __real_SDL_GL_SwapWindow(window);
    if (seen.firstSwapEnd == 0) {
        // Finished, since an offscreen swap does not wait for the drawing.
        reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"))();
        seen.firstSwapEnd = startup::NowNs();
    }
}

int main() {
    seen.main = startup::NowNs();
    const uint64_t launched = startup::LaunchNs();
    std::signal(SIGALRM, Watchdog);
    alarm(60);

    probe::StartTrace();
    probe::OnCall("Present", 1, [] { probe::PressKey(app.window, VK_ESCAPE); });
    // The program's own process entry, shader compiler's start included.
    const char* const argv[] = {"korvex_startup", nullptr};
    const int code = entry::RunProcess(1, argv);
    probe::StopTrace();
    if (code != 0 || seen.firstSwapEnd == 0) {
        std::fprintf(stderr, "korvex_startup: the program ended with %d%s\n", code,
                     seen.firstSwapEnd == 0 ? " before presenting a frame" : "");
        return 1;
    }

    // Each phase ends where the next begins, so that they add up to the total.
    const uint64_t createVs = Traced("CreateVertexShader");
    const uint64_t createGs = Traced("CreateGeometryShader");
    const uint64_t createPs = Traced("CreatePixelShader");
    const struct {
        const char* phase;
        uint64_t end;
    } phases[] = {
        {"exec_to_main", seen.main},
        {"before_sdl", seen.sdlInit.begin},
        {"sdl_init", seen.glLibrary.begin},
        {"gl_library", seen.glLibrary.end},
        {"window_create", Traced("ShowWindow")},
        {"window_show", Traced("D3D11CreateDeviceAndSwapChain")},
        {"device", Traced("D3DX11CompileFromFileW", 1)},
        {"compile_vs", createVs},
        {"program_vs", Traced("D3DX11CompileFromFileW", 2)},
        {"compile_gs", createGs},
        {"program_gs", Traced("D3DX11CompileFromFileW", 3)},
        {"compile_ps", createPs},
        {"program_ps", Traced("CreateBuffer")},
        {"state_objects", Traced("GetBuffer")},
        {"back_buffer", Traced("PeekMessageW")},
        {"first_frame", seen.firstSwapEnd},
    };
    bool ok = true;
    uint64_t begin = launched;
    for (const auto& phase : phases) {
        if (begin != 0)
            ok &= Print(phase.phase, begin, phase.end);
        begin = phase.end;
    }
    std::printf("gl_contexts %u\n", seen.contexts);
    // KORVEX_STARTUP_CALLS=1: every traced call up to the first frame's end
    // on stderr, in milliseconds since main, for a closer look.
    if (const char* calls = std::getenv("KORVEX_STARTUP_CALLS"); calls && *calls == '1') {
        std::fprintf(stderr, "main at %llu ns\n", static_cast<unsigned long long>(seen.main));
        for (const probe::TraceCall& call : probe::Trace()) {
            if (call.timeNs > seen.firstSwapEnd)
                break;
            std::fprintf(stderr, "%9.3f %s(%s)\n", double(call.timeNs - seen.main) / 1e6,
                         call.name.c_str(), call.args.c_str());
        }
        std::fprintf(stderr, "%9.3f first swap done\n",
                     double(seen.firstSwapEnd - seen.main) / 1e6);
    }
    ok &= Print("total", launched != 0 ? launched : seen.main, seen.firstSwapEnd);
    win32::ShutdownAtExit();
    return ok ? 0 : 1;
}
