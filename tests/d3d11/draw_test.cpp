// Clears and draws on llvmpipe, read back from the back buffer: exact clear
// colours, D3D's placement of a triangle, depth and culling conventions, and
// per-stage constant buffers.
#include "tests/d3d11/fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace gfxtest {
namespace {

class d3d11Draw : public GfxTest {
  protected:
    // An RGBA8 texture of the back buffer's size, and its render-target view.
    void CreateColourTarget(ID3D11Texture2D** texture, ID3D11RenderTargetView** view) {
        const D3D11_TEXTURE2D_DESC desc =
            TextureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, texture), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(*texture, nullptr, view), S_OK);
    }
};

struct ClearCase {
    const char* name;
    float color[4];
    uint32_t expected;
};

// D3D converts to UNORM by scaling with 255 in single precision and rounding
// to nearest even, after clamping (NaN to 0).
const ClearCase kClears[] = {
    {"program colour", {0.0f, 0.125f, 0.3f, 1.0f}, Rgba(0, 32, 76, 255)},
    {"halves round to even", {0.5f, 1.5f / 255.0f, 2.5f / 255.0f, 0.2f}, Rgba(128, 2, 2, 51)},
    {"clamped", {-1.0f, 2.0f, std::numeric_limits<float>::infinity(), 0.0f}, Rgba(0, 255, 255, 0)},
    {"NaN is zero",
     {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 1.0f},
     Rgba(0, 255, 0, 255)},
};

TEST_F(d3d11Draw, ClearGivesTheExactColourEverywhere) {
    CreateDeviceAndTarget();
    // A scissor-enabled state and a blend state that writes nothing must not
    // limit a clear.
    D3D11_RASTERIZER_DESC raster = {
        D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
    ID3D11RasterizerState* scissored = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &scissored), S_OK);
    D3D11_BLEND_DESC blend{};
    ID3D11BlendState* writesNothing = nullptr;
    ASSERT_EQ(device->CreateBlendState(&blend, &writesNothing), S_OK);
    CreatePipeline();
    const Params params = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1});
    context->OMSetBlendState(writesNothing, nullptr, 0xFFFFFFFF);
    DrawTriangle(params, nullptr, scissored);
    context->OMSetBlendState(writesNothing, nullptr, 0xFFFFFFFF);
    context->Draw(3, 0); // applies the masks to GL

    for (const ClearCase& c : kClears) {
        SCOPED_TRACE(c.name);
        context->ClearRenderTargetView(renderTarget, c.color);
        const probe::Frame frame = BackBuffer();
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
        int wrong = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.Pixel(x, y) != c.expected && wrong++ == 0) {
                    ADD_FAILURE() << "first wrong pixel at (" << x << ", " << y << "): 0x"
                                  << std::hex << frame.Pixel(x, y) << ", expected 0x" << c.expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels of " << kWidth * kHeight << " not the clear colour";
    }
    scissored->Release();
    writesNothing->Release();
}

TEST_F(d3d11Draw, TriangleLandsWhereD3DPutsIt) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const float clear[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(renderTarget, clear);
    // Clip-space top left, top right, bottom left: clockwise on screen, so
    // the default rasterizer state (back faces culled) keeps it.
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 0, 0, 1}));
    const probe::Frame frame = BackBuffer();
    const uint32_t red = Rgba(255, 0, 0, 255);
    const uint32_t black = Rgba(0, 0, 0, 255);
    EXPECT_EQ(frame.Pixel(0, 0), red);                              // D3D's origin is the top left
    EXPECT_EQ(frame.Pixel(kWidth - 8, 1), red);                     // along the top edge
    EXPECT_EQ(frame.Pixel(1, kHeight - 6), red);                    // along the left edge
    EXPECT_EQ(frame.Pixel(kWidth - 1, kHeight - 1), black);         // bottom right is empty
    EXPECT_EQ(frame.Pixel(kWidth / 2 + 4, kHeight / 2 + 4), black); // just past the diagonal
    EXPECT_EQ(frame.Pixel(kWidth / 2 - 4, kHeight / 2 - 4), red);

    // The same triangle wound the other way is a back face and is culled.
    context->ClearRenderTargetView(renderTarget, clear);
    DrawTriangle(Triangle({{-1, 1}, {-1, -1}, {1, 1}}, 0.5f, {1, 0, 0, 1}));
    EXPECT_EQ(BackBuffer().Pixel(0, 0), black);
}

