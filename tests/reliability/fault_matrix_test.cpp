// The fault matrix: one complete run of the program (start-up, a resize,
// minimise and restore, F2, F5, a hung device rebuilt in place, Esc) is
// recorded, and then run again once for every layer call of it that can fail,
// with just that call failing once. Every run must end with the exit code that
// README.md documents for the step that failed, or recover and end with 0, and
// leave no layer object alive.
#include "app/exit_codes.h"
#include "tests/support/program.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace {

// ---------------------------------------------------------------------------
// The scenario, stepped by idle passes: AppIdle asks GetDeviceRemovedReason
// once per pass, rendering or in standby. Presents would be a poorer clock: a
// failed resize leaves the views missing, and the program then skips frames
// (no Present) until the next resize, which must still come.

// What one run saw.
struct Outcome {
    int exitCode = -1;
    std::string said; // stderr
    int liveObjects = -1;
    bool windowLeft = false;
    bool reachedEnd = false;    // the scenario's closing Esc was pressed
    bool renderedAtEnd = false; // frames reached the window just before it
    bool forcedQuit = false;    // the hang guard had to end the run
    unsigned presentsBeforeEnd = 0;
    bool depthEnabledAtEnd = true;
    size_t lossAt = 0; // the trace's length when the device was lost
    std::vector<probe::TraceCall> trace;
    std::map<std::string, unsigned> seen; // CallsSeen of the counted names
};

Outcome* current = nullptr;

struct Step {
    unsigned pass;
    void (*act)();
};

constexpr unsigned kEndPass = 24;

const Step kSteps[] = {
    {3, [] { probe::ResizeWindow(app.window, 320, 240); }},
    {6, [] { probe::MinimizeWindow(app.window); }},
    {9, [] { probe::RestoreWindow(app.window); }},
    {12, [] { probe::PressKey(app.window, VK_F2); }},
    {14, [] { probe::PressKey(app.window, VK_F5); }},
    {17,
     [] {
         current->lossAt = probe::Trace().size();
         probe::LoseDevice(DXGI_ERROR_DEVICE_HUNG);
     }},
    {20, [] { current->presentsBeforeEnd = probe::PresentCount(); }},
    {kEndPass,
     [] {
         current->reachedEnd = true;
         current->renderedAtEnd = probe::PresentCount() > current->presentsBeforeEnd;
         current->depthEnabledAtEnd = renderer.depthEnabled;
         probe::PressKey(app.window, VK_ESCAPE);
     }},
    // The hang guard. A failure may swallow a key or a close (a failed
    // DispatchMessageW or DestroyWindow, say), so Esc and the close button get
    // further tries before the run counts as hung and is ended by force.
    {kEndPass + 10, [] { probe::PressKey(app.window, VK_ESCAPE); }},
    {kEndPass + 20, [] { probe::ClickCloseButton(app.window); }},
    {kEndPass + 30,
     [] {
         current->forcedQuit = true;
         PostQuitMessage(0);
     }},
};

// A message storm never reaches an idle pass; this bounds the pump too.
constexpr unsigned kPeekLimit = 20000;

// A run stuck inside a call ends the process, with a line on the real stderr
// (the run's own stderr is captured).
constexpr int kRunWallLimitSeconds = 60;

class Watchdog {
  public:
    Watchdog() : console_(dup(2)), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        close(console_);
    }
    void Arm(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(kRunWallLimitSeconds);
        armed_ = true;
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }

  private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (armed_ && std::chrono::steady_clock::now() >= deadline_) {
                const std::string line = "fault matrix: the run with " + what_ +
                                         " did not end in " + std::to_string(kRunWallLimitSeconds) +
                                         " s\n";
                (void)!write(console_, line.data(), line.size());
                std::abort();
            }
            wake_.wait_for(lock, std::chrono::milliseconds(200));
        }
    }

    int console_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool stop_ = false;
    std::string what_;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_; // last: starts once the rest is ready
};

Watchdog& TheWatchdog() {
    static Watchdog watchdog;
    return watchdog;
}

struct Arrangement {
    std::string what = "no failure";
    bool trace = false;
    std::vector<std::string> count; // names whose calls are counted
    const char* failName = nullptr;
    unsigned failNth = 0;
    int32_t failResult = 0;
};

