// The entry function, its exit codes, and the idle step's states: rendering,
// standby, and rebuilding after a lost device.
#include "app/exit_codes.h"
#include "tests/support/program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using testprogram::ProgramTest;
using testprogram::TracedArgs;
using testprogram::TracedCalls;

int RunProgram() {
    wchar_t commandLine[] = L"";
    return wWinMain(win32::ModuleInstance(), nullptr, commandLine, SW_SHOWDEFAULT);
}

void PressEscapeAtPresent(unsigned nth) {
    probe::OnCall("Present", nth, [] { probe::PressKey(app.window, VK_ESCAPE); });
}

// Runs wWinMain as the process entry does, on a clean slate.
class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override { testprogram::ResetProgramState(); }
    void TearDown() override { testprogram::EndProgram(); }
};

TEST_F(EntryTest, StartsUpInOrderRendersAndEndsOnEscapeWithZero) {
    probe::StartTrace();
    PressEscapeAtPresent(3);
    EXPECT_EQ(RunProgram(), kExitNormal);
    const std::vector<std::string> expected = {
        "IsProcessorFeaturePresent",
        "IsProcessorFeaturePresent",
        "RegisterClassW",
        "AdjustWindowRect",
        "CreateWindowExW",
        "ShowWindow",
        "UpdateWindow",
        "D3D11CreateDeviceAndSwapChain",
        "D3D11CreateDeviceAndSwapChain",
        "D3DX11CompileFromFileW",
        "D3DX11CompileFromFileW",
        "D3DX11CompileFromFileW",
        "CreateBuffer",
        "Present",
        "Present",
        "Present",
        "DestroyWindow",
        "UnregisterClassW",
    };
    EXPECT_EQ(TracedCalls({"IsProcessorFeaturePresent", "RegisterClassW", "AdjustWindowRect",
                           "CreateWindowExW", "ShowWindow", "UpdateWindow",
                           "D3D11CreateDeviceAndSwapChain", "D3DX11CompileFromFileW",
                           "CreateBuffer", "Present", "DestroyWindow", "UnregisterClassW"}),
              expected);
    // The class really went: a second unregistration finds nothing.
    EXPECT_FALSE(UnregisterClassW(kWindowClassName, win32::ModuleInstance()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_EQ(app.window, nullptr);
}

TEST_F(EntryTest, TheCloseButtonEndsWithZero) {
    probe::OnCall("Present", 2, [] { probe::ClickCloseButton(app.window); });
    EXPECT_EQ(RunProgram(), kExitNormal);
}

struct ExitCase {
    const char* name;
    std::function<void()> arrange;
    int code;
    const char* message; // part of the one line on stderr; null when nothing is said
};

// Every way of giving up has its own code and one line naming the failure.
TEST_F(EntryTest, EachWayOfGivingUpHasItsOwnExitCode) {
    const ExitCase cases[] = {
        {"a normal end", [] { PressEscapeAtPresent(1); }, kExitNormal, nullptr},
        {"no SSE2", [] { probe::FailCall("IsProcessorFeaturePresent", 2, 0); }, kExitNoSse2, "SSE"},
        {"no window class", [] { probe::FailCall("RegisterClassW", 1, ERROR_NOT_ENOUGH_MEMORY); },
         kExitNoWindow, "InitWindow failed with 0x00000008"},
        {"no window", [] { probe::FailCall("CreateWindowExW", 1, ERROR_NOT_ENOUGH_MEMORY); },
         kExitNoWindow, "InitWindow failed"},
        {"no renderer", [] { probe::FailCall("CreateBuffer", 1, E_OUTOFMEMORY); }, kExitNoRenderer,
         "CreateBuffer failed with 0x8007000E"},
        {"a removed device",
         [] { probe::OnCall("Present", 2, [] { probe::LoseDevice(DXGI_ERROR_DEVICE_REMOVED); }); },
         kExitDeviceRemoved, "0x887A0005"},
        {"a failed rebuild",
         [] {
             probe::OnCall("Present", 2, [] { probe::LoseDevice(DXGI_ERROR_DEVICE_HUNG); });
             probe::FailCall("CreateBuffer", 2, E_OUTOFMEMORY);
         },
         kExitRebuildFailed, "rebuilt"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        testing::internal::CaptureStderr();
        const int code = RunProgram();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code);
        if (c.message == nullptr) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        // Whatever the way out, the window is gone and nothing is left alive.
        EXPECT_EQ(app.window, nullptr);
        EXPECT_EQ(probe::LiveObjects(), 0);
        TearDown();
    }
}

// With no shader file the renderer cannot be built: the window goes, the class
// is unregistered, and the compiler's first message names the file.
TEST_F(EntryTest, MissingShaderFileEndsWithItsCode) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    char scratch[] = "/tmp/korvex-noshader-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    ASSERT_EQ(chdir(scratch), 0);

    probe::StartTrace();
    testing::internal::CaptureStderr();
    const int code = RunProgram();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(saved), 0);
    rmdir(scratch);

    EXPECT_EQ(code, kExitNoRenderer);
    EXPECT_NE(said.find("D3DX11CompileFromFileW failed"), std::string::npos) << said;
    EXPECT_NE(said.find("D3D11Korvex.sh"), std::string::npos) << said;
    const std::vector<std::string> expected = {"D3DX11CompileFromFileW", "DestroyWindow",
                                               "UnregisterClassW"};
    EXPECT_EQ(TracedCalls({"D3DX11CompileFromFileW", "DestroyWindow", "UnregisterClassW"}),
              expected);
    EXPECT_FALSE(UnregisterClassW(kWindowClassName, win32::ModuleInstance()));
}