TEST_F(d3d11Draw, ViewportPlacesFromTheTopLeft) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const float clear[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(renderTarget, clear);
    const Params params = Triangle({{-1, 1}, {3, 1}, {-1, -3}}, 0.5f, {0, 1, 0, 1});
    DrawTriangle(params); // full-target triangle, then again through a small viewport
    context->ClearRenderTargetView(renderTarget, clear);
    const D3D11_VIEWPORT quarter = {100, 50, 200, 100, 0, 1};
    context->RSSetViewports(1, &quarter);
    context->Draw(3, 0);
    const probe::Frame frame = BackBuffer();
    const uint32_t green = Rgba(0, 255, 0, 255);
    EXPECT_EQ(frame.Pixel(100, 50), green);
    EXPECT_EQ(frame.Pixel(299, 149), green);
    EXPECT_NE(frame.Pixel(99, 50), green);
    EXPECT_NE(frame.Pixel(100, 49), green);
    EXPECT_NE(frame.Pixel(300, 149), green);
    EXPECT_NE(frame.Pixel(299, 150), green);
}

// Depth runs from 0 to 1 as in D3D: z = 0.5 lands at 0.5, so it passes a
// LESS test against 0.6 and fails against 0.4 (GL's default range would put
// it at 0.75).
TEST_F(d3d11Draw, DepthRunsFromZeroToOne) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    struct Case {
        float cleared;
        bool drawn;
    };
    for (const Case& c : {Case{0.6f, true}, Case{0.4f, false}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.cleared);
        const float clear[4] = {0, 0, 0, 1};
        context->ClearRenderTargetView(renderTarget, clear);
        context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, c.cleared, 0);
        DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1}), depthView);
        EXPECT_EQ(BackBuffer().Pixel(10, 10),
                  c.drawn ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255));
    }
}

// With the depth view bound the nearer, earlier triangle wins; without it
// (a null view) there is no depth test and the later one overwrites.
TEST_F(d3d11Draw, NullDepthViewMeansNoDepthTest) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = TRUE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    desc.DepthFunc = D3D11_COMPARISON_LESS;
    desc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                      D3D11_COMPARISON_NEVER};
    desc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                     D3D11_COMPARISON_ALWAYS};
    ID3D11DepthStencilState* less = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&desc, &less), S_OK);

    const Params nearRed = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.2f, {1, 0, 0, 1});
    const Params farGreen = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.8f, {0, 1, 0, 1});
    for (bool depthOn : {true, false, true}) {
        SCOPED_TRACE(depthOn);
        const float clear[4] = {0, 0, 0, 1};
        context->ClearRenderTargetView(renderTarget, clear);
        context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
        ID3D11DepthStencilView* bound = depthOn ? depthView : nullptr;
        DrawTriangle(nearRed, bound, nullptr, less);
        DrawTriangle(farGreen, bound, nullptr, less);
        EXPECT_EQ(BackBuffer().Pixel(10, 10),
                  depthOn ? Rgba(255, 0, 0, 255) : Rgba(0, 255, 0, 255));
    }
    less->Release();
}

// A depth state that tests LESS and writes nothing, so that only clears change
// depth; with `stencilEqual`, it also tests stencil EQUAL to the reference,
// writing none.
ID3D11DepthStencilState* LessWithoutWrites(ID3D11Device* device, bool stencilEqual = false) {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = TRUE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = D3D11_COMPARISON_LESS;
    desc.StencilEnable = stencilEqual;
    desc.StencilReadMask = 0xFF;
    desc.StencilWriteMask = 0;
    desc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                      stencilEqual ? D3D11_COMPARISON_EQUAL : D3D11_COMPARISON_ALWAYS};
    desc.BackFace = desc.FrontFace;
    ID3D11DepthStencilState* state = nullptr;
    EXPECT_EQ(device->CreateDepthStencilState(&desc, &state), S_OK);
    return state;
}