Outcome RunScenario(const Arrangement& arrangement) {
    testprogram::ResetProgramState();
    Outcome run;
    current = &run;
    probe::RecordSleeps(true); // standby's 100 ms sleeps are noted, not slept
    for (const Step& step : kSteps)
        probe::OnCall("GetDeviceRemovedReason", step.pass, step.act);
    probe::OnCall("PeekMessageW", kPeekLimit, [] {
        current->forcedQuit = true;
        PostQuitMessage(0);
    });
    // NOTE: a fault that never comes due: CallsSeen then counts every call.
    for (const std::string& name : arrangement.count)
        probe::FailCall(name.c_str(), 1u << 30, 0);
    if (arrangement.failName != nullptr)
        probe::FailCall(arrangement.failName, arrangement.failNth, arrangement.failResult);
    if (arrangement.trace)
        probe::StartTrace();

    TheWatchdog().Arm(arrangement.what);
    testing::internal::CaptureStderr();
    wchar_t commandLine[] = L"";
    run.exitCode = wWinMain(win32::ModuleInstance(), nullptr, commandLine, SW_SHOWDEFAULT);
    run.said = testing::internal::GetCapturedStderr();
    TheWatchdog().Disarm();

    run.liveObjects = probe::LiveObjects();
    run.windowLeft = app.window != nullptr;
    if (arrangement.trace)
        run.trace = probe::Trace();
    for (const std::string& name : arrangement.count)
        run.seen[name] = probe::CallsSeen(name.c_str());
    testprogram::EndProgram(); // whatever the run left, so that the next starts clean
    current = nullptr;
    return run;
}

// ---------------------------------------------------------------------------
// The entry points that can fail, and how each one fails on the platform.

constexpr int32_t kErrorNotEnoughQuota = 1816; // ERROR_NOT_ENOUGH_QUOTA, not in our headers

struct EntryPoint {
    const char* name;
    std::vector<int32_t> results; // last-error codes or HRESULTs; one run each
    unsigned parts = 1;           // into how many tests its calls are split
    // A window that ShowWindow never showed stays hidden, as on the
    // platform: the program idles in standby, drawing nothing, until closed.
    bool leavesWindowHidden = false;
};

const std::vector<EntryPoint>& EntryPoints() {
    static const std::vector<EntryPoint> table = {
        // Win32: the call returns 0, FALSE or NULL and sets this last error.
        {"IsProcessorFeaturePresent", {0}}, // FALSE is an answer, with no error
        {"RegisterClassW", {ERROR_NOT_ENOUGH_MEMORY}},
        {"LoadIconW", {ERROR_RESOURCE_NAME_NOT_FOUND}},
        {"LoadCursorW", {ERROR_RESOURCE_NAME_NOT_FOUND}},
        {"AdjustWindowRect", {ERROR_INVALID_PARAMETER}},
        // No display to open a window on is ERROR_DEVICE_NOT_CONNECTED.
        {"CreateWindowExW", {ERROR_NOT_ENOUGH_MEMORY, ERROR_DEVICE_NOT_CONNECTED}},
        {"ShowWindow", {ERROR_INVALID_WINDOW_HANDLE}, 1, true},
        {"UpdateWindow", {ERROR_INVALID_WINDOW_HANDLE}},
        {"GetClientRect", {ERROR_INVALID_WINDOW_HANDLE}},
        {"PeekMessageW", {ERROR_INVALID_PARAMETER}, 4},
        {"TranslateMessage", {ERROR_INVALID_PARAMETER}},
        {"DispatchMessageW", {ERROR_INVALID_WINDOW_HANDLE}},
        {"PostMessageW", {kErrorNotEnoughQuota}},
        {"DestroyWindow", {ERROR_ACCESS_DENIED}},
        {"UnregisterClassW", {ERROR_CLASS_HAS_WINDOWS}},
        // HRESULTs.
        {"D3D11CreateDeviceAndSwapChain", {E_OUTOFMEMORY}},
        {"D3DX11CompileFromFileW", {E_FAIL}},
        {"CreateVertexShader", {E_OUTOFMEMORY}},
        {"CreateGeometryShader", {E_OUTOFMEMORY}},
        {"CreatePixelShader", {E_OUTOFMEMORY}},
        {"CreateBuffer", {E_OUTOFMEMORY}},
        {"CreateBlendState", {E_OUTOFMEMORY}},
        {"CreateRasterizerState", {E_OUTOFMEMORY}},
        {"CreateDepthStencilState", {E_OUTOFMEMORY}},
        {"GetBuffer", {DXGI_ERROR_INVALID_CALL}},
        {"CreateRenderTargetView", {E_OUTOFMEMORY}},
        {"CreateTexture2D", {E_OUTOFMEMORY}},
        {"CreateDepthStencilView", {E_OUTOFMEMORY}},
        // A lost device answers the frame's calls with "removed"; the loss
        // itself shows in GetDeviceRemovedReason, as hung, reset or removed.
        {"GetDeviceRemovedReason", {DXGI_ERROR_DEVICE_HUNG, DXGI_ERROR_DEVICE_REMOVED}, 4},
        {"Map", {DXGI_ERROR_DEVICE_REMOVED}, 3},
        {"Present", {DXGI_ERROR_DEVICE_REMOVED}, 3},
        {"ResizeBuffers", {E_OUTOFMEMORY}},
        {"GetFullscreenState", {DXGI_ERROR_INVALID_CALL}},
        {"SetFullscreenState", {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE}},
    };
    return table;
}

