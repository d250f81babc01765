// What one frame of the program costs the CPU outside the driver: the real
// wWinMain on the real layer, in this process, over a fixed number of frames
// after a warm-up. Esc ends the program after the last one.
//
//   korvex_frame_cost --mode instructions [--warmup N] [--frames N]
//       under callgrind --collect-atstart=no: collection is on for this
//       thread from the end of frame `warmup` to the end of frame
//       `warmup + frames` (bench/frame_cost/run-callgrind sums it).
//   korvex_frame_cost --mode allocations [--warmup N] [--frames N] [--samples N]
//       counts every heap allocation of the process (driver and SDL
//       included) over the same window and prints the count, the count per
//       frame and sample backtraces.
//
// Run from the build folder, so that ..\misc\D3D11Korvex.sh resolves.
//
// NOTE: frames are seen through SDL_GL_SwapWindow, wrapped at link time
// (-Wl,--wrap), so that nothing of the probe's fault machinery is armed: the
// layer runs exactly as in the program.
#include "state/app_state.h"
#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/process.h"

#include <SDL2/SDL.h>
#include <valgrind/callgrind.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <string>
#include <unistd.h>

extern "C" void __real_SDL_GL_SwapWindow(SDL_Window* window);

// glibc's own allocator, which the replacements below count and forward to.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void __libc_free(void* pointer);

// NOTE: a named namespace, so that bench/frame_cost/run-callgrind can leave
// this file's functions out of the program's and the layer's cost.
namespace framecost {

enum class Mode { kInstructions, kAllocations };

struct Options {
    Mode mode = Mode::kAllocations;
    unsigned warmup = 500;
    unsigned frames = 10000;
    unsigned samples = 8;
};

struct Run {
    Options options;
    unsigned frames = 0;
    bool done = false;
} run;

// The allocation counts, kept by every thread while `counting` is set.
constexpr int kMaxSamples = 32;
constexpr int kSampleDepth = 64;

struct Sample {
    int depth;
    void* frames[kSampleDepth];
};

// Allocations by the place in our code that led to them: the innermost frame
// in this executable (for the driver's allocations, the call into it).
constexpr int kMaxSites = 64;

struct Site {
    std::atomic<uintptr_t> address{0};
    std::atomic<unsigned long> count{0};
};

struct Counts {
    std::atomic<bool> counting{false};
    std::atomic<unsigned long> allocations{0};
    std::atomic<unsigned long> mainThread{0};
    std::atomic<unsigned long> fromOurCode{0};
    std::atomic<unsigned long> frees{0};
    std::atomic<int> samplesTaken{0};
    int samplesWanted = 0;
    Sample samples[kMaxSamples];
    Site sites[kMaxSites];
    std::atomic<unsigned long> otherSites{0};
} counts;

pid_t mainThreadId = 0;
thread_local bool insideHook = false;

// Address ranges of this executable's code and of the C and C++ runtimes,
// found once before counting so that the hook needs no lock to classify.
struct Range {
    uintptr_t begin;
    uintptr_t end;
};
constexpr int kMaxRanges = 16;
Range ours[kMaxRanges];
int ourCount = 0;
Range runtimes[kMaxRanges];
int runtimeCount = 0;

bool In(const Range* ranges, int count, const void* address) {
    const auto value = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < count; ++i) {
        if (value >= ranges[i].begin && value < ranges[i].end)
            return true;
    }
    return false;
}

int NoteRanges(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    const bool self = name[0] == '\0';
    const bool runtime =
        std::strstr(name, "libc.so") != nullptr || std::strstr(name, "libstdc++.so") != nullptr;
    if (!self && !runtime)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
            continue;
        const Range range{info->dlpi_addr + segment.p_vaddr,
                          info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
        if (self && ourCount < kMaxRanges)
            ours[ourCount++] = range;
        else if (runtime && runtimeCount < kMaxRanges)
            runtimes[runtimeCount++] = range;
    }
    return 0;
}

