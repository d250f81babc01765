// IDXGISwapChain: the back buffer, ResizeBuffers' strictness and sizes,
// presenting (and not presenting while occluded), and full screen with its
// synchronous WM_SIZE and Alt+Enter.
#include "tests/d3d11/fixture.h"

#include <epoxy/gl.h>
#include <utility>

namespace gfxtest {
namespace {

// Adds to the shared fixture a message pump, a way to read the back buffer's description without
// keeping a reference to it, and a resize handler that a test can call directly or install as
// onSize.
class d3d11SwapChain : public GfxTest {
  protected:
    // Drains the calling thread's queue and returns as soon as it is empty; it does not wait for
    // messages that have yet to arrive.
    static void Pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // The reference is dropped before returning, since ResizeBuffers refuses while one is held and
    // the tests call this between resizes. If GetBuffer fails, the expectation is recorded and the
    // caller gets an all-zero description.
    D3D11_TEXTURE2D_DESC BackBufferDesc() {
        ID3D11Texture2D* backBuffer = nullptr;
        EXPECT_EQ(
            swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&backBuffer)),
            S_OK);
        D3D11_TEXTURE2D_DESC desc{};
        if (backBuffer != nullptr) {
            backBuffer->GetDesc(&desc);
            backBuffer->Release();
        }
        return desc;
    }

    // The program's WM_SIZE handling: unbind, release the view, resize, re-create.
    void ResizeLikeTheProgram(WPARAM, LPARAM lParam) {
        // The context holds its own reference to a bound view, and the view holds the texture.
        // Releasing renderTarget without unbinding first would leave the buffer referenced and
        // make ResizeBuffers fail.
        context->OMSetRenderTargets(0, nullptr, nullptr);
        ReleaseAndClear(renderTarget);
        // WM_SIZE packs the width in the low word and the height in the high word: 0x00F00140 asks
        // for 320x240. The result is stored so that a test can check it once the call that
        // triggered the resize has returned.
        resizeResult = swapChain->ResizeBuffers(
            3, UINT(lParam & 0xFFFF), UINT(lParam >> 16 & 0xFFFF), DXGI_FORMAT_R8G8B8A8_UNORM,
            DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
        ID3D11Texture2D* backBuffer = nullptr;
        swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&backBuffer));
        // The new view takes its own reference to the texture, so the local one can go straight
        // after. Keeping it would block the next resize.
        device->CreateRenderTargetView(backBuffer, nullptr, &renderTarget);
        backBuffer->Release();
    }

    // Starts as a failure, so a test that expects S_OK also proves that the handler ran.
    HRESULT resizeResult = E_FAIL;
};

