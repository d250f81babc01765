// The main window's messages, sent as the layer sends them.
#include "tests/support/program.h"

namespace {

using testprogram::ProgramTest;
using testprogram::TracedCalls;

// Low word 1 is the repeat count, and the clear bit 30 says the key was up before, so WM_KEYDOWN
// reads as a fresh press and not an auto-repeat.
constexpr LPARAM kFirstKeyDown = 0x00000001;

// Runs until the queue is empty, so messages that a handler posts while the loop is running are
// dispatched by the same call. PeekMessageW does not wait, so an empty queue returns at once.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class WindowProcTest : public ProgramTest {};

TEST_F(WindowProcTest, ClientAreaIsTheRequestedSize) {
    RECT client;
    ASSERT_TRUE(GetClientRect(app.window, &client));
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
}

TEST_F(WindowProcTest, EscapePostsClose) {
    // Calling the procedure directly bypasses the queue, so the message taken out below can be the
    // one the handler posted.
    WindowProc(app.window, WM_KEYDOWN, VK_ESCAPE, kFirstKeyDown);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_CLOSE));
    EXPECT_EQ(msg.hwnd, app.window);
}

TEST_F(WindowProcTest, CloseDestroysTheWindowAndTearsDownTheRenderer) {
    StartRenderer();
    ASSERT_TRUE(probe::PressKey(app.window, VK_ESCAPE));
    // One pump handles both the key and the WM_CLOSE it leads to.
    PumpMessages();
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(renderer.device, nullptr);
    EXPECT_EQ(renderer.swapChain, nullptr);
    // Null pointers alone would not reveal a leaked reference; the live count would.
    EXPECT_EQ(probe::LiveObjects(), 0);
}

TEST_F(WindowProcTest, DestroyTearsDownAndPostsTheQuitCode) {
    StartRenderer();
    app.exitCode = 0;
    // DestroyWindow delivers WM_DESTROY before it returns, so the state can be checked without
    // pumping.
    ASSERT_TRUE(DestroyWindow(app.window));
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(renderer.device, nullptr);
    EXPECT_EQ(probe::LiveObjects(), 0);
    MSG msg;
    // WM_QUIT is handed out only once no posted message is waiting, and its wParam is the exit
    // code.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(0));
}

// Holding F2 toggles depth buffering on the first key-down and on every
// auto-repeated one.
TEST_F(WindowProcTest, F2TogglesOnEveryAutoRepeat) {
    ASSERT_TRUE(renderer.depthEnabled);
    ASSERT_TRUE(probe::KeyDown(app.window, VK_F2));
    PumpMessages();
    EXPECT_FALSE(renderer.depthEnabled);
    ASSERT_TRUE(probe::KeyRepeat(app.window, VK_F2, 1));
    PumpMessages();
    EXPECT_TRUE(renderer.depthEnabled);
    // Three repeats from on give off, on, off. An even number would end where it began and look
    // the same as repeats being ignored.
    ASSERT_TRUE(probe::KeyRepeat(app.window, VK_F2, 3));
    ASSERT_TRUE(probe::KeyUp(app.window, VK_F2));
    PumpMessages();
    EXPECT_FALSE(renderer.depthEnabled);
}

TEST_F(WindowProcTest, F5SwitchesBetweenWindowAndFullScreen) {
    StartRenderer();
    BOOL fullscreen = TRUE;
    // The first F5 enters full screen and the second leaves it.
    for (BOOL expected : {TRUE, FALSE}) {
        WindowProc(app.window, WM_KEYDOWN, VK_F5, kFirstKeyDown);
        ASSERT_EQ(renderer.swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
        EXPECT_EQ(fullscreen, expected);
        // The mode switch resizes the buffers through WM_SIZE; the views come back.
        EXPECT_NE(renderer.renderTargetView, nullptr);
        EXPECT_NE(renderer.depthStencilView, nullptr);
    }
}

TEST_F(WindowProcTest, F5WithoutRendererDoesNothing) {
    probe::StartTrace();
    WindowProc(app.window, WM_KEYDOWN, VK_F5, kFirstKeyDown);
    EXPECT_TRUE(TracedCalls({"GetFullscreenState", "SetFullscreenState"}).empty());
}

TEST_F(WindowProcTest, SizeRebuildsTheBackBufferResources) {
    StartRenderer();
    // Tracing starts after the renderer is up, so its own creation calls stay out of the list.
    probe::StartTrace();
    WindowProc(app.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    // The order matters: ResizeBuffers fails while a view of the back buffer is still bound. The
    // comparison is exact, so an extra call fails too.
    const std::vector<std::string> expected = {
        "OMSetRenderTargets",     "ResizeBuffers",   "GetBuffer",
        "CreateRenderTargetView", "CreateTexture2D", "CreateDepthStencilView",
    };
    EXPECT_EQ(TracedCalls({"OMSetRenderTargets", "ResizeBuffers", "GetBuffer",
                           "CreateRenderTargetView", "CreateTexture2D", "CreateDepthStencilView"}),
              expected);
    const std::vector<std::string> resize = testprogram::TracedArgs("ResizeBuffers");
    ASSERT_EQ(resize.size(), 1u);
    EXPECT_NE(resize[0].find("800"), std::string::npos) << resize[0];
    EXPECT_NE(resize[0].find("600"), std::string::npos) << resize[0];
    EXPECT_EQ(renderer.viewport.Width, 800.0f);
    EXPECT_EQ(renderer.viewport.Height, 600.0f);
}

struct SkippedSize {
    const char* name;
    bool withRenderer;
    WPARAM kind;
};

TEST_F(WindowProcTest, SizeIsIgnoredWhileMinimisedOrWithoutRenderer) {
    const SkippedSize cases[] = {
        {"minimised", true, SIZE_MINIMIZED},
        {"before the renderer exists", false, SIZE_RESTORED},
    };
    for (const SkippedSize& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withRenderer)
            StartRenderer();
        // Drops the calls recorded by StartRenderer and by the previous case.
        probe::ClearTrace();
        probe::StartTrace();
        WindowProc(app.window, WM_SIZE, c.kind, MAKELPARAM(0, 0));
        probe::StopTrace();
        EXPECT_TRUE(TracedCalls({"OMSetRenderTargets", "ResizeBuffers"}).empty());
        if (c.withRenderer) {
            EXPECT_NE(renderer.renderTargetView, nullptr);
            // The next case needs to start with no renderer.
            CleanupDirect3D();
        }
    }
}

} // namespace
