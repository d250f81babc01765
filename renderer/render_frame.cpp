/*
 * Draws and presents one frame: clears both views, recomputes the scene constants from the clock,
 * copies them to the constant buffer, binds the pipeline and draws. The constants travel through
 * the shared staging block, so the update must come before the upload, and the upload before the
 * draw. A failed upload returns its code before anything is drawn or presented.
 */
#include "renderer/renderer_internal.h"

#include "scene/scene_constants.h"

#include <cstring>

namespace {

const FLOAT kClearColor[4] = {0.0f, 0.125f, 0.3f, 1.0f};
const FLOAT kBlendFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr UINT kSampleMask = 0xFFFFFFFF;
// Drawn as a triangle list: 36 / 3 = 12 triangles.
constexpr UINT kCubeVertexCount = 36;

HRESULT UploadSceneConstants() {
    D3D11_MAPPED_SUBRESOURCE mapped;
    HRESULT hr =
        renderer.context->Map(renderer.constantBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr))
        return hr;
    // Discarding gives memory with undefined contents, so the block is written whole; its 208
    // bytes equal the buffer's size.
    std::memcpy(mapped.pData, &staging, sizeof staging);
    renderer.context->Unmap(renderer.constantBuffer, 0);
    return S_OK;
}

// Every frame binds the whole pipeline from scratch rather than tracking it.
void BindPipeline() {
    ID3D11DeviceContext* context = renderer.context;
    // No vertex data is fed in, so the vertex shader must build positions from the vertex index.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(renderer.vertexShader, nullptr, 0);
    context->VSSetConstantBuffers(0, 1, &renderer.constantBuffer);
    context->GSSetShader(renderer.geometryShader, nullptr, 0);
    context->GSSetConstantBuffers(0, 1, &renderer.constantBuffer);
    context->RSSetViewports(1, &renderer.viewport);
    context->RSSetState(renderer.rasterizerState);
    context->PSSetShader(renderer.pixelShader, nullptr, 0);
    context->PSSetConstantBuffers(0, 1, &renderer.constantBuffer);
    context->OMSetRenderTargets(1, &renderer.renderTargetView,
                                renderer.depthEnabled ? renderer.depthStencilView : nullptr);
    context->OMSetBlendState(renderer.blendState, kBlendFactor, kSampleMask);
    context->OMSetDepthStencilState(renderer.depthStencilState, 0);
}

} // namespace

HRESULT RenderFrame() {
    // Rather than hand the context null views (see kFrameSkipped).
    if (renderer.renderTargetView == nullptr || renderer.depthStencilView == nullptr)
        return kFrameSkipped;

    renderer.context->ClearRenderTargetView(renderer.renderTargetView, kClearColor);
    renderer.context->ClearDepthStencilView(renderer.depthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    UpdateSceneConstants(timeGetTime);
    HRESULT hr = UploadSceneConstants();
    if (FAILED(hr))
        return hr;
    BindPipeline();
    renderer.context->Draw(kCubeVertexCount, 0);
    // Interval 0 presents without waiting for vertical sync; the code goes to the caller
    // unrecorded.
    return renderer.swapChain->Present(0, 0);
}