void NoteSite(void* address) {
    const auto value = reinterpret_cast<uintptr_t>(address);
    for (Site& site : counts.sites) {
        uintptr_t expected = 0;
        if (site.address.load() == value || site.address.compare_exchange_strong(expected, value) ||
            expected == value) {
            site.count.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    counts.otherSites.fetch_add(1, std::memory_order_relaxed);
}

// The frames of the hook itself: Counted and the replaced function.
constexpr int kHookFrames = 2;

// Counts one allocation while the window is open, with its backtrace: it
// comes from our code when the first frame outside the allocator and the C
// and C++ runtimes (operator new, strdup) lies in this executable.
__attribute__((noinline)) void Counted() {
    if (!counts.counting.load(std::memory_order_relaxed) || insideHook)
        return;
    insideHook = true;
    counts.allocations.fetch_add(1, std::memory_order_relaxed);
    if (gettid() == mainThreadId)
        counts.mainThread.fetch_add(1, std::memory_order_relaxed);
    void* frames[kSampleDepth];
    const int depth = backtrace(frames, kSampleDepth);
    int i = kHookFrames;
    while (i < depth && In(runtimes, runtimeCount, frames[i]))
        ++i;
    if (i < depth && In(ours, ourCount, frames[i]))
        counts.fromOurCode.fetch_add(1, std::memory_order_relaxed);
    while (i < depth && !In(ours, ourCount, frames[i]))
        ++i;
    NoteSite(i < depth ? frames[i] : nullptr);
    const int slot = counts.samplesTaken.fetch_add(1, std::memory_order_relaxed);
    if (slot < counts.samplesWanted) {
        counts.samples[slot].depth = depth;
        std::memcpy(counts.samples[slot].frames, frames, sizeof frames);
    }
    insideHook = false;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--mode" && value == "instructions")
            options->mode = Mode::kInstructions;
        else if (name == "--mode" && value == "allocations")
            options->mode = Mode::kAllocations;
        else if (name == "--warmup")
            options->warmup = unsigned(std::atoi(value.c_str()));
        else if (name == "--frames")
            options->frames = unsigned(std::atoi(value.c_str()));
        else if (name == "--samples")
            options->samples = unsigned(std::atoi(value.c_str()));
        else
            return false;
    }
    return argc % 2 == 1 && options->warmup > 0 && options->frames > 0 &&
           options->samples <= unsigned(kMaxSamples);
}

void OpenWindow() {
    if (run.options.mode == Mode::kInstructions) {
        CALLGRIND_TOGGLE_COLLECT;
    } else {
        counts.counting.store(true);
    }
}

void CloseWindow() {
    if (run.options.mode == Mode::kInstructions) {
        CALLGRIND_TOGGLE_COLLECT;
    } else {
        counts.counting.store(false);
    }
}

// Runs after every frame the program presents.
void FramePresented() {
    ++run.frames;
    if (run.frames == run.options.warmup) {
        OpenWindow();
    } else if (run.frames == run.options.warmup + run.options.frames) {
        CloseWindow();
        run.done = true;
        probe::PressKey(app.window, VK_ESCAPE);
    }
}

// An address of this executable as the file offset that addr2line takes.
uintptr_t FileAddress(uintptr_t address) {
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0)
        return address;
    return address - reinterpret_cast<uintptr_t>(info.dli_fbase);
}

void PrintSites(unsigned frames) {
    std::printf("by the innermost frame in this executable (addr2line -f -C -i -e "
                "korvex_frame_cost ADDRESS):\n");
    for (const Site& site : counts.sites) {
        const uintptr_t address = site.address.load();
        if (site.count.load() == 0)
            continue;
        Dl_info info{};
        const bool named = address != 0 && dladdr(reinterpret_cast<void*>(address), &info) != 0 &&
                           info.dli_sname != nullptr;
        // The wrapper stands in for SDL_GL_SwapWindow, which SwapChain::Present calls.
        const bool swap = named && std::strcmp(info.dli_sname, "__wrap_SDL_GL_SwapWindow") == 0;
        std::printf("  %10lu  %8.3f a frame  0x%zx  %s\n", site.count.load(),
                    double(site.count.load()) / frames, size_t(FileAddress(address)),
                    swap    ? "SDL_GL_SwapWindow, from gfx::SwapChain::Present"
                    : named ? info.dli_sname
                            : "?");
    }
    if (counts.otherSites.load() != 0)
        std::printf("  %10lu  elsewhere\n", counts.otherSites.load());
}