const EntryPoint* FindEntryPoint(const std::string& name) {
    for (const EntryPoint& entry : EntryPoints()) {
        if (name == entry.name)
            return &entry;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The recorded run, and from it every (entry point, call number) pair.

enum class Phase {
    kWindow,  // the processor check and InitWindow
    kStartup, // the first InitDirect3D
    kLoop,    // the message loop: frames, resizes, keys, teardown
    kRebuild, // InitDirect3D again after the hung device
};

struct Pair {
    std::string name;
    unsigned nth;
    Phase phase;
};

struct Recording {
    Outcome first;  // traced
    Outcome second; // traced, and every traced name counted
    std::vector<Pair> pairs;
};

size_t FindFrom(const std::vector<probe::TraceCall>& trace, size_t from,
                std::initializer_list<const char*> names) {
    for (size_t i = from; i < trace.size(); ++i) {
        for (const char* name : names) {
            if (trace[i].name == name)
                return i;
        }
    }
    return trace.size();
}

std::vector<Pair> PairsOf(const Outcome& run) {
    const std::vector<probe::TraceCall>& trace = run.trace;
    // InitDirect3D begins with GetClientRect, at start-up and in the rebuild;
    // the teardown before the rebuild belongs to the loop.
    const size_t startup = FindFrom(trace, 0, {"GetClientRect"});
    const size_t loop = FindFrom(trace, startup, {"PeekMessageW"});
    const size_t rebuild = FindFrom(trace, run.lossAt, {"GetClientRect"});
    const size_t rebuilt = FindFrom(trace, rebuild, {"Map", "Present"});

    std::map<std::string, unsigned> numbers;
    std::vector<Pair> pairs;
    for (size_t i = 0; i < trace.size(); ++i) {
        const auto counted = run.seen.find(trace[i].name);
        if (counted == run.seen.end() || counted->second == 0)
            continue;
        Phase phase = Phase::kLoop;
        if (i < startup)
            phase = Phase::kWindow;
        else if (i < loop)
            phase = Phase::kStartup;
        else if (i >= rebuild && i < rebuilt)
            phase = Phase::kRebuild;
        pairs.push_back(Pair{trace[i].name, ++numbers[trace[i].name], phase});
    }
    return pairs;
}

std::vector<std::string> UniqueNames(const std::vector<probe::TraceCall>& trace) {
    std::vector<std::string> names;
    for (const probe::TraceCall& call : trace) {
        if (std::find(names.begin(), names.end(), call.name) == names.end())
            names.push_back(call.name);
    }
    return names;
}

std::vector<std::string> NamesOf(const std::vector<probe::TraceCall>& trace) {
    std::vector<std::string> names;
    for (const probe::TraceCall& call : trace)
        names.push_back(call.name);
    return names;
}

// Recorded once per test process.
const Recording& Recorded() {
    static const Recording recording = [] {
        Recording r;
        Arrangement traced;
        traced.trace = true;
        r.first = RunScenario(traced);
        traced.count = UniqueNames(r.first.trace);
        r.second = RunScenario(traced);
        r.pairs = PairsOf(r.second);
        return r;
    }();
    return recording;
}

// ---------------------------------------------------------------------------
// What README.md's exit-code table says a failure at each step ends in.

int ExpectedExitCode(const Pair& pair, int32_t result) {
    const std::string& name = pair.name;
    switch (pair.phase) {
    case Phase::kWindow:
        if (name == "IsProcessorFeaturePresent")
            return kExitNoSse2;
        if (name == "RegisterClassW" || name == "CreateWindowExW")
            return kExitNoWindow;
        return kExitNormal; // the icon, cursor, frame size and showing are not vital
    case Phase::kStartup:
    case Phase::kRebuild:
        // GetClientRect's result goes unchecked, and a failed driver type
        // falls back to the next one.
        if (name == "GetClientRect" || name == "D3D11CreateDeviceAndSwapChain")
            return kExitNormal;
        return pair.phase == Phase::kStartup ? kExitNoRenderer : kExitRebuildFailed;
    case Phase::kLoop:
        if (name == "GetDeviceRemovedReason" && result == DXGI_ERROR_DEVICE_REMOVED)
            return kExitDeviceRemoved;
        return kExitNormal;
    }
    return -1;
}

const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::kWindow:
        return "window";
    case Phase::kStartup:
        return "start-up";
    case Phase::kLoop:
        return "loop";
    case Phase::kRebuild:
        return "rebuild";
    }
    return "?";
}