// A depth view cleared while it is not bound holds the last clear's value when
// it is bound again, whatever depth write mask the bound state has.
TEST_F(d3d11Draw, DepthClearOfAnUnboundViewHoldsWhenItIsBound) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    ID3D11DepthStencilState* noWrites = LessWithoutWrites(device);
    const Params atHalf = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1});
    const float black[4] = {0, 0, 0, 1};
    struct Case {
        float first;
        float last;
        bool drawn;
    };
    for (const Case& c : {Case{0.4f, 0.6f, true}, Case{0.6f, 0.4f, false}}) {
        SCOPED_TRACE(c.last);
        context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
        DrawTriangle(atHalf, depthView, nullptr, noWrites); // bound, with writes masked off
        DrawTriangle(atHalf, nullptr, nullptr, noWrites);   // and unbound again
        context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, c.first, 0);
        context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, c.last, 0);
        context->ClearRenderTargetView(renderTarget, black);
        DrawTriangle(atHalf, depthView, nullptr, noWrites);
        EXPECT_EQ(BackBuffer().Pixel(10, 10),
                  c.drawn ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255));
    }
    noWrites->Release();
}

// The clears of a depth-stencil view that is not attached wait until it is:
// each case clears a D24S8 buffer (cleared bound to depth 1, stencil 0, then
// put out of the framebuffer by another) while it is not bound, binds it, and
// finds the values its clears left, the last of each kind winning and what
// no clear named kept.
struct WaitingClearStep {
    UINT flags;
    float depth;
    UINT8 stencil;
};
struct WaitingClearCase {
    const char* name;
    std::vector<WaitingClearStep> clears;
    float depth;
    UINT8 stencil;
};
const WaitingClearCase kWaitingClears[] = {
    {"depth alone, stencil kept", {{D3D11_CLEAR_DEPTH, 0.5f, 9}}, 0.5f, 0},
    {"stencil alone, depth kept", {{D3D11_CLEAR_STENCIL, 0.2f, 7}}, 1.0f, 7},
    {"depth, then stencil",
     {{D3D11_CLEAR_DEPTH, 0.5f, 0}, {D3D11_CLEAR_STENCIL, 0.2f, 7}},
     0.5f,
     7},
    {"stencil, then depth",
     {{D3D11_CLEAR_STENCIL, 0.2f, 7}, {D3D11_CLEAR_DEPTH, 0.5f, 0}},
     0.5f,
     7},
    {"both at once", {{D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.4f, 3}}, 0.4f, 3},
    {"the later of each kind",
     {{D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.3f, 2},
      {D3D11_CLEAR_DEPTH, 0.6f, 0},
      {D3D11_CLEAR_STENCIL, 0.1f, 5}},
     0.6f,
     5},
    {"neither flag: nothing", {{0, 0.2f, 4}}, 1.0f, 0},
    {"the depth is clamped to 0..1", {{D3D11_CLEAR_DEPTH, 7.0f, 0}}, 1.0f, 0},
};