TEST_F(d3d11SwapChain, GetBufferGivesBufferZeroAsATexture) {
    CreateDeviceAndTarget();
    const D3D11_TEXTURE2D_DESC desc = BackBufferDesc();
    EXPECT_EQ(desc.Width, UINT(kWidth));
    EXPECT_EQ(desc.Height, UINT(kHeight));
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.MipLevels, 1u);
    EXPECT_EQ(desc.ArraySize, 1u);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_RENDER_TARGET));

    // A non-null start value makes the null checks meaningful: the failing call itself has to
    // clear the pointer. It is set again before the second failure because the first one has
    // already nulled it.
    void* out = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(swapChain->GetBuffer(1, IID_ID3D11Texture2D, &out), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(swapChain->GetBuffer(0, IID_ID3D11Buffer, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    for (const IID* iid : {&IID_ID3D11Resource, &IID_IUnknown}) {
        IUnknown* object = nullptr;
        EXPECT_EQ(swapChain->GetBuffer(0, *iid, reinterpret_cast<void**>(&object)), S_OK);
        ASSERT_NE(object, nullptr);
        object->Release();
    }
}

TEST_F(d3d11SwapChain, ResizeBuffersRefusesWhileTheBackBufferIsReferenced) {
    ASSERT_EQ(CreateDevice(), S_OK);
    struct Case {
        const char* name;
        // Each flag keeps one kind of reference alive up to the first ResizeBuffers call; whatever
        // is not kept is released before it.
        bool keepTexture;
        bool keepView;
        bool bindView;
    };
    const Case cases[] = {
        {"the texture", true, false, false},
        {"a view", false, true, false},
        {"a view bound to the context", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3D11Texture2D* backBuffer = nullptr;
        ASSERT_EQ(
            swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&backBuffer)),
            S_OK);
        ID3D11RenderTargetView* view = nullptr;
        ASSERT_EQ(device->CreateRenderTargetView(backBuffer, nullptr, &view), S_OK);
        // Binding has to come before the releases below. In the third case both local pointers are
        // dropped, and the context's binding alone keeps the view, and through it the texture,
        // alive.
        if (c.bindView)
            context->OMSetRenderTargets(1, &view, nullptr);
        if (!c.keepTexture)
            ReleaseAndClear(backBuffer);
        if (!c.keepView)
            ReleaseAndClear(view);
        EXPECT_EQ(swapChain->ResizeBuffers(3, 320, 200, DXGI_FORMAT_R8G8B8A8_UNORM, 0),
                  DXGI_ERROR_INVALID_CALL);
        // A refused resize must leave the buffers as they were, so the width is still the original
        // one and not 320.
        EXPECT_EQ(BackBufferDesc().Width, UINT(kWidth));
        // Once every reference is gone, the same call succeeds.
        if (c.bindView)
            context->OMSetRenderTargets(0, nullptr, nullptr);
        ReleaseAndClear(backBuffer);
        ReleaseAndClear(view);
        EXPECT_EQ(swapChain->ResizeBuffers(3, 320, 200, DXGI_FORMAT_R8G8B8A8_UNORM, 0), S_OK);
        EXPECT_EQ(BackBufferDesc().Width, 320u);
        // Puts the original size back, because the next case compares against kWidth after its
        // refused resize.
        ASSERT_EQ(swapChain->ResizeBuffers(3, kWidth, kHeight, DXGI_FORMAT_R8G8B8A8_UNORM, 0),
                  S_OK);
    }
}

TEST_F(d3d11SwapChain, ResizeBuffersSizesAndFormats) {
    ASSERT_EQ(CreateDevice(), S_OK);
    ASSERT_TRUE(probe::ResizeWindow(window, 800, 600));
    struct Case {
        UINT count, width, height;
        DXGI_FORMAT format;
        HRESULT expected;
        UINT expectedWidth, expectedHeight;
        DXGI_FORMAT expectedFormat;
    };
    const Case cases[] = {
        {3, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM, S_OK, 800, 600, DXGI_FORMAT_R8G8B8A8_UNORM},
        {3, 320, 0, DXGI_FORMAT_R8G8B8A8_UNORM, S_OK, 320, 600, DXGI_FORMAT_R8G8B8A8_UNORM},
        {0, 1024, 400, DXGI_FORMAT_B8G8R8A8_UNORM, S_OK, 1024, 400, DXGI_FORMAT_B8G8R8A8_UNORM},
        {0, 64, 32, DXGI_FORMAT_UNKNOWN, S_OK, 64, 32, DXGI_FORMAT_B8G8R8A8_UNORM},
        {17, 64, 32, DXGI_FORMAT_UNKNOWN, E_INVALIDARG, 64, 32, DXGI_FORMAT_B8G8R8A8_UNORM},
        {3, 64, 32, DXGI_FORMAT_D32_FLOAT, E_INVALIDARG, 64, 32, DXGI_FORMAT_B8G8R8A8_UNORM},
        {3, 16385, 32, DXGI_FORMAT_UNKNOWN, E_INVALIDARG, 64, 32, DXGI_FORMAT_B8G8R8A8_UNORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.width << "x" << c.height);
        EXPECT_EQ(swapChain->ResizeBuffers(c.count, c.width, c.height, c.format, 0), c.expected);
        const D3D11_TEXTURE2D_DESC desc = BackBufferDesc();
        EXPECT_EQ(desc.Width, c.expectedWidth);
        EXPECT_EQ(desc.Height, c.expectedHeight);
        EXPECT_EQ(desc.Format, c.expectedFormat);
    }
    EXPECT_EQ(swapChain->ResizeBuffers(3, 64, 32, DXGI_FORMAT_UNKNOWN, 0x100), E_INVALIDARG);
    // A resized buffer is drawn to and read at its new size.
    CreateBackBufferTarget();
    const float color[4] = {0, 1, 0, 1};
    context->ClearRenderTargetView(renderTarget, color);
    const probe::Frame frame = BackBuffer();
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 32);
    EXPECT_EQ(frame.Pixel(63, 31), Rgba(0, 255, 0, 255));
}

