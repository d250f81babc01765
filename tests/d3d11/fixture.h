// What every graphics test shares: a clean layer, a shown window with a
// 640 x 480 client area, the device triple made as the program makes it,
// shader blobs built from GLSL written here, and read-back of the back buffer.
#pragma once

#include "platform/linux/base/blob_format.h"
#include "platform/linux/include/d3d11.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/probe/probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace gfxtest {

// Releases and clears, the program's one way of giving up a reference.
template <class T> void ReleaseAndClear(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// The reference count, read as the platform's tests read it.
inline ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// A shader blob as the compiler writes one, around GLSL of our own.
inline std::vector<uint8_t> MakeBlob(shaderblob::Stage stage, const std::string& glsl) {
    shaderblob::Header header{};
    header.magic = shaderblob::kMagic;
    header.version = shaderblob::kVersion;
    header.stage = stage;
    std::strncpy(header.entryPoint, "main", sizeof header.entryPoint - 1);
    header.payloadSize = uint32_t(glsl.size());
    header.checksum = shaderblob::Checksum(glsl.data(), glsl.size());
    std::vector<uint8_t> blob(sizeof header + glsl.size());
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, glsl.data(), glsl.size());
    return blob;
}

// Shaders in the shape SPIRV-Cross gives separable programs: the vertex
// shader places vertex gl_VertexID at params.position[gl_VertexID] with one
// depth for all three; the geometry shader moves the triangle by its own
// constants' offset; the pixel shader writes the colour of its constants.
inline const char* kVertexGlsl = R"(#version 450
layout(binding = 0, std140) uniform type_Params
{
    vec4 position[3];
    vec4 color;
} Params;

out gl_PerVertex
{
    vec4 gl_Position;
};

void main()
{
    gl_Position = Params.position[gl_VertexID];
}
)";

inline const char* kGeometryGlsl = R"(#version 450
layout(triangles) in;
layout(max_vertices = 3, triangle_strip) out;
layout(binding = 0, std140) uniform type_Offset
{
    vec4 offset;
} Offset;

in gl_PerVertex
{
    vec4 gl_Position;
} gl_in[];

out gl_PerVertex
{
    vec4 gl_Position;
};

void main()
{
    for (int i = 0; i < 3; i++)
    {
        gl_Position = gl_in[i].gl_Position + Offset.offset;
        EmitVertex();
    }
    EndPrimitive();
}
)";

inline const char* kPixelGlsl = R"(#version 450
layout(binding = 0, std140) uniform type_Params
{
    vec4 position[3];
    vec4 color;
} Params;

layout(location = 0) out vec4 out_var_SV_Target;

void main()
{
    out_var_SV_Target = Params.color;
}
)";

// The constants of kVertexGlsl and kPixelGlsl.
struct Params {
    float position[3][4];
    float color[4];
};

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// WM_SIZE messages that reached the test window, and a hook run on each.
inline std::vector<LPARAM> sizes;
inline std::function<void(WPARAM, LPARAM)> onSize;

inline LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        sizes.push_back(lParam);
        if (onSize)
            onSize(wParam, lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The program's swap-chain description for `window`.
inline DXGI_SWAP_CHAIN_DESC ProgramDesc(HWND window, UINT width = kWidth, UINT height = kHeight) {
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = width;
    desc.BufferDesc.Height = height;
    desc.BufferDesc.RefreshRate = {60, 1};
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE;
    desc.BufferDesc.Scaling = DXGI_MODE_SCALING_CENTERED;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 3;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    return desc;
}

// A texture as the tests make them: one level, one sample, default usage, the
// back buffer's size unless given.
inline D3D11_TEXTURE2D_DESC TextureDesc(DXGI_FORMAT format, UINT bindFlags, UINT width = kWidth,
                                        UINT height = kHeight) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    return desc;
}

inline const D3D_FEATURE_LEVEL kProgramLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                   D3D_FEATURE_LEVEL_10_0};

class GfxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        probe::Reset();
        probe::ResetGpu();
        probe::ResetWindows();
        sizes.clear();
        onSize = nullptr;
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = L"KorvexGfxTest";
        ASSERT_NE(RegisterClassW(&wc), 0);
        RECT rect = {0, 0, kWidth, kHeight};
        AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowExW(0, L"KorvexGfxTest", L"Korvex graphics test", WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                                 rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        sizes.clear();
    }

    void TearDown() override {
        ReleaseAll();
        EXPECT_EQ(probe::LiveObjects(), 0);
        onSize = nullptr;
        probe::ResetWindows();
        probe::ResetGpu();
        probe::Reset();
    }

    // The program's creation call for one driver type.
    HRESULT CreateDevice(D3D_DRIVER_TYPE type = D3D_DRIVER_TYPE_WARP) {
        const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window);
        return D3D11CreateDeviceAndSwapChain(nullptr, type, nullptr, 0, kProgramLevels, 3,
                                             D3D11_SDK_VERSION, &desc, &swapChain, &device,
                                             &featureLevel, &context);
    }

    // CreateDevice, then the back buffer's view, as the program makes it.
    void CreateDeviceAndTarget() {
        ASSERT_EQ(CreateDevice(), S_OK);
        CreateBackBufferTarget();
    }

    // The view of the swap chain's buffer 0, as the program makes it.
    void CreateBackBufferTarget() {
        ID3D11Texture2D* backBuffer = nullptr;
        ASSERT_EQ(
            swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&backBuffer)),
            S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(backBuffer, nullptr, &renderTarget), S_OK);
        backBuffer->Release();
    }

    // A D32_FLOAT depth buffer of the back buffer's size, with its view.
    void CreateDepth(UINT width = kWidth, UINT height = kHeight) {
        const D3D11_TEXTURE2D_DESC desc =
            TextureDesc(DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL, width, height);
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &depthTexture), S_OK);
        D3D11_DEPTH_STENCIL_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_D32_FLOAT;
        view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        ASSERT_EQ(device->CreateDepthStencilView(depthTexture, &view, &depthView), S_OK);
    }

    // The three test shaders and a dynamic constant buffer of `bytes`.
    void CreatePipeline() {
        const auto vs = MakeBlob(shaderblob::kVertex, kVertexGlsl);
        const auto gs = MakeBlob(shaderblob::kGeometry, kGeometryGlsl);
        const auto ps = MakeBlob(shaderblob::kPixel, kPixelGlsl);
        ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertexShader), S_OK)
            << probe::LastShaderLog();
        ASSERT_EQ(device->CreateGeometryShader(gs.data(), gs.size(), nullptr, &geometryShader),
                  S_OK)
            << probe::LastShaderLog();
        ASSERT_EQ(device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixelShader), S_OK)
            << probe::LastShaderLog();
        paramsBuffer = MakeConstantBuffer(sizeof(Params));
        offsetBuffer = MakeConstantBuffer(16);
        ASSERT_NE(paramsBuffer, nullptr);
        ASSERT_NE(offsetBuffer, nullptr);
        const float zero[4] = {0, 0, 0, 0};
        Upload(offsetBuffer, zero, sizeof zero);
    }

    ID3D11Buffer* MakeConstantBuffer(UINT bytes) {
        D3D11_BUFFER_DESC desc = {
            bytes, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
        return buffer;
    }

    void Upload(ID3D11Buffer* buffer, const void* data, size_t bytes) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_EQ(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, data, bytes);
        context->Unmap(buffer, 0);
    }

    // A triangle in clip space at depth z, coloured.
    static Params Triangle(const float (&xy)[3][2], float z, const float (&color)[4]) {
        Params params{};
        for (int i = 0; i < 3; ++i) {
            params.position[i][0] = xy[i][0];
            params.position[i][1] = xy[i][1];
            params.position[i][2] = z;
            params.position[i][3] = 1.0f;
        }
        std::memcpy(params.color, color, sizeof params.color);
        return params;
    }

    // Binds the whole pipeline as the program does, then draws one triangle.
    void DrawTriangle(const Params& params, ID3D11DepthStencilView* depth = nullptr,
                      ID3D11RasterizerState* rasterizer = nullptr,
                      ID3D11DepthStencilState* depthState = nullptr, UINT stencilRef = 0) {
        Upload(paramsBuffer, &params, sizeof params);
        context->IASetInputLayout(nullptr);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vertexShader, nullptr, 0);
        context->VSSetConstantBuffers(0, 1, &paramsBuffer);
        context->GSSetShader(geometryShader, nullptr, 0);
        context->GSSetConstantBuffers(0, 1, &offsetBuffer);
        const D3D11_VIEWPORT viewport = {0, 0, float(kWidth), float(kHeight), 0, 1};
        context->RSSetViewports(1, &viewport);
        context->RSSetState(rasterizer);
        context->PSSetShader(pixelShader, nullptr, 0);
        context->PSSetConstantBuffers(0, 1, &paramsBuffer);
        context->OMSetRenderTargets(1, &renderTarget, depth);
        const float factor[4] = {0, 0, 0, 0};
        context->OMSetBlendState(nullptr, factor, 0xFFFFFFFF);
        context->OMSetDepthStencilState(depthState, stencilRef);
        context->Draw(3, 0);
    }

    probe::Frame BackBuffer() {
        probe::Frame frame;
        EXPECT_TRUE(probe::ReadBackBuffer(&frame));
        return frame;
    }

    // Everything the fixture made, in the program's teardown order.
    void ReleaseAll() {
        if (context != nullptr)
            context->ClearState();
        if (swapChain != nullptr)
            swapChain->SetFullscreenState(FALSE, nullptr);
        ReleaseAndClear(paramsBuffer);
        ReleaseAndClear(offsetBuffer);
        ReleaseAndClear(pixelShader);
        ReleaseAndClear(geometryShader);
        ReleaseAndClear(vertexShader);
        ReleaseAndClear(depthView);
        ReleaseAndClear(depthTexture);
        ReleaseAndClear(renderTarget);
        ReleaseAndClear(swapChain);
        ReleaseAndClear(context);
        ReleaseAndClear(device);
    }

    HWND window = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL(0);
    ID3D11RenderTargetView* renderTarget = nullptr;
    ID3D11Texture2D* depthTexture = nullptr;
    ID3D11DepthStencilView* depthView = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11GeometryShader* geometryShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11Buffer* paramsBuffer = nullptr;
    ID3D11Buffer* offsetBuffer = nullptr;
};

// 0xAABBGGRR, as probe::Frame::Pixel gives it.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

} // namespace gfxtest
