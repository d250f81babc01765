/*
 * Builds the part of the renderer record that depends on the back buffer's size: its render target
 * view, a depth texture and view, the viewport and the projection. The description read from the
 * buffer itself passes from the first step to the later ones, so they agree on the actual size
 * even when the swap chain chose it. InitDirect3D runs this last, since it needs the device and
 * swap chain.
 */
#include "renderer/renderer_internal.h"

#include "scene/scene_constants.h"

namespace {

HRESULT CreateRenderTargetView(D3D11_TEXTURE2D_DESC* backBufferDesc) {
    ID3D11Texture2D* backBuffer = nullptr;
    HRESULT hr = renderer.swapChain->GetBuffer(0, IID_ID3D11Texture2D,
                                               reinterpret_cast<void**>(&backBuffer));
    if (FAILED(hr))
        return RecordIfFailed(hr, "GetBuffer");
    backBuffer->GetDesc(backBufferDesc);
    hr = renderer.device->CreateRenderTargetView(backBuffer, nullptr, &renderer.renderTargetView);
    // NOTE: the view holds the buffer; the record keeps no reference of its own.
    ReleaseAndClear(backBuffer);
    return RecordIfFailed(hr, "CreateRenderTargetView");
}

// A depth buffer with the back buffer's size and sample description.
HRESULT CreateDepthBuffer(const D3D11_TEXTURE2D_DESC& backBufferDesc) {
    // Size and sample description must equal the colour buffer's, or the two views cannot be bound
    // together.
    D3D11_TEXTURE2D_DESC desc = backBufferDesc;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    HRESULT hr = renderer.device->CreateTexture2D(&desc, nullptr, &renderer.depthStencilTexture);
    if (FAILED(hr))
        return RecordIfFailed(hr, "CreateTexture2D");

    D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc = {};
    viewDesc.Format = desc.Format;
    viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    viewDesc.Flags = 0;
    viewDesc.Texture2D.MipSlice = 0;
    hr = renderer.device->CreateDepthStencilView(renderer.depthStencilTexture, &viewDesc,
                                                 &renderer.depthStencilView);
    return RecordIfFailed(hr, "CreateDepthStencilView");
}

} // namespace

// Overwrites the view pointers without releasing them, so they must be null on entry; a failure
// part way leaves the earlier objects in the record for CleanupDirect3D.
HRESULT InitBackBuffer() {
    D3D11_TEXTURE2D_DESC desc;
    HRESULT hr = CreateRenderTargetView(&desc);
    if (FAILED(hr))
        return hr;
    hr = CreateDepthBuffer(desc);
    if (FAILED(hr))
        return hr;

    renderer.viewport.TopLeftX = 0.0f;
    renderer.viewport.TopLeftY = 0.0f;
    renderer.viewport.Width = float(desc.Width);
    renderer.viewport.Height = float(desc.Height);
    renderer.viewport.MinDepth = 0.0f;
    renderer.viewport.MaxDepth = 1.0f;
    SetProjection(desc.Width, desc.Height);
    return S_OK;
}