TEST_F(d3d11Draw, EachWaitingClearLeavesItsValues) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const D3D11_TEXTURE2D_DESC desc =
        TextureDesc(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11DepthStencilState* test = LessWithoutWrites(device, true);
    ID3D11Texture2D* other = nullptr;
    ID3D11DepthStencilView* otherView = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &other), S_OK);
    ASSERT_EQ(device->CreateDepthStencilView(other, nullptr, &otherView), S_OK);
    const float black[4] = {0, 0, 0, 1};
    for (const WaitingClearCase& c : kWaitingClears) {
        SCOPED_TRACE(c.name);
        ID3D11Texture2D* buffer = nullptr;
        ID3D11DepthStencilView* view = nullptr;
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &buffer), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(buffer, nullptr, &view), S_OK);
        const Params nothing = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {0, 0, 0, 1});
        DrawTriangle(nothing, view, nullptr, test); // bound once, so that it has storage
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
        // Another buffer takes its place in the framebuffer, so that its clears wait.
        DrawTriangle(nothing, otherView, nullptr, test);
        for (const WaitingClearStep& step : c.clears)
            context->ClearDepthStencilView(view, step.flags, step.depth, step.stencil);
        // Drawn in front of the depth with the stencil value, and not behind it
        // or with another value.
        struct Probe {
            float z;
            UINT stencil;
            bool drawn;
        };
        std::vector<Probe> probes = {{c.depth - 0.05f, c.stencil, true},
                                     {c.depth - 0.05f, c.stencil + 1u, false}};
        if (c.depth < 1.0f)
            probes.push_back({c.depth + 0.05f, c.stencil, false});
        for (const Probe& probe : probes) {
            SCOPED_TRACE(testing::Message() << "z " << probe.z << ", stencil " << probe.stencil);
            context->ClearRenderTargetView(renderTarget, black);
            DrawTriangle(Triangle({{-1, 1}, {3, 1}, {-1, -3}}, probe.z, {1, 1, 1, 1}), view,
                         nullptr, test, probe.stencil);
            EXPECT_EQ(BackBuffer().Pixel(10, 10),
                      probe.drawn ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255));
        }
        context->OMSetRenderTargets(0, nullptr, nullptr);
        view->Release();
        buffer->Release();
    }
    otherView->Release();
    other->Release();
    test->Release();
}

// More depth buffers waiting for their clears than the context keeps: the
// oldest clears run at once, and every buffer still holds its own value. The
// first buffer goes before its clear could run, taking the clear with it.
TEST_F(d3d11Draw, MoreWaitingClearsThanEntriesAllHold) {
    CreateDeviceAndTarget();
    CreatePipeline();
    ID3D11DepthStencilState* noWrites = LessWithoutWrites(device);
    const D3D11_TEXTURE2D_DESC desc = TextureDesc(DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL);
    constexpr int kBuffers = 11;
    ID3D11Texture2D* buffers[kBuffers] = {};
    ID3D11DepthStencilView* views[kBuffers] = {};
    const Params nothing = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {0, 0, 0, 1});
    ID3D11Texture2D* gone = nullptr;
    ID3D11DepthStencilView* goneView = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &gone), S_OK);
    ASSERT_EQ(device->CreateDepthStencilView(gone, nullptr, &goneView), S_OK);
    DrawTriangle(nothing, goneView, nullptr, noWrites);
    DrawTriangle(nothing, nullptr, nullptr, noWrites);
    context->ClearDepthStencilView(goneView, D3D11_CLEAR_DEPTH, 0.5f, 0);
    goneView->Release();
    gone->Release();
    for (int i = 0; i < kBuffers; ++i) {
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &buffers[i]), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(buffers[i], nullptr, &views[i]), S_OK);
        DrawTriangle(nothing, views[i], nullptr, noWrites);
    }
    DrawTriangle(nothing, nullptr, nullptr, noWrites);
    // Odd buffers far, even ones near: a draw at 0.5 shows through the odd ones only.
    for (int i = 0; i < kBuffers; ++i)
        context->ClearDepthStencilView(views[i], D3D11_CLEAR_DEPTH, i % 2 ? 0.9f : 0.1f, 0);
    const float black[4] = {0, 0, 0, 1};
    for (int i = 0; i < kBuffers; ++i) {
        SCOPED_TRACE(i);
        context->ClearRenderTargetView(renderTarget, black);
        DrawTriangle(Triangle({{-1, 1}, {3, 1}, {-1, -3}}, 0.5f, {1, 1, 1, 1}), views[i], nullptr,
                     noWrites);
        EXPECT_EQ(BackBuffer().Pixel(10, 10),
                  i % 2 ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255));
    }
    context->OMSetRenderTargets(0, nullptr, nullptr);
    for (int i = 0; i < kBuffers; ++i) {
        views[i]->Release();
        buffers[i]->Release();
    }
    noWrites->Release();
}

