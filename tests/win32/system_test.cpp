// kernel32 and winmm: the clock, Sleep, processor features, the last error
// and the debug channel.
#include "platform/linux/include/win32.h"
#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/process.h"
#include "platform/linux/win32/records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Resets the probe on both sides of each test, because the tests change process-wide settings
// through it (the clock, sleep recording, the trace, planned faults) and some of them end with
// those still on.
class win32System : public ::testing::Test {
  protected:
    void SetUp() override { probe::Reset(); }
    void TearDown() override { probe::Reset(); }
};

// The X-only settings (XCOMPOSEFILE) are made before SDL_Init only where SDL
// will choose X11: xkbcommon on Wayland reads them too, and complains.
TEST_F(win32System, XOnlySettingsAreDecidedFromTheEnvironmentBeforeSdlStarts) {
    const struct {
        const char* asked;   // SDL_VIDEODRIVER
        const char* display; // DISPLAY
        bool x11;
    } cases[] = {
        {nullptr, ":0", true},          // a desktop on X, or XWayland beside Wayland
        {nullptr, nullptr, false},      // only WAYLAND_DISPLAY: native Wayland
        {nullptr, "", false},           // an empty DISPLAY is none
        {"", ":0", true},               // an empty choice is none
        {"wayland", ":0", false},       // asked for by name
        {"X11", nullptr, true},         // names are not case-sensitive
        {"x11,wayland", nullptr, true}, // a list: the first that works
        {"wayland,x11", ":0", false},
        {"offscreen", ":0", false},
        {"x11abc", ":0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asked ? c.asked : "(unset)") + " / " +
                     (c.display ? c.display : "(unset)"));
        EXPECT_EQ(win32::detail::SdlWillChooseX11(c.asked, c.display), c.x11);
    }
}

TEST_F(win32System, ClockIsMillisecondsModulo2To32) {
    struct Case {
        int64_t seconds;
        int64_t nanoseconds;
        uint32_t expected;
    };
    // Fractions of a millisecond are dropped, so 999999 ns gives 0. 4294967 s and 295 ms make
    // 4294967295, the largest 32-bit value. 4294968 s is 4294968000 ms, less 2^32 leaves 704. The
    // last row's seconds need 64 bits and are a multiple of 2^32, so just the 5 ms remain.
    const Case cases[] = {
        {0, 0, 0},
        {0, 999999, 0},
        {1, 999999999, 1999},
        {4294967, 295000000, 0xFFFFFFFFu},
        {4294967, 296000000, 0}, // 2^32 ms: the wrap after 49.7 days
        {4294968, 0, 704},
        {3 * 4294967296LL, 5000000, 5}, // three wraps later
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::MillisecondsOf(c.seconds, c.nanoseconds), c.expected)
            << c.seconds << " s " << c.nanoseconds << " ns";
    }
}

TEST_F(win32System, ClockFollowsTheProbeOverride) {
    probe::SetClock(0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the low 32 bits, 0x10, remain.
    probe::AdvanceClock(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u) << "the clock wraps as the platform's does";
    probe::UseRealClock();
    DWORD first = timeGetTime();
    Sleep(20);
    DWORD elapsed = timeGetTime() - first; // unsigned difference survives a wrap
    EXPECT_GE(elapsed, 20u);
    // The upper bound is loose enough for a busy machine, yet catches a clock that jumps between
    // the two readings.
    EXPECT_LT(elapsed, 60000u);
}

TEST_F(win32System, SleepIsRecordedOrReal) {
    probe::RecordSleeps(true);
    probe::StartTrace();
    Sleep(100);
    Sleep(0);
    EXPECT_EQ(probe::Sleeps(), (std::vector<uint32_t>{100, 0}));
    EXPECT_EQ(probe::TraceNames(), (std::vector<std::string>{"Sleep", "Sleep"}));

    probe::RecordSleeps(false);
    auto start = std::chrono::steady_clock::now();
    Sleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // Switching the recording off also empties the list: 100 and 0 are gone, and the real Sleep
    // adds nothing.
    EXPECT_TRUE(probe::Sleeps().empty());
}

TEST_F(win32System, ProcessorFeaturesComeFromTheCpu) {
    __builtin_cpu_init();
    // Both sides are reduced to bool, since the builtin promises only some positive integer for a
    // supported feature.
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("sse") != 0);
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0,
              __builtin_cpu_supports("sse2") != 0);
    for (DWORD other : {0u, 3u, 12u, 17u, 1000u})
        EXPECT_FALSE(IsProcessorFeaturePresent(other)) << other;
    // What a test of a processor without SSE2 does.
    probe::FailCall("IsProcessorFeaturePresent", 2, 0);
    // Calls count from FailCall on, so this first one still gives the real answer and the second
    // fails.
    EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE));
    EXPECT_FALSE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
}

TEST_F(win32System, LastErrorIsPerThread) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    // Starts at 1, so that a 0 afterwards must come from the new thread's own GetLastError.
    DWORD other = 1;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
}

TEST_F(win32System, DebugStringsGoToStderrAsUtf8) {
    struct Case {
        std::wstring text;
        std::string expected;
    };
    std::wstring longText;
    std::string longUtf8;
    // Three characters take five bytes (1 + 2 + 2), 1166 bytes in all.
    for (int i = 0; i < 700; ++i) { // crosses the internal chunk size mid-character
        longText += i % 3 ? L'\u00e9' : L'x';
        longUtf8 += i % 3 ? "\xc3\xa9" : "x";
    }
    const Case cases[] = {
        {L"plain\n", "plain\n"},
        {L"no newline added", "no newline added"},
        {L"Korvex \u2713 \U0001F600", "Korvex \xe2\x9c\x93 \xf0\x9f\x98\x80"},
        {L"", ""},
        {longText, longUtf8},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        OutputDebugStringW(c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
    testing::internal::CaptureStderr();
    OutputDebugStringW(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