// AppIdle on a running renderer, one pass at a time.
class IdleTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        standby = false;
        renderer.depthEnabled = true;
        StartRenderer();
        probe::RecordSleeps(true);
        probe::StartTrace();
    }

    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
};

TEST_F(IdleTest, RendersAFramePerPass) {
    EXPECT_TRUE(AppIdle());
    EXPECT_TRUE(AppIdle());
    EXPECT_EQ(TracedArgs("Present").size(), 2u);
    EXPECT_FALSE(standby);
}

// Occluded: rendering stops after the frame that reports it; then only test
// presentations, 100 ms apart, until one succeeds, and that pass renders.
TEST_F(IdleTest, StandbyWhileOccluded) {
    ASSERT_TRUE(probe::MinimizeWindow(app.window));
    Pump();
    EXPECT_TRUE(AppIdle());
    EXPECT_TRUE(standby);

    probe::ClearTrace();
    EXPECT_TRUE(AppIdle());
    EXPECT_TRUE(AppIdle());
    EXPECT_TRUE(standby);
    EXPECT_EQ(TracedCalls({"Present", "Sleep", "Draw"}),
              (std::vector<std::string>{"Present", "Sleep", "Present", "Sleep"}));
    EXPECT_EQ(probe::Sleeps(), (std::vector<uint32_t>{100, 100}));
    for (const std::string& args : TracedArgs("Present"))
        EXPECT_NE(args.find("0x1"), std::string::npos) << "a test presentation: " << args;

    ASSERT_TRUE(probe::RestoreWindow(app.window));
    Pump();
    probe::ClearTrace();
    EXPECT_TRUE(AppIdle());
    EXPECT_FALSE(standby);
    EXPECT_EQ(TracedCalls({"Present", "Sleep", "Draw"}),
              (std::vector<std::string>{"Present", "Draw", "Present"}));
}

// A hung or reset device is rebuilt in the same window, in the same pass,
// keeping both switches; the pass then goes on to its standby test.
TEST_F(IdleTest, HungOrResetDeviceIsRebuiltInPlace) {
    for (HRESULT loss : {DXGI_ERROR_DEVICE_HUNG, DXGI_ERROR_DEVICE_RESET}) {
        SCOPED_TRACE(loss == DXGI_ERROR_DEVICE_HUNG ? "hung" : "reset");
        renderer.depthEnabled = false;
        standby = true;
        probe::LoseDevice(loss);
        probe::ClearTrace();
        EXPECT_TRUE(AppIdle());
        EXPECT_NE(renderer.device, nullptr);
        EXPECT_FALSE(renderer.depthEnabled);
        EXPECT_FALSE(standby); // the window is visible: the test presentation succeeded
        EXPECT_EQ(TracedCalls({"ClearState", "D3D11CreateDeviceAndSwapChain", "Present", "Draw"}),
                  (std::vector<std::string>{"ClearState", "D3D11CreateDeviceAndSwapChain",
                                            "D3D11CreateDeviceAndSwapChain", "Present", "Draw",
                                            "Present"}));
        // The new swap chain is for the same window.
        char window[32];
        std::snprintf(window, sizeof window, "%p", static_cast<void*>(app.window));
        const std::vector<std::string> client = TracedArgs("GetClientRect");
        ASSERT_FALSE(client.empty());
        EXPECT_EQ(client.back(), window);
    }
}

// What AppIdle makes of each loss: a hung or reset device is rebuilt and the
// loop goes on; a removed one, or a rebuild that fails, ends it with its code.
struct LossOutcome {
    const char* name;
    HRESULT loss;
    const char* failing; // a call of the rebuild that fails, or null
    bool goesOn;
    int exitCode;     // when it stops
    size_t creations; // D3D11CreateDeviceAndSwapChain calls made
};
const LossOutcome kLossOutcomes[] = {
    {"hung", DXGI_ERROR_DEVICE_HUNG, nullptr, true, 0, 2},
    {"reset", DXGI_ERROR_DEVICE_RESET, nullptr, true, 0, 2},
    {"removed", DXGI_ERROR_DEVICE_REMOVED, nullptr, false, kExitDeviceRemoved, 0},
    {"reset, rebuild fails", DXGI_ERROR_DEVICE_RESET, "D3DX11CompileFromFileW", false,
     kExitRebuildFailed, 2},
};

TEST_F(IdleTest, EachDeviceLossHasItsOutcome) {
    for (const LossOutcome& outcome : kLossOutcomes) {
        SCOPED_TRACE(outcome.name);
        if (renderer.device == nullptr)
            StartRenderer();
        app.exitCode = 0;
        probe::LoseDevice(outcome.loss);
        if (outcome.failing != nullptr)
            probe::FailCall(outcome.failing, 1, E_FAIL);
        probe::ClearTrace();
        testing::internal::CaptureStderr();
        EXPECT_EQ(AppIdle(), outcome.goesOn);
        const std::string lastWords = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lastWords.empty(), outcome.goesOn) << lastWords;
        EXPECT_EQ(app.exitCode, outcome.exitCode);
        EXPECT_EQ(TracedArgs("D3D11CreateDeviceAndSwapChain").size(), outcome.creations);
        if (outcome.goesOn) {
            EXPECT_NE(renderer.device, nullptr);
        }
        probe::ClearFaults();
        if (!outcome.goesOn)
            CleanupDirect3D();
    }
}

TEST_F(IdleTest, NoDeviceMeansStop) {
    CleanupDirect3D();
    EXPECT_FALSE(AppIdle());
}

} // namespace