// A buffer released while its clear waits takes the clear with it.
TEST_F(d3d11Draw, AWaitingClearGoesWithItsBuffer) {
    CreateDeviceAndTarget();
    CreatePipeline();
    ID3D11DepthStencilState* noWrites = LessWithoutWrites(device);
    const D3D11_TEXTURE2D_DESC desc = TextureDesc(DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL);
    const float black[4] = {0, 0, 0, 1};
    for (float later : {0.1f, 0.9f}) {
        SCOPED_TRACE(later);
        ID3D11Texture2D* buffer = nullptr;
        ID3D11DepthStencilView* view = nullptr;
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &buffer), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(buffer, nullptr, &view), S_OK);
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, 0.1f, 0);
        view->Release();
        buffer->Release();
        // A new buffer, whose GL name may be the old one's, gets its own clear only.
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &buffer), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(buffer, nullptr, &view), S_OK);
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, later, 0);
        context->ClearRenderTargetView(renderTarget, black);
        DrawTriangle(Triangle({{-1, 1}, {3, 1}, {-1, -3}}, 0.5f, {1, 1, 1, 1}), view, nullptr,
                     noWrites);
        EXPECT_EQ(BackBuffer().Pixel(10, 10),
                  later > 0.5f ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255));
        context->OMSetRenderTargets(0, nullptr, nullptr);
        view->Release();
        buffer->Release();
    }
    noWrites->Release();
}

// A clear through a second view of the bound depth buffer clears the buffer
// that the draws test against.
TEST_F(d3d11Draw, DepthClearThroughAnotherViewOfTheBoundBuffer) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    ID3D11DepthStencilView* second = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depthTexture, nullptr, &second), S_OK);
    ID3D11DepthStencilState* noWrites = LessWithoutWrites(device);
    const Params atHalf = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1});
    const float black[4] = {0, 0, 0, 1};
    context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    DrawTriangle(atHalf, depthView, nullptr, noWrites);
    context->ClearRenderTargetView(renderTarget, black);
    context->ClearDepthStencilView(second, D3D11_CLEAR_DEPTH, 0.4f, 0);
    DrawTriangle(atHalf, depthView, nullptr, noWrites);
    EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(0, 0, 0, 255));
    // And bound through the second view, the first view's clear holds.
    context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 0.6f, 0);
    DrawTriangle(atHalf, second, nullptr, noWrites);
    EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(255, 255, 255, 255));
    noWrites->Release();
    second->Release();
}

// A frame the window cannot stand in for (a D16 depth buffer) is drawn in
// the back buffer's texture; a clear through another view of the back
// buffer must land there too, not in the window. Drawing then moves to the
// window with the picture.
TEST_F(d3d11Draw, AClearThroughAnotherViewOfTheBackBufferLandsWithTheDraws) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const D3D11_TEXTURE2D_DESC desc = TextureDesc(DXGI_FORMAT_D16_UNORM, D3D11_BIND_DEPTH_STENCIL);
    ID3D11Texture2D* depthBuffer = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &depthBuffer), S_OK);
    ID3D11DepthStencilView* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depthBuffer, nullptr, &depth), S_OK);
    ID3D11Texture2D* backBuffer = nullptr;
    ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&backBuffer)),
              S_OK);
    ID3D11RenderTargetView* second = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(backBuffer, nullptr, &second), S_OK);
    const float blue[4] = {0, 0, 1, 1};
    context->ClearRenderTargetView(renderTarget, blue);
    context->ClearDepthStencilView(depth, D3D11_CLEAR_DEPTH, 1.0f, 0);
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 0, 0, 1}), depth);
    context->ClearRenderTargetView(second, blue);
    context->ClearDepthStencilView(depth, D3D11_CLEAR_DEPTH, 1.0f, 0);
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {0, 1, 0, 1}), depth);
    EXPECT_EQ(BackBuffer().Pixel(2, 2), Rgba(0, 255, 0, 255));
    EXPECT_EQ(BackBuffer().Pixel(kWidth - 2, kHeight - 2), Rgba(0, 0, 255, 255));
    // Without the D16 buffer the window stands in, and the picture so far
    // moves into it upright.
    DrawTriangle(Triangle({{1, -1}, {-1, -1}, {1, 1}}, 0.5f, {1, 1, 0, 1}));
    const probe::Frame frame = BackBuffer();
    EXPECT_EQ(frame.Pixel(2, 2), Rgba(0, 255, 0, 255));
    EXPECT_EQ(frame.Pixel(kWidth - 4, 2), Rgba(0, 255, 0, 255));
    EXPECT_EQ(frame.Pixel(kWidth - 2, kHeight - 2), Rgba(255, 255, 0, 255));
    context->OMSetRenderTargets(0, nullptr, nullptr);
    second->Release();
    backBuffer->Release();
    depth->Release();
    depthBuffer->Release();
}