// What FormatMessageW says of the last errors that end window creation.
const char* SystemText(int32_t error) {
    switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
        return ": Not enough memory resources are available to process this command.\n";
    case ERROR_DEVICE_NOT_CONNECTED:
        return ": No display could be opened (is DISPLAY set, and is its X server running?).\n";
    default:
        return "(a code the table does not know)";
    }
}

std::string Hex(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// ---------------------------------------------------------------------------

TEST(FaultMatrixScenario, CoversWhatItClaimsAndRepeatsExactly) {
    const Recording& r = Recorded();
    for (const Outcome* run : {&r.first, &r.second}) {
        EXPECT_EQ(run->exitCode, kExitNormal);
        EXPECT_EQ(run->said, "");
        EXPECT_EQ(run->liveObjects, 0);
        EXPECT_FALSE(run->windowLeft);
        EXPECT_TRUE(run->reachedEnd);
        EXPECT_TRUE(run->renderedAtEnd);
        EXPECT_FALSE(run->forcedQuit);
    }
    // Counting calls must not change them: the matrix relies on the same
    // calls coming in the same order in every run.
    EXPECT_EQ(NamesOf(r.first.trace), NamesOf(r.second.trace));

    // Every counted call is in the trace under its own name, once per count.
    std::map<std::string, unsigned> traced;
    for (const probe::TraceCall& call : r.second.trace)
        ++traced[call.name];
    for (const auto& [name, seen] : r.second.seen) {
        if (seen != 0) {
            EXPECT_EQ(seen, traced[name]) << name;
        }
    }

    const auto has = [&](const char* name, const char* args) {
        for (const probe::TraceCall& call : r.second.trace) {
            if (call.name == name && call.args == args)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has("ResizeBuffers", "3, 320, 240, 28, 0x2")) << "the resize";
    EXPECT_TRUE(has("Present", "0, 0x1")) << "standby's test presentation";
    EXPECT_TRUE(has("SetFullscreenState", "1, (nil)")) << "F5";
    EXPECT_FALSE(r.second.depthEnabledAtEnd) << "F2";
    EXPECT_NE(r.second.lossAt, 0u);
    EXPECT_LT(FindFrom(r.second.trace, r.second.lossAt, {"D3D11CreateDeviceAndSwapChain"}),
              r.second.trace.size())
        << "the hung device is rebuilt";

    // Every counted entry point has its way of failing in the table.
    for (const auto& [name, seen] : r.second.seen) {
        if (seen != 0) {
            EXPECT_NE(FindEntryPoint(name), nullptr) << name << " can fail; add it to the table";
        }
    }
    std::printf("fault matrix: %zu failing calls in a run of %zu traced calls\n", r.pairs.size(),
                r.second.trace.size());
}

// One test per entry point, or per part of one with many calls, so that
// ctest runs them side by side; "others" takes any countable entry point that
// the table lacks.
struct Slice {
    std::string entryPoint; // or "others"
    unsigned part;
    unsigned parts;
};

std::vector<Slice> Slices() {
    std::vector<Slice> slices;
    for (const EntryPoint& entry : EntryPoints()) {
        for (unsigned part = 0; part < entry.parts; ++part)
            slices.push_back(Slice{entry.name, part, entry.parts});
    }
    slices.push_back(Slice{"others", 0, 1});
    return slices;
}

void PrintTo(const Slice& slice, std::ostream* out) {
    *out << slice.entryPoint << ", part " << slice.part + 1 << " of " << slice.parts;
}

class FaultMatrix : public ::testing::TestWithParam<Slice> {};

TEST_P(FaultMatrix, EachCallFailingOnceEndsCleanly) {
    const Slice& slice = GetParam();
    const Recording& recording = Recorded();
    ASSERT_EQ(recording.first.exitCode, kExitNormal) << "the scenario itself must run clean";

    unsigned runs = 0;
    std::map<std::string, unsigned> met; // call numbers met so far, per name
    for (const Pair& pair : recording.pairs) {
        const EntryPoint* entry = FindEntryPoint(pair.name);
        const bool mine =
            slice.entryPoint == "others" ? entry == nullptr : slice.entryPoint == pair.name;
        if (!mine || met[pair.name]++ % slice.parts != slice.part)
            continue;
        const std::vector<int32_t> results =
            entry != nullptr ? entry->results : std::vector<int32_t>{E_FAIL};
        for (int32_t result : results) {
            Arrangement arrangement;
            arrangement.what = pair.name + " #" + std::to_string(pair.nth) + " failing with " +
                               Hex(result) + " (" + PhaseName(pair.phase) + ")";
            arrangement.failName = pair.name.c_str();
            arrangement.failNth = pair.nth;
            arrangement.failResult = result;
            SCOPED_TRACE(arrangement.what);
            const Outcome run = RunScenario(arrangement);
            ++runs;

            const int expected = ExpectedExitCode(pair, result);
            EXPECT_EQ(run.exitCode, expected) << run.said;
            EXPECT_FALSE(run.forcedQuit) << "the run did not end by itself";
            EXPECT_EQ(run.liveObjects, 0);
            EXPECT_FALSE(run.windowLeft);
            if (expected == kExitNormal) {
                // Recovered: the scenario went to its end, and drew again there.
                EXPECT_EQ(run.said, "");
                EXPECT_TRUE(run.reachedEnd);
                if (entry == nullptr || !entry->leavesWindowHidden) {
                    EXPECT_TRUE(run.renderedAtEnd);
                }
            } else {
                // One line, naming the failed step's code.
                EXPECT_EQ(std::count(run.said.begin(), run.said.end(), '\n'), 1) << run.said;
                EXPECT_EQ(run.said.rfind("korvex: ", 0), 0u) << run.said;
                if (pair.name != "IsProcessorFeaturePresent") {
                    EXPECT_NE(run.said.find(Hex(result)), std::string::npos) << run.said;
                }
                // A window that cannot be made is said in the system's words.
                if (expected == kExitNoWindow) {
                    EXPECT_NE(run.said.find(SystemText(result)), std::string::npos) << run.said;
                }
            }
        }
    }
    std::printf("%s, part %u of %u: %u runs\n", slice.entryPoint.c_str(), slice.part + 1,
                slice.parts, runs);
    // A slice of the table that ran nothing tested nothing: its entry point
    // dropped out of the recorded run, or has fewer calls than parts. Only
    // "others" is empty while the table is complete.
    if (slice.entryPoint != "others") {
        EXPECT_GT(runs, 0u) << slice.entryPoint << " has no call for part " << slice.part + 1
                            << " of " << slice.parts << " in the recorded run";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultMatrix, ::testing::ValuesIn(Slices()),
                         [](const ::testing::TestParamInfo<Slice>& info) {
                             std::string name = info.param.entryPoint;
                             if (info.param.parts > 1)
                                 name += "_part" + std::to_string(info.param.part + 1);
                             return name;
                         });

} // namespace
