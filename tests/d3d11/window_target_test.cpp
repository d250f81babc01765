// Drawing straight into the window: when the window stands in for the bound
// back buffer, when it declines, and what moves between the window and the
// textures when the targets change, read back upright.
#include "tests/d3d11/fixture.h"

#include <SDL2/SDL.h>

#include <utility>

namespace gfxtest {
namespace {

class d3d11WindowTarget : public GfxTest {
  protected:
    // A colour texture of the back buffer's size with its view, drawn into
    // offscreen.
    void CreateOffscreenTarget() {
        const D3D11_TEXTURE2D_DESC desc =
            TextureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &offscreen), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(offscreen, nullptr, &offscreenView), S_OK);
    }

    // DrawTriangle, into the offscreen target in place of the back buffer.
    void DrawOffscreen(const Params& params, ID3D11DepthStencilView* depth) {
        std::swap(renderTarget, offscreenView);
        DrawTriangle(params, depth);
        std::swap(renderTarget, offscreenView);
    }

    // A D16 depth buffer, which the window's 24 bits cannot stand in for.
    void CreateD16Depth() {
        const D3D11_TEXTURE2D_DESC desc =
            TextureDesc(DXGI_FORMAT_D16_UNORM, D3D11_BIND_DEPTH_STENCIL);
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &d16), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(d16, nullptr, &d16View), S_OK);
    }

    void TearDown() override {
        if (context != nullptr)
            context->ClearState();
        ReleaseAndClear(offscreenView);
        ReleaseAndClear(offscreen);
        ReleaseAndClear(d16View);
        ReleaseAndClear(d16);
        GfxTest::TearDown();
    }

    ID3D11Texture2D* offscreen = nullptr;
    ID3D11RenderTargetView* offscreenView = nullptr;
    ID3D11Texture2D* d16 = nullptr;
    ID3D11DepthStencilView* d16View = nullptr;
};

// Clip-space triangles: the upper-left half (y >= x), the lower-right half
// (y <= x), and one over the whole target.
constexpr float kUpperLeft[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
constexpr float kLowerRight[3][2] = {{1, -1}, {-1, -1}, {1, 1}};
constexpr float kWhole[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};
// A pixel in the upper-left half only, near the top right corner, and its
// mirror image in the lower-right half: a picture upside down swaps them.
constexpr int kTopX = kWidth * 95 / 100, kTopY = kHeight * 25 / 1000;
constexpr int kBottomX = kTopX, kBottomY = kHeight - 1 - kTopY;

const float kBlack[4] = {0, 0, 0, 1};
const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};

// A depth buffer that was drawn in the window, then bound with an offscreen
// target, takes the window's depth values along, upright: the offscreen draw
// and a later one, each behind the first draw, are hidden where it was.
TEST_F(d3d11WindowTarget, DepthDrawnInTheWindowServesAnOffscreenTarget) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    CreateOffscreenTarget();
    context->ClearRenderTargetView(renderTarget, kBlack);
    context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    DrawTriangle(Triangle(kUpperLeft, 0.3f, kRed), depthView);
    ASSERT_TRUE(probe::BackBufferInWindow());

    context->ClearRenderTargetView(offscreenView, kBlack);
    DrawOffscreen(Triangle(kWhole, 0.5f, kBlue), depthView);
    // In front of the offscreen draw, behind the first one.
    DrawTriangle(Triangle(kWhole, 0.4f, kGreen), depthView);

    const probe::Frame frame = BackBuffer();
    EXPECT_EQ(frame.Pixel(kTopX, kTopY), Rgba(255, 0, 0, 255));
    EXPECT_EQ(frame.Pixel(kBottomX, kBottomY), Rgba(0, 255, 0, 255));
}

// The picture drawn in the window moves back into the back buffer's texture
// when a draw needs a target that the window cannot stand in for, upright
// and whole.
TEST_F(d3d11WindowTarget, ColourDrawnInTheWindowMovesBackToTheTexture) {
    CreateDeviceAndTarget();
    CreatePipeline();
    CreateD16Depth();
    context->ClearRenderTargetView(renderTarget, kBlack);
    DrawTriangle(Triangle(kUpperLeft, 0.5f, kRed));
    ASSERT_TRUE(probe::BackBufferInWindow());

    context->ClearDepthStencilView(d16View, D3D11_CLEAR_DEPTH, 1.0f, 0);
    DrawTriangle(Triangle(kLowerRight, 0.5f, kGreen), d16View);
    EXPECT_FALSE(probe::BackBufferInWindow());

    const probe::Frame frame = BackBuffer();
    EXPECT_EQ(frame.Pixel(kTopX, kTopY), Rgba(255, 0, 0, 255));
    EXPECT_EQ(frame.Pixel(kBottomX, kBottomY), Rgba(0, 255, 0, 255));
}

// A pixel shader that reads SV_Position, red above the middle row and blue
// below: in the window, whose rows run the other way, it would come out
// upside down.
const char* kRowPixelGlsl = R"(#version 450
layout(location = 0) out vec4 out_var_SV_Target;