// A resize between two frames, reported by SDL's events in the message pump,
// reaches the next frame: the program's resize makes buffers of the new
// size, the window stands in for them, and the present fills the window.
TEST_F(d3d11SwapChain, AResizeBetweenFramesReachesTheNextFrame) {
    CreateDeviceAndTarget();
    onSize = [this](WPARAM kind, LPARAM lParam) { ResizeLikeTheProgram(kind, lParam); };
    probe::KeepPresentedFrames(true);
    const float green[4] = {0, 1, 0, 1};
    context->ClearRenderTargetView(renderTarget, green);
    ASSERT_EQ(swapChain->Present(0, 0), S_OK);
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{320, 200}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        ASSERT_TRUE(probe::ResizeWindow(window, width, height));
        Pump();
        ASSERT_EQ(resizeResult, S_OK);
        context->ClearRenderTargetView(renderTarget, green);
        EXPECT_TRUE(probe::BackBufferInWindow());
        ASSERT_EQ(swapChain->Present(0, 0), S_OK);
        probe::Frame shown;
        ASSERT_TRUE(probe::LastWindowPicture(&shown));
        EXPECT_EQ(shown.width, width);
        EXPECT_EQ(shown.height, height);
        EXPECT_EQ(shown.Pixel(width - 1, height - 1), Rgba(0, 255, 0, 255));
    }
    onSize = nullptr;
}

