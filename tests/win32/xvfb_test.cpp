// Real input on a real X server (Xvfb, with openbox as the window manager),
// driven from outside with xdotool: keys, auto-repeat, resizing, minimising
// and the close button reach the window procedure as they do on Windows, and
// a window that cannot be seen (minimised, covered, on another workspace)
// is occluded.
// Run through scripts/with-xvfb with SDL_VIDEODRIVER=x11.
#include "tests/win32/fixture.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using win32test::LayerTest;
using win32test::Message;
using win32test::received;

// NOTE: SDL's X11 driver starts D-Bus, whose connection libdbus never frees;
// the leak checker of the sanitizer build is told to expect it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

class win32Xvfb : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/with-xvfb";
        std::string title = "Korvex xvfb " + std::to_string(++serial);
        std::wstring wide(title.begin(), title.end());
        hwnd = MakeWindow(wide.c_str());
        ShowWindow(hwnd, SW_SHOWNORMAL);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        xid = Run("xdotool search --sync --onlyvisible --name '^" + title + "$' | head -n 1");
        ASSERT_FALSE(xid.empty());
        Run("xdotool windowactivate --sync " + xid);
        ASSERT_TRUE(PumpUntil([&] { return !win32::IsWindowOccluded(hwnd); }));
        received.clear();
    }

    // A key left down in the server would reach the next test's window as a
    // fresh press.
    void TearDown() override {
        Run(std::string(KORVEX_XKEYS) + " held");
        LayerTest::TearDown();
    }

    // Keys through the one way the scripts send them too: pressed and
    // released in one batch, with the focus given to `window` first.
    static std::string Keys(const std::string& arguments) {
        return Run(std::string(KORVEX_XKEYS) + " press " + arguments);
    }

    // Runs a shell command and returns its output without the last newline.
    static std::string Run(const std::string& command) {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return out;
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        int status = pclose(pipe);
        EXPECT_EQ(status, 0) << command;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Pumps as the program's loop does until `done` holds; false after 10 s.
    template <typename Done> bool PumpUntil(Done done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Message& m : Pump())
                retrieved.push_back(m);
            if (done())
                return true;
            SDL_Delay(5);
        }
        return false;
    }

    bool SawSize(WPARAM kind, LPARAM size) const {
        for (const Message& m : Only(received, WM_SIZE)) {
            if (m.wParam == kind && m.lParam == size)
                return true;
        }
        return false;
    }

    static inline int serial = 0;
    HWND hwnd = nullptr;
    std::string xid;
    std::vector<Message> retrieved;
};

TEST_F(win32Xvfb, KeysArriveAsKeyMessages) {
    Keys("--window " + xid + " --delay 20 F2 Escape a");
    ASSERT_TRUE(PumpUntil([&] { return Only(retrieved, WM_KEYUP).size() >= 3; }));
    std::vector<Message> downs = Only(retrieved, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_F2));
    EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(downs[2].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(downs[0].lParam, 1 | (LPARAM{0x3C} << 16));
    EXPECT_EQ(Only(received, WM_KEYDOWN).size(), 3u) << "dispatched to the window procedure";
}

TEST_F(win32Xvfb, HeldKeyRepeatsWithThePreviousStateBit) {
    Keys("--window " + xid + " --hold 1.5 F3");
    ASSERT_TRUE(PumpUntil([&] { return !Only(retrieved, WM_KEYUP).empty(); }));
    std::vector<Message> downs = Only(retrieved, WM_KEYDOWN);
    ASSERT_GE(downs.size(), 3u) << "the X server's auto-repeat";
    EXPECT_EQ(downs[0].lParam & (LPARAM{1} << 30), 0);
    for (size_t i = 1; i < downs.size(); ++i)
        EXPECT_NE(downs[i].lParam & (LPARAM{1} << 30), 0) << i;
    EXPECT_EQ(Only(retrieved, WM_KEYUP).size(), 1u);
}

TEST_F(win32Xvfb, ResizingSendsTheNewClientSize) {
    Run("xdotool windowsize --sync " + xid + " 800 600");
    ASSERT_TRUE(PumpUntil([&] { return SawSize(SIZE_RESTORED, MAKELPARAM(800, 600)); }));
    RECT rect{};
    GetClientRect(hwnd, &rect);
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 600);
}

