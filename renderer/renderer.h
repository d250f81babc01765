// The Direct3D renderer: one process-wide record of every object it owns, and
// the routines that create, resize, draw with and tear down that record.
#pragma once

#include "platform/platform.h"

struct RendererState {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL(0);
    ID3D11RenderTargetView* renderTargetView = nullptr;
    ID3D11Texture2D* depthStencilTexture = nullptr;
    ID3D11DepthStencilView* depthStencilView = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11GeometryShader* geometryShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11Buffer* constantBuffer = nullptr;
    ID3D11BlendState* blendState = nullptr;
    ID3D11RasterizerState* rasterizerState = nullptr;
    ID3D11DepthStencilState* depthStencilState = nullptr;
    D3D11_VIEWPORT viewport = {};
    bool depthEnabled = true;
};

extern RendererState renderer;

// Why the last creation step failed, for the one line the program prints
// before it gives up. `step` is null while nothing has failed.
struct RendererFailure {
    const char* step = nullptr;
    HRESULT code = S_OK;
    char detail[512] = {}; // the compiler's first error line, or empty
};

extern RendererFailure rendererFailure;

// The shader source, relative to the working directory.
extern const wchar_t kShaderPath[];

// The one way an interface reference is given up.
template <class Interface> inline void ReleaseAndClear(Interface*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

void CleanupDirect3D();
HRESULT InitDirect3D();
HRESULT InitBackBuffer();
HRESULT RenderFrame();

// RenderFrame's answer when the size-dependent views are missing after a
// failed resize: nothing was drawn or presented, and nothing is wrong with
// the device. A later resize brings the views back.
constexpr HRESULT kFrameSkipped = S_FALSE;

// The swap chain's buffers, as made and as every resize keeps them.
constexpr UINT kSwapChainBufferCount = 3;
constexpr DXGI_FORMAT kSwapChainFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr UINT kSwapChainFlags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
