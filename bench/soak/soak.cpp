// The soak: the real program (wWinMain, in this process, on the real layer)
// for a long run of idle passes, with random events from a seeded generator:
// resizes from 1 x 1 to very large, F2, F5, Alt+Enter, minimising, hiding and
// restoring, and hung or reset devices. It must not crash and must end with
// no layer object alive. It prints the resident memory at the start and at
// the end, the frame rate, how often each event came, and the exit code.
//   soak [--frames N] [--seed S] [--max-size PIXELS]
// Run it from the build folder, so that ..\misc\D3D11Korvex.sh resolves;
// bench/soak/run-soak does.
#include "state/app_state.h"
#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/process.h"
#include "renderer/renderer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

// What a GL driver reports after a GPU reset (glGetGraphicsResetStatus).
constexpr uint32_t kGuiltyContextReset = 0x8253;
constexpr uint32_t kInnocentContextReset = 0x8254;

enum Event {
    kResizeSmall,
    kResizeTiny, // 1 x 1
    kResizeLarge,
    kPressF2,
    kPressF5,
    kAltEnter,
    kMinimise,
    kHide,
    kRestore,
    kHungDevice,
    kResetDevice,
    kGuiltyGlReset,
    kInnocentGlReset,
    kEventCount
};

const char* const kEventNames[kEventCount] = {
    "resize (small)",
    "resize to 1x1",
    "resize (large)",
    "F2",
    "F5",
    "Alt+Enter",
    "minimise",
    "hide",
    "restore",
    "hung device",
    "reset device",
    "GL reset (guilty)",
    "GL reset (innocent)",
};

// How often each event is picked, out of the sum. Most of the time the
// window stays small, so that llvmpipe keeps up.
const int kWeights[kEventCount] = {30, 4, 2, 10, 4, 3, 6, 4, 14, 4, 4, 2, 2};

constexpr int kSmallMaxSide = 256;
constexpr unsigned kLargeFrames = 3; // passes at a large size before going small again
constexpr unsigned kMeanGap = 30;    // passes between events, on average
constexpr unsigned kRssAfterPasses = 200;
constexpr unsigned kExitPasses = 1000;  // passes allowed between the final Esc and the end
constexpr unsigned kPeekLimit = 100000; // messages pumped without an idle pass

struct Soak {
    unsigned frames = 100000;
    unsigned seed = 1;
    int maxSize = 8192;

    std::mt19937 random;
    unsigned pass = 0;
    unsigned nextEvent = 0;
    bool largeNow = false;
    unsigned events[kEventCount] = {};
    long rssStartKb = -1;
    long rssEndKb = -1;
    bool escaped = false;
    bool forcedQuit = false;
    unsigned presentsAtEnd = 0;
    std::chrono::steady_clock::time_point start;
    double seconds = 0;
};

Soak soak;

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

int Uniform(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(soak.random);
}

Event PickEvent() {
    int total = 0;
    for (int weight : kWeights)
        total += weight;
    int pick = Uniform(0, total - 1);
    for (int e = 0; e < kEventCount; ++e) {
        if (pick < kWeights[e])
            return Event(e);
        pick -= kWeights[e];
    }
    return kResizeSmall;
}

void Act(Event event) {
    const HWND window = app.window;
    ++soak.events[event];
    switch (event) {
    case kResizeSmall:
        probe::ResizeWindow(window, Uniform(1, kSmallMaxSide), Uniform(1, kSmallMaxSide));
        break;
    case kResizeTiny:
        probe::ResizeWindow(window, 1, 1);
        break;
    case kResizeLarge: {
        // One side at the limit, the other anywhere up to it.
        const int other = Uniform(1, soak.maxSize);
        if (Uniform(0, 1) == 0)
            probe::ResizeWindow(window, soak.maxSize, other);
        else
            probe::ResizeWindow(window, other, soak.maxSize);
        soak.largeNow = true;
        break;
    }
    case kPressF2:
        probe::PressKey(window, VK_F2);
        break;
    case kPressF5:
        probe::PressKey(window, VK_F5);
        break;
    case kAltEnter:
        probe::KeyDown(window, VK_MENU);
        probe::PressKey(window, VK_RETURN);
        probe::KeyUp(window, VK_MENU);
        break;
    case kMinimise:
        probe::MinimizeWindow(window);
        break;
    case kHide:
        probe::HideWindow(window);
        break;
    case kRestore:
        probe::RestoreWindow(window);
        break;
    case kHungDevice:
        probe::LoseDevice(DXGI_ERROR_DEVICE_HUNG);
        break;
    case kResetDevice:
        probe::LoseDevice(DXGI_ERROR_DEVICE_RESET);
        break;
    case kGuiltyGlReset:
        probe::InjectResetStatus(kGuiltyContextReset);
        break;
    case kInnocentGlReset:
        probe::InjectResetStatus(kInnocentContextReset);
        break;
    case kEventCount:
        break;
    }
}