// A stencil clear reaches the buffer whatever the bound state's stencil write
// mask, and a depth-only clear leaves the stencil values alone.
TEST_F(d3d11Draw, StencilClearIgnoresTheWriteMaskAndDepthClearKeepsStencil) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const D3D11_TEXTURE2D_DESC desc =
        TextureDesc(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    ID3D11DepthStencilView* view = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(texture, nullptr, &view), S_OK);
    // Passes where the stencil value equals the reference, and writes nothing.
    D3D11_DEPTH_STENCIL_DESC state{};
    state.DepthEnable = FALSE;
    state.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL; // only the stencil writes are masked
    state.DepthFunc = D3D11_COMPARISON_ALWAYS;
    state.StencilEnable = TRUE;
    state.StencilReadMask = 0xFF;
    state.StencilWriteMask = 0;
    state.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                       D3D11_COMPARISON_EQUAL};
    state.BackFace = state.FrontFace;
    ID3D11DepthStencilState* equal = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&state, &equal), S_OK);

    const Params params = Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1});
    const float black[4] = {0, 0, 0, 1};
    DrawTriangle(params, view, nullptr, equal); // attached, with the write mask at 0
    for (bool attached : {true, false}) {
        SCOPED_TRACE(attached);
        if (!attached)
            DrawTriangle(params, nullptr, nullptr, equal);
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 7);
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, 0.5f, 3);
        for (UINT reference : {7u, 3u}) {
            context->ClearRenderTargetView(renderTarget, black);
            DrawTriangle(params, view, nullptr, equal);
            context->OMSetDepthStencilState(equal, reference);
            context->Draw(3, 0);
            EXPECT_EQ(BackBuffer().Pixel(10, 10),
                      reference == 7 ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255))
                << reference;
        }
    }
    context->ClearState();
    equal->Release();
    view->Release();
    texture->Release();
}

// A bound target is cleared in its own slot: clearing the back buffer bound in
// slot 1 colours it, whatever the bound blend state writes; clearing the view
// in slot 0 leaves it alone.
TEST_F(d3d11Draw, ClearOfATargetBoundInALaterSlot) {
    CreateDeviceAndTarget();
    CreatePipeline();
    D3D11_BLEND_DESC blend{}; // every target's write mask empty
    ID3D11BlendState* writesNothing = nullptr;
    ASSERT_EQ(device->CreateBlendState(&blend, &writesNothing), S_OK);
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* other = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateColourTarget(&texture, &other));

    const float black[4] = {0, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const float red[4] = {1, 0, 0, 1};
    for (ID3D11BlendState* state : {static_cast<ID3D11BlendState*>(nullptr), writesNothing}) {
        SCOPED_TRACE(state == nullptr ? "default blend state" : "blend state writing nothing");
        context->ClearRenderTargetView(renderTarget, black);
        DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1}));
        ID3D11RenderTargetView* both[2] = {other, renderTarget};
        context->OMSetRenderTargets(2, both, nullptr);
        context->OMSetBlendState(state, nullptr, 0xFFFFFFFF);
        context->Draw(3, 0); // attaches both in GL, with the state's masks
        context->ClearRenderTargetView(renderTarget, green);
        EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(0, 255, 0, 255));
        context->ClearRenderTargetView(other, red);
        EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(0, 255, 0, 255));
    }
    context->ClearState();
    writesNothing->Release();
    other->Release();
    texture->Release();
}