TEST_F(d3d11SwapChain, PresentShowsTheBackBuffer) {
    CreateDeviceAndTarget();
    // Switched on before presenting so that LastPresentedFrame has a picture to return.
    probe::KeepPresentedFrames(true);
    const float color[4] = {0.0f, 0.125f, 0.3f, 1.0f};
    context->ClearRenderTargetView(renderTarget, color);
    const unsigned before = probe::PresentCount();
    EXPECT_EQ(swapChain->Present(0, 0), S_OK);
    EXPECT_EQ(probe::PresentCount(), before + 1);
    probe::Frame frame;
    ASSERT_TRUE(probe::LastPresentedFrame(&frame));
    // Channels are scaled by 255: 0.125 gives 31.875 and is stored as 32, while 0.3 falls on 76.5
    // and is expected as 76.
    EXPECT_EQ(frame.Pixel(0, 0), Rgba(0, 32, 76, 255));
    // DXGI accepts sync intervals from 0 to 4. Neither this call nor the next may present, so the
    // count below stays at one more than before.
    EXPECT_EQ(swapChain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(swapChain->Present(0, 0x100), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(probe::PresentCount(), before + 1);
}

// DXGI's default frame latency: once a present returns, everything sent
// before the present three back has been drawn, even offscreen, where the
// swap flushes nothing. Seen through fences of the test's own, each sent
// just before its frame's present.
TEST_F(d3d11SwapChain, PresentKeepsAtMostThreeFramesInFlight) {
    CreateDeviceAndTarget();
    const float color[4] = {0.0f, 0.125f, 0.3f, 1.0f};
    GLsync sent[8] = {};
    for (int frame = 0; frame < 8; ++frame) {
        context->ClearRenderTargetView(renderTarget, color);
        sent[frame] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        ASSERT_EQ(swapChain->Present(0, 0), S_OK);
        if (frame < 3)
            continue;
        GLint status = 0;
        glGetSynciv(sent[frame - 3], GL_SYNC_STATUS, 1, nullptr, &status);
        EXPECT_EQ(status, GL_SIGNALED) << "frame " << frame - 3 << " after present " << frame;
    }
    for (GLsync fence : sent)
        glDeleteSync(fence);
}

// What reaches the window is the back buffer upright (D3D's top row at the
// window's top), pixel for pixel at equal sizes and stretched to fit when the
// buffers are smaller than the window.
TEST_F(d3d11SwapChain, PresentDrawsTheBackBufferUprightIntoTheWindow) {
    struct Case {
        const char* name;
        UINT width, height;
    };
    for (const Case& c : {Case{"equal sizes", kWidth, kHeight}, Case{"stretched", 320, 240}}) {
        SCOPED_TRACE(c.name);
        CreateDeviceAndTarget();
        CreatePipeline();
        ReleaseAndClear(renderTarget);
        ASSERT_EQ(swapChain->ResizeBuffers(3, c.width, c.height, DXGI_FORMAT_R8G8B8A8_UNORM, 0),
                  S_OK);
        // Repeats the resize at the same size through the program's path, which also creates the
        // view for the new buffer. For the stretched case the packed value is 240 << 16 | 320.
        ResizeLikeTheProgram(0, LPARAM(c.width | c.height << 16));
        probe::KeepPresentedFrames(true);
        const float blue[4] = {0, 0, 1, 1};
        context->ClearRenderTargetView(renderTarget, blue);
        // The second clear wipes what this draws. The call matters for the pipeline state it
        // leaves bound, which the plain Draw below reuses under a viewport covering the whole
        // buffer.
        DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 0, 0, 1}));
        const D3D11_VIEWPORT whole = {0, 0, float(c.width), float(c.height), 0, 1};
        context->ClearRenderTargetView(renderTarget, blue);
        context->RSSetViewports(1, &whole);
        context->Draw(3, 0); // red over the top-left half, blue below the diagonal
        ASSERT_EQ(swapChain->Present(0, 0), S_OK);

        probe::Frame buffer;
        probe::Frame shown;
        ASSERT_TRUE(probe::LastPresentedFrame(&buffer));
        ASSERT_TRUE(probe::LastWindowPicture(&shown));
        ASSERT_EQ(shown.width, kWidth);
        ASSERT_EQ(shown.height, kHeight);
        // Only at equal sizes do the two pictures have the same number of pixels, so the stretched
        // case relies on the sampled points alone.
        if (c.width == UINT(kWidth)) {
            EXPECT_TRUE(shown.rgba == buffer.rgba);
        }
        const uint32_t red = Rgba(255, 0, 0, 255);
        const uint32_t clear = Rgba(0, 0, 255, 255);
        EXPECT_EQ(shown.Pixel(0, 0), red);
        // Together with the next check this pins the orientation. A picture flipped top to bottom
        // would be blue near the top-right corner, and one mirrored left to right would be blue
        // near the bottom-left. The points keep some distance from the diagonal edge.
        EXPECT_EQ(shown.Pixel(kWidth - 16, 2), red);
        EXPECT_EQ(shown.Pixel(2, kHeight - 16), red);
        EXPECT_EQ(shown.Pixel(kWidth - 1, kHeight - 1), clear);
        EXPECT_EQ(shown.Pixel(kWidth / 2 + 16, kHeight / 2 + 16), clear);
        // Each case creates its own device and target, so everything is released before the loop
        // goes round.
        ReleaseAll();
        probe::KeepPresentedFrames(false);
    }
}

// One draw whose pixel at (x, y) comes out differently if its state is not in effect.
struct StateCase {
    const char* name;
    // Clip-space corners, and their order matters: the default rasterizer state treats clockwise
    // triangles as front faces and culls the others, which is how the first case leaves the blue
    // clear showing.
    float xy[3][2];
    const D3D11_RASTERIZER_DESC* rasterizer; // null: the default state
    const D3D11_BLEND_DESC* blend;           // null: the default state
    bool depthTest;                          // against a depth buffer cleared to 0.4
    int x, y;
    uint32_t expected;
};