void main()
{
    out_var_SV_Target = gl_FragCoord.y < 240.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);
}
)";

// What makes the window decline to stand in for a back buffer of its size
// with a D32 depth buffer, beside the setting that it takes.
struct StandIn {
    const char* name;
    const char* pixelGlsl; // null: the fixture's
    bool depthBias;
    bool inWindow;
};
const StandIn kStandIns[] = {
    {"the plain pipeline", nullptr, false, true},
    {"a pixel shader that reads SV_Position", kRowPixelGlsl, false, false},
    {"a depth bias, which D32 counts in other units than the window's 24 bits", nullptr, true,
     false},
};

TEST_F(d3d11WindowTarget, TheWindowStandsInOnlyWhereNothingCanTell) {
    for (const StandIn& c : kStandIns) {
        SCOPED_TRACE(c.name);
        // A device of its own, so that nothing of an earlier case is left to move.
        CreateDeviceAndTarget();
        CreateDepth();
        CreatePipeline();
        if (c.pixelGlsl != nullptr) {
            ReleaseAndClear(pixelShader);
            const auto blob = MakeBlob(shaderblob::kPixel, c.pixelGlsl);
            ASSERT_EQ(device->CreatePixelShader(blob.data(), blob.size(), nullptr, &pixelShader),
                      S_OK)
                << probe::LastShaderLog();
        }
        ID3D11RasterizerState* rasterizer = nullptr;
        if (c.depthBias) {
            D3D11_RASTERIZER_DESC desc{};
            desc.FillMode = D3D11_FILL_SOLID;
            desc.CullMode = D3D11_CULL_NONE;
            desc.DepthBias = 16;
            desc.DepthClipEnable = TRUE;
            ASSERT_EQ(device->CreateRasterizerState(&desc, &rasterizer), S_OK);
        }
        context->ClearRenderTargetView(renderTarget, kBlack);
        context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
        DrawTriangle(Triangle(kWhole, 0.5f, kGreen), depthView, rasterizer);
        EXPECT_EQ(probe::BackBufferInWindow(), c.inWindow);
        const probe::Frame frame = BackBuffer();
        if (c.pixelGlsl != nullptr) {
            EXPECT_EQ(frame.Pixel(2, 2), Rgba(255, 0, 0, 255));
            EXPECT_EQ(frame.Pixel(2, kHeight - 3), Rgba(0, 0, 255, 255));
        } else {
            EXPECT_EQ(frame.Pixel(2, 2), Rgba(0, 255, 0, 255));
        }
        if (rasterizer != nullptr)
            rasterizer->Release();
        ReleaseAll();
        EXPECT_EQ(probe::LiveObjects(), 0);
    }
}

// A window that has no alpha never stands in: the back buffer's alpha, which
// a clear set while the default blend was bound, is still there for a blend
// that reads it. Drawn in the window, whose alpha reads as 1, the colour
// would come out whole.
TEST_F(d3d11WindowTarget, AWindowWithoutAlphaKeepsTheBuffersAlpha) {
    // X picks a window's format when it is made, from what was asked then.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    RECT rect = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND withoutAlpha = CreateWindowExW(0, L"KorvexGfxTest", L"no alpha", WS_OVERLAPPEDWINDOW, 0, 0,
                                        rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                        nullptr, nullptr, nullptr);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    ASSERT_NE(withoutAlpha, nullptr);
    ShowWindow(withoutAlpha, SW_SHOWNORMAL);
    const HWND fixtureWindow = window;
    window = withoutAlpha;
    CreateDeviceAndTarget();
    CreatePipeline();
    D3D11_BLEND_DESC desc{};
    desc.RenderTarget[0] = {TRUE,
                            D3D11_BLEND_DEST_ALPHA,
                            D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD,
                            D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState* readsAlpha = nullptr;
    ASSERT_EQ(device->CreateBlendState(&desc, &readsAlpha), S_OK);
    const float halfAlpha[4] = {0, 0, 0, 0.5f};
    context->ClearRenderTargetView(renderTarget, halfAlpha);
    const Params green = Triangle(kWhole, 0.5f, kGreen);
    DrawTriangle(green); // with the default blend
    EXPECT_FALSE(probe::BackBufferInWindow());
    context->ClearRenderTargetView(renderTarget, halfAlpha);
    context->OMSetBlendState(readsAlpha, nullptr, 0xFFFFFFFF);
    context->Draw(3, 0);
    EXPECT_FALSE(probe::BackBufferInWindow());
    const uint32_t pixel = BackBuffer().Pixel(10, 10);
    EXPECT_EQ(pixel & 0xFF00u, 128u << 8) << std::hex << pixel; // green scaled by 0.5
    readsAlpha->Release();
    ReleaseAll();
    window = fixtureWindow;
    DestroyWindow(withoutAlpha);
}

} // namespace
} // namespace gfxtest