// Each stage reads its own slot 0: the geometry shader's offset moves the
// triangle right by half the target while the vertex and pixel shaders read
// the other buffer.
TEST_F(d3d11Draw, EachStageHasItsOwnConstantBufferSlots) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const float offset[4] = {1.0f, 0, 0, 0};
    Upload(offsetBuffer, offset, sizeof offset);
    const float clear[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(renderTarget, clear);
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {0, 0, 1, 1}));
    const probe::Frame frame = BackBuffer();
    EXPECT_EQ(frame.Pixel(5, 5), Rgba(0, 0, 0, 255));
    EXPECT_EQ(frame.Pixel(kWidth / 2 + 5, 5), Rgba(0, 0, 255, 255));
}

TEST_F(d3d11Draw, ClearStateLeavesNothingToDrawWith) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const float clear[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(renderTarget, clear);
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1}));
    context->ClearRenderTargetView(renderTarget, clear);
    context->ClearState();
    context->Draw(3, 0);
    EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(0, 0, 0, 255));
    // Re-binding only the targets is not enough: shaders, topology and
    // viewport are gone too.
    context->OMSetRenderTargets(1, &renderTarget, nullptr);
    context->Draw(3, 0);
    EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(0, 0, 0, 255));
}

// Blend factors and write masks of the bound blend state reach GL.
TEST_F(d3d11Draw, BlendStateBlendsAndMasks) {
    CreateDeviceAndTarget();
    CreatePipeline();
    D3D11_BLEND_DESC desc{};
    desc.RenderTarget[0] = {TRUE,
                            D3D11_BLEND_SRC_ALPHA,
                            D3D11_BLEND_INV_SRC_ALPHA,
                            D3D11_BLEND_OP_ADD,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD,
                            D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState* alpha = nullptr;
    ASSERT_EQ(device->CreateBlendState(&desc, &alpha), S_OK);
    desc.RenderTarget[0].BlendEnable = FALSE;
    desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_RED;
    ID3D11BlendState* redOnly = nullptr;
    ASSERT_EQ(device->CreateBlendState(&desc, &redOnly), S_OK);

    const float blue[4] = {0, 0, 1, 1};
    context->ClearRenderTargetView(renderTarget, blue);
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 0, 0, 0.5f}));
    context->ClearRenderTargetView(renderTarget, blue);
    context->OMSetBlendState(alpha, nullptr, 0xFFFFFFFF);
    context->Draw(3, 0);
    uint32_t pixel = BackBuffer().Pixel(10, 10);
    EXPECT_NEAR(double(pixel & 0xFF), 128.0, 1.0);       // half the red
    EXPECT_NEAR(double(pixel >> 16 & 0xFF), 128.0, 1.0); // half the blue
    EXPECT_EQ(pixel >> 24, 128u);                        // alpha: ONE, ZERO

    context->ClearRenderTargetView(renderTarget, blue);
    context->OMSetBlendState(redOnly, nullptr, 0xFFFFFFFF);
    context->Draw(3, 0);
    EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(255, 0, 255, 255));
    alpha->Release();
    redOnly->Release();
}

// The platform applies the sample mask to single-sample targets too.
TEST_F(d3d11Draw, SampleMaskWithoutSampleZeroDrawsNothing) {
    CreateDeviceAndTarget();
    CreatePipeline();
    const float clear[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(renderTarget, clear);
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1}));
    context->ClearRenderTargetView(renderTarget, clear);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFE);
    context->Draw(3, 0);
    EXPECT_EQ(BackBuffer().Pixel(10, 10), Rgba(0, 0, 0, 255));
}