// Culling is off, so winding plays no part. Only the edges are drawn, and (100, 100) lies inside
// the triangle, away from them, so it keeps the clear colour.
const D3D11_RASTERIZER_DESC kWireframe = {
    D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
// The test sets no scissor rectangle itself, and Direct3D 11's default one is empty, so enabling
// the test discards the whole triangle.
const D3D11_RASTERIZER_DESC kScissored = {
    D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
// Source and destination are both weighted by one: yellow (255, 255, 0) plus blue (0, 0, 255)
// gives white.
const D3D11_BLEND_DESC kAdditive = {
    FALSE,
    FALSE,
    {{TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ONE,
      D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL}}};
// Blending is off and only red is written. Yellow supplies red 255 while green 0 and blue 255 stay
// from the clear, giving (255, 0, 255).
const D3D11_BLEND_DESC kRedOnly = {
    FALSE,
    FALSE,
    {{FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
      D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_RED}}};

// A yellow triangle over a blue clear, each case with a state that changes
// the result at (x, y).
const StateCase kStateCases[] = {
    {"back face culled",
     {{-1, 1}, {-1, -1}, {1, 1}},
     nullptr,
     nullptr,
     false,
     8,
     8,
     Rgba(0, 0, 255, 255)},
    {"wireframe",
     {{-1, 1}, {1, 1}, {-1, -1}},
     &kWireframe,
     nullptr,
     false,
     100,
     100,
     Rgba(0, 0, 255, 255)},
    {"scissor test",
     {{-1, 1}, {1, 1}, {-1, -1}},
     &kScissored,
     nullptr,
     false,
     8,
     8,
     Rgba(0, 0, 255, 255)},
    {"depth test", {{-1, 1}, {1, 1}, {-1, -1}}, nullptr, nullptr, true, 8, 8, Rgba(0, 0, 255, 255)},
    {"additive blend",
     {{-1, 1}, {1, 1}, {-1, -1}},
     nullptr,
     &kAdditive,
     false,
     8,
     8,
     Rgba(255, 255, 255, 255)},
    {"red channel only",
     {{-1, 1}, {1, 1}, {-1, -1}},
     nullptr,
     &kRedOnly,
     false,
     8,
     8,
     Rgba(255, 0, 255, 255)},
};

// The present draws with its own GL state; the states bound for the next
// frame's draws must still hold afterwards, without being bound again.
TEST_F(d3d11SwapChain, BoundStatesHoldAcrossAPresent) {
    for (const StateCase& c : kStateCases) {
        SCOPED_TRACE(c.name);
        CreateDeviceAndTarget();
        CreatePipeline();
        CreateDepth();
        ID3D11RasterizerState* rasterizer = nullptr;
        ID3D11BlendState* blend = nullptr;
        if (c.rasterizer != nullptr) {
            ASSERT_EQ(device->CreateRasterizerState(c.rasterizer, &rasterizer), S_OK);
        }
        if (c.blend != nullptr) {
            ASSERT_EQ(device->CreateBlendState(c.blend, &blend), S_OK);
        }
        const float blue[4] = {0, 0, 1, 1};
        // Clears and draws again without binding anything, so the pixel depends on whatever state
        // the context still holds. It runs once on each side of the present.
        auto drawFrame = [&] {
            context->ClearRenderTargetView(renderTarget, blue);
            // The triangle lies at depth 0.5, behind the cleared 0.4, so the default LESS
            // comparison rejects it when the depth view is bound. Cases without depthTest pass no
            // depth view to DrawTriangle.
            context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 0.4f, 0);
            context->Draw(3, 0);
            return BackBuffer().Pixel(c.x, c.y);
        };
        // Binds the case's state; its own picture is cleared away by the first drawFrame.
        DrawTriangle(Triangle(c.xy, 0.5f, {1, 1, 0, 1}), c.depthTest ? depthView : nullptr,
                     rasterizer);
        context->OMSetBlendState(blend, nullptr, 0xFFFFFFFF);
        // Establishes that the state works at all, so that a failure in the second check points to
        // the present.
        EXPECT_EQ(drawFrame(), c.expected) << "before the present";
        ASSERT_EQ(swapChain->Present(0, 0), S_OK);
        EXPECT_EQ(drawFrame(), c.expected) << "after the present";
        ReleaseAndClear(rasterizer);
        ReleaseAndClear(blend);
        ReleaseAll();
    }
}

// ShowWindow returns whether the window was visible before, not whether it succeeded, so its
// result cannot serve as the success value that the test asserts on.
bool HideByTheProgram(HWND window) {
    ShowWindow(window, SW_HIDE);
    return true;
}

// Returning ShowWindow's own result would fail the assertion here, because it is zero for a window
// that was hidden.
bool ShowByTheProgram(HWND window) {
    ShowWindow(window, SW_SHOWNORMAL);
    return true;
}

// Minimised or unmapped by the window manager, the window is occluded:
// Present presents nothing and says so, and a test present answers the same.
// A window the program hid itself is presented to, as on the platform.
TEST_F(d3d11SwapChain, PresentWhileOccluded) {
    CreateDeviceAndTarget();
    struct Case {
        const char* name;
        bool (*hide)(HWND);
        bool (*show)(HWND);
        HRESULT expected;
    };
    const Case cases[] = {
        {"minimised", probe::MinimizeWindow, probe::RestoreWindow, DXGI_STATUS_OCCLUDED},
        {"unmapped", probe::HideWindow, probe::RestoreWindow, DXGI_STATUS_OCCLUDED},
        {"hidden by the program", HideByTheProgram, ShowByTheProgram, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), S_OK);
        ASSERT_TRUE(c.hide(window));
        // Lets the window handle any messages queued by the change before Present is asked about
        // it.
        Pump();
        const unsigned before = probe::PresentCount();
        EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), c.expected);
        EXPECT_EQ(probe::PresentCount(), before);
        EXPECT_EQ(swapChain->Present(0, 0), c.expected);
        // An S_OK present must raise the count by one and an occluded one must not. After the
        // window is shown again, the total is therefore before + 2 for the window hidden by the
        // program and before + 1 for the other two.
        const unsigned presented = c.expected == S_OK ? 1 : 0;
        EXPECT_EQ(probe::PresentCount(), before + presented);
        ASSERT_TRUE(c.show(window));
        Pump();
        EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), S_OK);
        EXPECT_EQ(swapChain->Present(0, 0), S_OK);
        EXPECT_EQ(probe::PresentCount(), before + presented + 1);
    }
}

