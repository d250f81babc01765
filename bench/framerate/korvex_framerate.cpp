// The program's frame rate as its users run it: the real wWinMain on the real
// layer, in this process. The window is resized to the size asked for after
// the first frame (as a user drags it), the first seconds are left out, the
// presents of the next seconds are counted, and Esc ends the program.
//
//   korvex_framerate [--width W] [--height H] [--warmup S] [--seconds S]
//                    [--depth 0|1] [--finish 0|1] [--pacing 0|1] [--picture FILE.ppm]
//
// Prints one line: "korvex WxH frames N seconds S fps F median-frame fps M"
// (M: the frame rate at the median frame time); with --pacing 1,
// "korvex WxH frames N median-ms A p99-ms B max-ms C" (the times between
// presents, each taken as the swap returns). Run from the build
// folder, so that ..\misc\D3D11Korvex.sh resolves.
//
// NOTE: the frames are seen through SDL_GL_SwapWindow, wrapped at link time
// (-Wl,--wrap), so that nothing of the probe's fault machinery is armed while
// frames are timed: the layer runs exactly as in the program, whose present
// keeps at most three frames in flight on every surface. On SDL's offscreen
// driver the window is made at the asked size from the start
// (SDL_CreateWindow wrapped too), because that driver's GL surface keeps the
// size it was made with. --finish 1 puts back a glFinish after each
// offscreen swap, to show that the present's bound makes it needless.
#include "bench/framerate/options.h"
#include "state/app_state.h"
#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/process.h"
#include "renderer/renderer.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

extern "C" void __real_SDL_GL_SwapWindow(SDL_Window* window);
extern "C" SDL_Window* __real_SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                               Uint32 flags);

namespace {

using framerate::kStartHeight;
using framerate::kStartWidth;
using framerate::Now;
using framerate::Options;
using framerate::ParseOptions;

enum class Phase { kWarmup, kMeasure, kDone };

struct Run {
    Options options;
    Phase phase = Phase::kWarmup;
    unsigned frames = 0;
    double start = 0;
    framerate::TimedFrames* timed = nullptr;
    bool wrongSize = false;
    bool pictureWritten = false;
    bool startsAtSize = false; // offscreen: made at the asked size
    void (*finish)() = nullptr;
} run;

// The program's back buffer and the window both have the size asked for.
bool RightSize(SDL_Window* window) {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    return width == run.options.width && height == run.options.height &&
           int(renderer.viewport.Width) == width && int(renderer.viewport.Height) == height;
}

bool WritePicture(const char* path) {
    probe::Frame frame;
    if (!probe::ReadBackBuffer(&frame))
        return false;
    return framerate::WritePpm(path, frame.width, frame.height, frame.rgba);
}

void Finish() {
    run.phase = Phase::kDone;
    probe::PressKey(app.window, VK_ESCAPE);
}

// Runs after every frame the program presents.
void FramePresented(SDL_Window* window) {
    ++run.frames;
    const double now = Now();
    switch (run.phase) {
    case Phase::kWarmup:
        if (run.frames == 1) {
            run.start = now;
            if (!run.startsAtSize &&
                (run.options.width != kStartWidth || run.options.height != kStartHeight))
                probe::ResizeWindow(app.window, run.options.width, run.options.height);
            if (!run.options.depth)
                probe::PressKey(app.window, VK_F2);
            return;
        }
        if (now - run.start < run.options.warmup)
            return;
        if (!RightSize(window)) {
            run.wrongSize = true;
            Finish();
            return;
        }
        if (run.options.picture != nullptr) {
            run.pictureWritten = WritePicture(run.options.picture);
            Finish();
            return;
        }
        run.phase = Phase::kMeasure;
        run.timed->Begin(now);
        return;
    case Phase::kMeasure:
        if (run.timed->Presented(now))
            return;
        run.wrongSize = !RightSize(window);
        Finish();
        return;
    case Phase::kDone:
        return;
    }
}

void Watchdog(int) {
    const char message[] = "korvex_framerate: the program stopped presenting\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(1);
}

} // namespace

extern "C" SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                               Uint32 flags) {
    run.startsAtSize = framerate::FinishesEachFrame(SDL_GetCurrentVideoDriver());
    if (run.startsAtSize) {
        w = run.options.width;
        h = run.options.height;
    }
    return __real_SDL_CreateWindow(title, x, y, w, h, flags);
}

extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window) {
    __real_SDL_GL_SwapWindow(window);
    if (run.startsAtSize && run.options.finish) {
        if (run.finish == nullptr)
            run.finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
        run.finish();
    }
    FramePresented(window);
}

int main(int argc, char** argv) {
    if (!ParseOptions(argc, argv, true, &run.options)) {
        std::fprintf(stderr, "usage: korvex_framerate [--width W] [--height H] [--warmup S] "
                             "[--seconds S] [--depth 0|1] [--finish 0|1] [--pacing 0|1] "
                             "[--picture FILE.ppm]\n");
        return 2;
    }
    framerate::TimedFrames timed(run.options.seconds);
    run.timed = &timed;
    std::signal(SIGALRM, Watchdog);
    alarm(unsigned(run.options.warmup + run.options.seconds) + 60);
    if (run.options.picture != nullptr)
        probe::SetClock(framerate::kPictureClockMs);

    wchar_t commandLine[] = L"";
    const int code = wWinMain(win32::ModuleInstance(), nullptr, commandLine, SW_SHOWDEFAULT);
    win32::ShutdownAtExit();
    if (code != 0 || run.phase != Phase::kDone) {
        std::fprintf(stderr, "korvex_framerate: the program ended with %d before the end\n", code);
        return 1;
    }
    if (run.wrongSize) {
        std::fprintf(stderr, "korvex_framerate: the window or back buffer is not %dx%d\n",
                     run.options.width, run.options.height);
        return 1;
    }
    if (run.options.picture != nullptr) {
        if (!run.pictureWritten) {
            std::fprintf(stderr, "korvex_framerate: cannot write %s\n", run.options.picture);
            return 1;
        }
        return 0;
    }
    // Every present that reached the window went through the wrapped swap.
    if (probe::PresentCount() != run.frames) {
        std::fprintf(stderr, "korvex_framerate: %u presents, %u swaps\n", probe::PresentCount(),
                     run.frames);
        return 1;
    }
    if (run.options.pacing)
        timed.PrintPacing("korvex", run.options.width, run.options.height);
    else
        timed.Print("korvex", run.options.width, run.options.height);
    return 0;
}