// A pixel shader in kPixelGlsl's shape whose outputs are `outputs`, each
// given the constants' colour in `main`.
std::string PixelGlsl(const std::string& outputs, const std::string& body) {
    return "#version 450\n"
           "layout(binding = 0, std140) uniform type_Params\n"
           "{\n    vec4 position[3];\n    vec4 color;\n} Params;\n\n" +
           outputs + "\nvoid main()\n{\n" + body + "}\n";
}

// A pixel shader writes the targets of its outputs' locations and no other.
// Writes to a slot with no view are dropped: the debug layer's warning
// (D3D11_MESSAGE_ID_DEVICE_DRAW_RENDERTARGETVIEW_NOT_SET) says "This is OK,
// as writes of an unbound Render Target View are discarded". A bound target
// that the shader does not write keeps its contents, as docs/deviations.md
// says (the documentation is silent; GL leaves the draw buffer undefined), and
// so does every target without a pixel shader: PSSetShader with NULL
// "disables the shader for this pipeline stage" (learn.microsoft.com/windows/
// win32/api/d3d11/nf-d3d11-id3d11devicecontext-pssetshader).
TEST_F(d3d11Draw, APixelShaderWritesOnlyTheTargetsOfItsOutputs) {
    CreateDeviceAndTarget();
    CreatePipeline();
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* other = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateColourTarget(&texture, &other));

    const uint32_t blue = Rgba(0, 0, 255, 255);
    const uint32_t red = Rgba(255, 0, 0, 255);
    struct OutputCase {
        const char* name;
        const char* outputs; // null: no pixel shader
        const char* body;
        UINT backBufferSlot; // the back buffer's slot; `other` fills the slots below it
        uint32_t expected;   // the back buffer where the triangle is
    };
    // Each case after one that leaves the back buffer alone draws into it
    // again, so that a mask left over from a shader before would show.
    const OutputCase cases[] = {
        {"target 3 alone, nothing bound there", "layout(location = 3) out vec4 third;\n",
         "    third = Params.color;\n", 0, blue},
        {"target 0", "layout(location = 0) out vec4 first;\n", "    first = Params.color;\n", 0,
         red},
        {"target 0 alone, the back buffer in slot 1", "layout(location = 0) out vec4 first;\n",
         "    first = Params.color;\n", 1, blue},
        {"target 1 alone, the back buffer in slot 1", "layout(location = 1) out vec4 second;\n",
         "    second = Params.color;\n", 1, red},
        {"no output", "", "", 0, blue},
        // llvmpipe crashed on this one, drawn with every colour masked.
        {"depth alone", "", "    gl_FragDepth = 0.5;\n", 0, blue},
        {"targets 0 and 1",
         "layout(location = 0) out vec4 first;\nlayout(location = 1) out vec4 "
         "second;\n",
         "    first = Params.color;\n    second = Params.color;\n", 1, red},
        {"no pixel shader", nullptr, "", 0, blue},
    };
    const float clear[4] = {0, 0, 1, 1};
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ID3D11PixelShader* shader = nullptr;
        if (c.outputs != nullptr) {
            const auto blob = MakeBlob(shaderblob::kPixel, PixelGlsl(c.outputs, c.body));
            ASSERT_EQ(device->CreatePixelShader(blob.data(), blob.size(), nullptr, &shader), S_OK)
                << probe::LastShaderLog();
        }
        context->ClearRenderTargetView(renderTarget, clear);
        DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 0, 0, 1}));
        ID3D11RenderTargetView* views[2] = {other, renderTarget};
        context->OMSetRenderTargets(c.backBufferSlot + 1, views + 1 - c.backBufferSlot, nullptr);
        context->PSSetShader(shader, nullptr, 0);
        context->ClearRenderTargetView(renderTarget, clear);
        context->Draw(3, 0);
        const probe::Frame frame = BackBuffer();
        EXPECT_EQ(frame.Pixel(10, 10), c.expected) << std::hex << frame.Pixel(10, 10);
        EXPECT_EQ(frame.Pixel(kWidth - 1, kHeight - 1), blue); // outside the triangle
        ReleaseAndClear(shader);
    }
    context->ClearState();
    other->Release();
    texture->Release();
}

} // namespace
} // namespace gfxtest