TEST_F(win32Xvfb, MinimisingOccludesAndRestoringResizesBack) {
    Run("xdotool windowminimize --sync " + xid);
    ASSERT_TRUE(PumpUntil([&] { return SawSize(SIZE_MINIMIZED, 0); }));
    EXPECT_TRUE(win32::IsWindowOccluded(hwnd));
    received.clear();
    Run("xdotool windowactivate --sync " + xid);
    ASSERT_TRUE(PumpUntil([&] { return SawSize(SIZE_RESTORED, MAKELPARAM(640, 480)); }));
    ASSERT_TRUE(PumpUntil([&] { return !win32::IsWindowOccluded(hwnd); }));
}

// Fully covered by another window is occluded; partly covered is not.
TEST_F(win32Xvfb, CoveringOccludesAndUncoveringShows) {
    HWND cover = MakeWindow(L"Korvex cover");
    ShowWindow(cover, SW_SHOWNORMAL);
    const std::string coverId =
        Run("xdotool search --sync --onlyvisible --name '^Korvex cover$' | head -n 1");
    ASSERT_FALSE(coverId.empty());
    int x = 0, y = 0;
    SDL_GetWindowPosition(win32::SdlWindowOf(hwnd), &x, &y);
    struct Step {
        const char* what;
        int left; // of the cover's client area, from the covered one's
        bool occluded;
    };
    // Each step changes the state, so that each wait sees the new one.
    const Step steps[] = {
        {"covered", -50, true},
        {"half covered", 320, false},
        {"covered again", -50, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // 100 pixels wider and taller than the covered client area, centred on it.
        Run("xdotool windowsize --sync " + coverId + " 740 580 windowmove --sync " + coverId + " " +
            std::to_string(x + step.left) + " " + std::to_string(y - 50) + " windowraise " +
            coverId);
        ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowOccluded(hwnd) == step.occluded; }));
    }
    DestroyWindow(cover);
    ASSERT_TRUE(PumpUntil([&] { return !win32::IsWindowOccluded(hwnd); }));
}

// The window manager unmaps the windows of the other workspaces.
TEST_F(win32Xvfb, AnotherWorkspaceOccludes) {
    Run("xdotool set_desktop 1");
    ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowOccluded(hwnd); }));
    Run("xdotool set_desktop 0");
    ASSERT_TRUE(PumpUntil([&] { return !win32::IsWindowOccluded(hwnd); }));
}

TEST_F(win32Xvfb, CloseByTheWindowManagerDestroysTheWindow) {
    // openbox closes the active window on Alt+F4, as its close button does.
    Keys("--window " + xid + " alt+F4");
    ASSERT_TRUE(PumpUntil([&] { return win32::SdlWindowOf(hwnd) == nullptr; }));
    std::vector<UINT> ids = Ids(received);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(std::vector<UINT>(ids.end() - 3, ids.end()),
              (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

// Another client destroys the X window (XDestroyWindow): the window's
// destruction, as on the platform, with no WM_CLOSE before it. The release of
// the surface that the graphics half holds, which destroys the SDL window,
// does not wait for an unmapping that never comes.
TEST_F(win32Xvfb, DestroyedByAnotherClientIsTheWindowsDestruction) {
    win32::Surface* surface = win32::SurfaceOf(hwnd);
    win32::HoldSurface(surface);
    Run("xdotool windowclose " + xid);
    ASSERT_TRUE(PumpUntil([&] { return win32::SdlWindowOf(hwnd) == nullptr; }));
    std::vector<UINT> ids = Ids(received);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(std::vector<UINT>(ids.end() - 2, ids.end()),
              (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), UINT(WM_CLOSE)), 0);
    win32::ReleaseSurface(surface);
}

TEST_F(win32Xvfb, FullScreenSizeIsSentFromInsideSyncWindowSize) {
    SDL_Window* window = win32::SdlWindowOf(hwnd);
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    // Entering full screen: SDL has the new size on return.
    ASSERT_EQ(SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP), 0);
    win32::SyncWindowSize(hwnd);
    EXPECT_TRUE(SawSize(SIZE_RESTORED, MAKELPARAM(mode.w, mode.h)));
    // Leaving it: the window size comes back later, through the pump.
    ASSERT_EQ(SDL_SetWindowFullscreen(window, 0), 0);
    win32::SyncWindowSize(hwnd);
    ASSERT_TRUE(PumpUntil([&] { return SawSize(SIZE_RESTORED, MAKELPARAM(640, 480)); }));
}

} // namespace