void ForceQuit() {
    soak.forcedQuit = true;
    PostQuitMessage(0);
}

void Tick();

// NOTE: the probe keeps every armed action; clearing them on each pass keeps
// its list (which every counted call walks) at two entries.
void ArmNextPass() {
    probe::ClearFaults();
    probe::OnCall("GetDeviceRemovedReason", 1, Tick);
    probe::OnCall("PeekMessageW", kPeekLimit, ForceQuit);
}

// Runs at the start of every idle pass: AppIdle asks GetDeviceRemovedReason
// once per pass, rendering or in standby.
void Tick() {
    ++soak.pass;
    ArmNextPass();
    if (soak.pass == kRssAfterPasses)
        soak.rssStartKb = RssKb();

    if (soak.pass == soak.frames) {
        soak.rssEndKb = RssKb();
        soak.presentsAtEnd = probe::PresentCount();
        soak.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - soak.start).count();
        soak.escaped = true;
        probe::PressKey(app.window, VK_ESCAPE);
        return;
    }
    if (soak.pass > soak.frames) {
        // Esc may land while the keys are held by another event; try again.
        if (soak.pass % 100 == 0)
            probe::PressKey(app.window, VK_ESCAPE);
        if (soak.pass > soak.frames + kExitPasses)
            ForceQuit();
        return;
    }
    if (soak.pass < soak.nextEvent)
        return;

    Event event = PickEvent();
    if (soak.largeNow) {
        // Large frames are slow on llvmpipe: go back to a small window soon.
        event = kResizeSmall;
        soak.largeNow = false;
    }
    if (event == kResizeLarge && soak.maxSize <= kSmallMaxSide)
        event = kResizeSmall;
    Act(event);
    soak.nextEvent =
        soak.pass + (soak.largeNow ? kLargeFrames : unsigned(Uniform(1, 2 * kMeanGap - 1)));
}

bool ParseArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--frames") == 0 && hasValue)
            soak.frames = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--seed") == 0 && hasValue)
            soak.seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--max-size") == 0 && hasValue)
            soak.maxSize = int(std::strtol(argv[++i], nullptr, 10));
        else
            return false;
    }
    return soak.frames > kRssAfterPasses && soak.maxSize >= 1 && soak.maxSize <= 16384;
}

} // namespace

int main(int argc, char** argv) {
    if (!ParseArguments(argc, argv)) {
        std::fprintf(stderr, "usage: soak [--frames N > %u] [--seed S] [--max-size 1..16384]\n",
                     kRssAfterPasses);
        return 2;
    }
    soak.random.seed(soak.seed);
    std::printf("soak: %u idle passes, seed %u, window mostly at most %d x %d, large ones up to "
                "%d pixels a side\n",
                soak.frames, soak.seed, kSmallMaxSide, kSmallMaxSide, soak.maxSize);
    std::fflush(stdout);

    // Standby's 100 ms sleeps are noted rather than slept: the soak counts
    // passes, and a sleeping pass would only stretch the run.
    probe::RecordSleeps(true);
    soak.nextEvent = kRssAfterPasses;
    ArmNextPass();
    soak.start = std::chrono::steady_clock::now();

    wchar_t commandLine[] = L"";
    const int exitCode = wWinMain(win32::ModuleInstance(), nullptr, commandLine, SW_SHOWDEFAULT);
    probe::Reset();
    const int live = probe::LiveObjects();
    const long rssAfterExit = RssKb();
    win32::ShutdownAtExit();

    const unsigned presents = soak.presentsAtEnd;
    std::printf("RSS after %u passes: %ld kB\n", kRssAfterPasses, soak.rssStartKb);
    std::printf("RSS at the last pass: %ld kB\n", soak.rssEndKb);
    std::printf("RSS after wWinMain returned: %ld kB\n", rssAfterExit);
    if (soak.seconds > 0) {
        std::printf("%u passes in %.1f s: %.0f passes/s; %u frames presented: %.0f frames/s\n",
                    soak.frames, soak.seconds, soak.frames / soak.seconds, presents,
                    presents / soak.seconds);
    }
    std::printf("events:\n");
    for (int e = 0; e < kEventCount; ++e)
        std::printf("  %-20s %u\n", kEventNames[e], soak.events[e]);
    std::printf("exit code %d, live objects %d, passes %u%s\n", exitCode, live, soak.pass,
                soak.forcedQuit ? ", ENDED BY FORCE (the program did not end by itself)" : "");

    const bool ok = exitCode == 0 && live == 0 && soak.escaped && !soak.forcedQuit;
    std::printf("soak: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
