/*
 * Creates the device, swap chain, shaders and fixed pipeline state, then hands over to
 * InitBackBuffer for what depends on size. Each step stores its objects in the shared renderer
 * record and the first failure ends the sequence, with its name and code noted through
 * RecordIfFailed. Objects made before a failure stay in the record, so CleanupDirect3D is what
 * releases them. The window in app must exist beforehand, because the swap chain takes its handle
 * and client size.
 */
#include "renderer/renderer_internal.h"

#include "state/app_state.h"

#include <cstring>

const wchar_t kShaderPath[] = L"..\\misc\\D3D11Korvex.sh";

namespace {

// Column-major packing matches the transposed matrices that scene_constants.cpp stores; changing
// one without the other would transpose the transforms.
constexpr UINT kShaderFlags =
    D3D10_SHADER_ENABLE_STRICTNESS | D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR;
// Three 64-byte matrices and one 16-byte vector: 3 * 64 + 16 = 208, the size of SceneConstants,
// which is copied in whole each frame. Direct3D wants a multiple of 16, and 208 is 13 * 16.
constexpr UINT kConstantBufferSize = 208;

// Tried in this order, best first. 10_0 is the floor because the shaders are compiled for the 4_0
// profiles, geometry stage included.
const D3D_FEATURE_LEVEL kFeatureLevels[] = {
    D3D_FEATURE_LEVEL_11_0,
    D3D_FEATURE_LEVEL_10_1,
    D3D_FEATURE_LEVEL_10_0,
};

// Keeps the compiler's first message line (it names the file and line).
void NoteCompilerMessage(ID3D10Blob* errors) {
    if (errors == nullptr)
        return;
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    const size_t size = errors->GetBufferSize();
    size_t length = 0;
    // Bounded by the blob's size as well as by a NUL, and stops one short of the 512-byte detail
    // so that the terminator fits: at most 511 characters are kept. A two-line message keeps its
    // first line, without the CR or LF.
    while (length < size && length + 1 < sizeof rendererFailure.detail && text[length] != '\0' &&
           text[length] != '\n' && text[length] != '\r')
        ++length;
    std::memcpy(rendererFailure.detail, text, length);
    rendererFailure.detail[length] = '\0';
}

DXGI_SWAP_CHAIN_DESC SwapChainDescription(UINT width, UINT height) {
    DXGI_SWAP_CHAIN_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.BufferDesc.Width = width;
    desc.BufferDesc.Height = height;
    desc.BufferDesc.RefreshRate.Numerator = 60;
    desc.BufferDesc.RefreshRate.Denominator = 1;
    desc.BufferDesc.Format = kSwapChainFormat;
    desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE;
    desc.BufferDesc.Scaling = DXGI_MODE_SCALING_CENTERED;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = kSwapChainBufferCount;
    desc.OutputWindow = app.window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = kSwapChainFlags;
    return desc;
}

// Hardware first, then the WARP software rasterizer, then the reference one.
HRESULT CreateDeviceAndSwapChain() {
    // NOTE: zero if GetClientRect fails; a zero size makes the swap chain take the window's.
    RECT client = {};
    GetClientRect(app.window, &client);
    const DXGI_SWAP_CHAIN_DESC desc =
        SwapChainDescription(UINT(client.right - client.left), UINT(client.bottom - client.top));
    const D3D_DRIVER_TYPE driverTypes[] = {
        D3D_DRIVER_TYPE_HARDWARE,
        D3D_DRIVER_TYPE_WARP,
        D3D_DRIVER_TYPE_REFERENCE,
    };
    HRESULT hr = E_FAIL;
    for (D3D_DRIVER_TYPE driverType : driverTypes) {
        hr = D3D11CreateDeviceAndSwapChain(
            nullptr, driverType, nullptr, 0, kFeatureLevels,
            UINT(sizeof kFeatureLevels / sizeof kFeatureLevels[0]), D3D11_SDK_VERSION, &desc,
            &renderer.swapChain, &renderer.device, &renderer.featureLevel, &renderer.context);
        // A failed attempt falls through to the next driver type, so only the last one's code is
        // reported when none works.
        if (SUCCEEDED(hr))
            return hr;
    }
    return RecordIfFailed(hr, "D3D11CreateDeviceAndSwapChain");
}

// Compiles one entry of the shader file and creates its shader object with
// `create`, a Create*Shader method of the device.
template <class Shader, class Create>
HRESULT CreateShader(const char* entry, const char* profile, Create create, Shader** shader,
                     const char* step) {
    ID3D10Blob* blob = nullptr;
    ID3D10Blob* errors = nullptr;
    // With no thread pump the compile finishes inside the call, so the returned code is the result
    // and the last argument can be null.
    HRESULT hr = D3DX11CompileFromFileW(kShaderPath, nullptr, nullptr, entry, profile, kShaderFlags,
                                        0, nullptr, &blob, &errors, nullptr);
    // A success code without a blob is turned into E_FAIL, as the code below dereferences the
    // blob.
    if (FAILED(hr) || blob == nullptr) {
        hr = RecordIfFailed(FAILED(hr) ? hr : E_FAIL, "D3DX11CompileFromFileW");
        // Must follow RecordIfFailed, which empties the detail, and precede the release of the
        // blob it reads.
        NoteCompilerMessage(errors);
        ReleaseAndClear(errors);
        ReleaseAndClear(blob);
        return hr;
    }
    ReleaseAndClear(errors);
    hr = (renderer.device->*create)(blob->GetBufferPointer(), blob->GetBufferSize(), nullptr,
                                    shader);
    ReleaseAndClear(blob);
    return RecordIfFailed(hr, step);
}

HRESULT CreateShaders() {
    HRESULT hr = CreateShader("VS", "vs_4_0", &ID3D11Device::CreateVertexShader,
                              &renderer.vertexShader, "CreateVertexShader");
    if (FAILED(hr))
        return hr;
    hr = CreateShader("GS", "gs_4_0", &ID3D11Device::CreateGeometryShader, &renderer.geometryShader,
                      "CreateGeometryShader");
    if (FAILED(hr))
        return hr;
    return CreateShader("PS", "ps_4_0", &ID3D11Device::CreatePixelShader, &renderer.pixelShader,
                        "CreatePixelShader");
}

HRESULT CreateConstantBuffer() {
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = kConstantBufferSize;
    // Map with WRITE_DISCARD in the frame routine needs both dynamic usage and CPU write access.
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    desc.MiscFlags = 0;
    desc.StructureByteStride = 0;
    return RecordIfFailed(renderer.device->CreateBuffer(&desc, nullptr, &renderer.constantBuffer),
                          "CreateBuffer");
}

HRESULT CreateBlendState() {
    D3D11_BLEND_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    // The zeroed description leaves blending off, but a zero write mask would also keep colour
    // from being written.
    desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    return RecordIfFailed(renderer.device->CreateBlendState(&desc, &renderer.blendState),
                          "CreateBlendState");
}

HRESULT CreateRasterizerState() {
    D3D11_RASTERIZER_DESC desc;
    desc.FillMode = D3D11_FILL_SOLID;
    // Both sides of a triangle are drawn, so its winding order cannot hide it.
    desc.CullMode = D3D11_CULL_NONE;
    desc.FrontCounterClockwise = FALSE;
    desc.DepthBias = 0;
    desc.DepthBiasClamp = 0.0f;
    desc.SlopeScaledDepthBias = 0.0f;
    desc.DepthClipEnable = TRUE;
    desc.ScissorEnable = FALSE;
    desc.MultisampleEnable = FALSE;
    desc.AntialiasedLineEnable = FALSE;
    return RecordIfFailed(renderer.device->CreateRasterizerState(&desc, &renderer.rasterizerState),
                          "CreateRasterizerState");
}

HRESULT CreateDepthStencilState() {
    D3D11_DEPTH_STENCIL_DESC desc;
    desc.DepthEnable = TRUE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    // Depth is cleared to 1.0, so nearer fragments win: 0.4 replaces 0.7, while an equal depth
    // keeps the first one drawn.
    desc.DepthFunc = D3D11_COMPARISON_LESS;
    desc.StencilEnable = FALSE;
    desc.StencilReadMask = 0;
    desc.StencilWriteMask = 0;
    desc.FrontFace.StencilFailOp = D3D11_STENCIL_OP_KEEP;
    desc.FrontFace.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
    desc.FrontFace.StencilPassOp = D3D11_STENCIL_OP_KEEP;
    desc.FrontFace.StencilFunc = D3D11_COMPARISON_NEVER;
    desc.BackFace.StencilFailOp = D3D11_STENCIL_OP_KEEP;
    desc.BackFace.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
    desc.BackFace.StencilPassOp = D3D11_STENCIL_OP_KEEP;
    desc.BackFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
    return RecordIfFailed(
        renderer.device->CreateDepthStencilState(&desc, &renderer.depthStencilState),
        "CreateDepthStencilState");
}

} // namespace

HRESULT InitDirect3D() {
    // Drops a failure left by an earlier attempt, so that the record speaks of this one.
    rendererFailure = RendererFailure();
    HRESULT hr = CreateDeviceAndSwapChain();
    if (FAILED(hr))
        return hr;
    hr = CreateShaders();
    if (FAILED(hr))
        return hr;
    hr = CreateConstantBuffer();
    if (FAILED(hr))
        return hr;
    hr = CreateBlendState();
    if (FAILED(hr))
        return hr;
    hr = CreateRasterizerState();
    if (FAILED(hr))
        return hr;
    hr = CreateDepthStencilState();
    if (FAILED(hr))
        return hr;
    return InitBackBuffer();
}