// A window that was never shown is not occluded either: the platform presents.
TEST_F(d3d11SwapChain, PresentToANeverShownWindow) {
    // WS_OVERLAPPEDWINDOW does not include WS_VISIBLE and the test never calls ShowWindow. The
    // window is stored in the fixture before the device and target are created.
    window =
        CreateWindowExW(0, L"KorvexGfxTest", L"never shown", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    CreateDeviceAndTarget();
    Pump();
    EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), S_OK);
    EXPECT_EQ(swapChain->Present(0, 0), S_OK);
    // The test present is not counted, so the real one is the first.
    EXPECT_EQ(probe::PresentCount(), 1u);
}

// No window is larger on a side than the largest back buffer (16384,
// D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION), though X allows 32767: a driver need
// not draw a framebuffer past its texture limits, and llvmpipe crashes in the
// swap of one of 32767x32767. A buffer sized from the client area is then
// the largest one, and presents as any other.
TEST_F(d3d11SwapChain, NoWindowIsLargerThanTheLargestBuffer) {
    CreateDeviceAndTarget();
    struct Case {
        int width, height;
        UINT expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {16384, 64, 16384, 64},
        {16385, 64, 16384, 64},
        {64, 32767, 64, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ASSERT_TRUE(probe::ResizeWindow(window, c.width, c.height));
        Pump();
        RECT client{};
        ASSERT_TRUE(GetClientRect(window, &client));
        EXPECT_EQ(client.right, LONG(c.expectedWidth));
        EXPECT_EQ(client.bottom, LONG(c.expectedHeight));
        ReleaseAndClear(renderTarget);
        EXPECT_EQ(swapChain->ResizeBuffers(3, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
        EXPECT_EQ(BackBufferDesc().Width, c.expectedWidth);
        EXPECT_EQ(BackBufferDesc().Height, c.expectedHeight);
        const unsigned before = probe::PresentCount();
        EXPECT_EQ(swapChain->Present(0, 0), S_OK);
        EXPECT_EQ(probe::PresentCount(), before + 1);
    }
}

// Windows sends WM_SIZE from inside SetFullscreenState: the program's resize
// path runs before the call returns, and the buffers then fit the screen.
TEST_F(d3d11SwapChain, FullScreenResizesFromInsideTheCall) {
    CreateDeviceAndTarget();
    onSize = [this](WPARAM wParam, LPARAM lParam) { ResizeLikeTheProgram(wParam, lParam); };
    // Preset to the opposite of what is expected, so the call has to write the value.
    BOOL fullscreen = TRUE;
    EXPECT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_EQ(fullscreen, FALSE);

    EXPECT_EQ(swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    // No messages are pumped between the call and this check, so a recorded size must have arrived
    // from inside SetFullscreenState.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(resizeResult, S_OK);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_NE(client.right, kWidth);
    EXPECT_EQ(BackBufferDesc().Width, UINT(client.right));
    EXPECT_EQ(BackBufferDesc().Height, UINT(client.bottom));
    EXPECT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_EQ(fullscreen, TRUE);
    EXPECT_EQ(swapChain->SetFullscreenState(TRUE, nullptr), S_OK); // already there

    // Drops the sizes from entering full screen, so that back() below belongs to the switch back
    // to windowed.
    sizes.clear();
    EXPECT_EQ(swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), LPARAM(kWidth | kHeight << 16));
    EXPECT_EQ(BackBufferDesc().Width, UINT(kWidth));
    EXPECT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_EQ(fullscreen, FALSE);

    // No object lies behind this pointer, so the call has to refuse it without calling through it.
    auto* output = reinterpret_cast<IDXGIOutput*>(uintptr_t(0x10));
    EXPECT_EQ(swapChain->SetFullscreenState(TRUE, output), E_INVALIDARG);
    // The callback captures this test object and is removed before the test ends, so later size
    // messages do not reach it.
    onSize = nullptr;
}

// DXGI's window association: Alt+Enter switches full screen on and off.
TEST_F(d3d11SwapChain, AltEnterTogglesFullScreen) {
    ASSERT_EQ(CreateDevice(), S_OK);
    // The first pass enters full screen and the second leaves it, starting from the state the
    // first one left.
    for (BOOL expected : {TRUE, FALSE}) {
        // Alt has to stay down while Return is pressed, and the messages are pumped before the
        // state is read.
        ASSERT_TRUE(probe::KeyDown(window, VK_MENU));
        ASSERT_TRUE(probe::PressKey(window, VK_RETURN));
        ASSERT_TRUE(probe::KeyUp(window, VK_MENU));
        Pump();
        BOOL fullscreen = !expected;
        EXPECT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
        EXPECT_EQ(fullscreen, expected);
    }
}

// Releasing a full-screen swap chain gives the window back, windowed and at
// its old size, without calling into the window procedure on the way.
TEST_F(d3d11SwapChain, ReleasedWhileFullScreenLeavesAWindow) {
    ASSERT_EQ(CreateDevice(), S_OK);
    ASSERT_EQ(swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    // Forgets the sizes recorded while entering full screen, so the emptiness check below covers
    // the release alone.
    sizes.clear();
    // Drops whatever the context still has bound, so that it holds no reference to the swap
    // chain's buffers when the chain is released.
    context->ClearState();
    ReleaseAndClear(swapChain);
    EXPECT_TRUE(sizes.empty());
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
}

} // namespace
} // namespace gfxtest