void PrintSamples() {
    const int taken = counts.samplesTaken.load();
    const int shown = taken < counts.samplesWanted ? taken : counts.samplesWanted;
    for (int i = 0; i < shown; ++i) {
        std::printf("sample %d of %d:\n", i + 1, taken);
        std::fflush(stdout);
        const Sample& sample = counts.samples[i];
        if (sample.depth > kHookFrames)
            backtrace_symbols_fd(sample.frames + kHookFrames, sample.depth - kHookFrames, 1);
    }
}

void Watchdog(int) {
    const char message[] = "korvex_frame_cost: the program stopped presenting\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(1);
}

} // namespace framecost

using namespace framecost;

extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window) {
    __real_SDL_GL_SwapWindow(window);
    FramePresented();
}

// The allocator, replaced as glibc allows, to count. Everything goes to glibc's.
extern "C" {

void* malloc(size_t size) noexcept {
    Counted();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    Counted();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
    Counted();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    Counted();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    Counted();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    Counted();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr && size != 0)
        return ENOMEM;
    *out = pointer;
    return 0;
}

void* valloc(size_t size) noexcept {
    Counted();
    return __libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

void free(void* pointer) noexcept {
    if (pointer != nullptr && counts.counting.load(std::memory_order_relaxed))
        counts.frees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(pointer);
}

} // extern "C"

int main(int argc, char** argv) {
    if (!ParseOptions(argc, argv, &run.options)) {
        std::fprintf(stderr, "usage: korvex_frame_cost --mode instructions|allocations "
                             "[--warmup N] [--frames N] [--samples N]\n");
        return 2;
    }
    const bool instructions = run.options.mode == Mode::kInstructions;
    if (instructions && !RUNNING_ON_VALGRIND)
        std::fprintf(stderr, "korvex_frame_cost: not under callgrind, nothing is collected\n");
    std::signal(SIGALRM, Watchdog);
    alarm(instructions ? 3600 : 600);
    mainThreadId = gettid();
    counts.samplesWanted = int(run.options.samples);
    dl_iterate_phdr(NoteRanges, nullptr);
    // NOTE: the first backtrace loads the unwinder, which allocates.
    void* prime[4];
    backtrace(prime, 4);

    wchar_t commandLine[] = L"";
    const int code = wWinMain(win32::ModuleInstance(), nullptr, commandLine, SW_SHOWDEFAULT);
    win32::ShutdownAtExit();
    if (code != 0 || !run.done) {
        std::fprintf(stderr, "korvex_frame_cost: the program ended with %d after %u frames\n", code,
                     run.frames);
        return 1;
    }
    const unsigned frames = run.options.frames;
    if (instructions) {
        std::printf("collected from the end of frame %u to the end of frame %u: %u frames\n",
                    run.options.warmup, run.options.warmup + frames, frames);
        return 0;
    }
    const unsigned long total = counts.allocations.load();
    const unsigned long onMain = counts.mainThread.load();
    std::printf("heap allocations over %u frames, after %u frames of warm-up:\n", frames,
                run.options.warmup);
    std::printf("  all threads    %10lu  %10.3f a frame\n", total, double(total) / frames);
    std::printf("  main thread    %10lu  %10.3f a frame\n", onMain, double(onMain) / frames);
    std::printf("  other threads  %10lu  %10.3f a frame\n", total - onMain,
                double(total - onMain) / frames);
    std::printf("  from our code  %10lu  %10.3f a frame  (the caller lies in this executable)\n",
                counts.fromOurCode.load(), double(counts.fromOurCode.load()) / frames);
    std::printf("  frees          %10lu  %10.3f a frame\n", counts.frees.load(),
                double(counts.frees.load()) / frames);
    if (total != 0) {
        PrintSites(frames);
        PrintSamples();
    }
    return 0;
}
