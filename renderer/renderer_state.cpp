/*
 * Defines the shared renderer records, notes a failed step and tears the renderer down.
 */
#include "renderer/renderer_internal.h"

RendererState renderer;

RendererFailure rendererFailure;

HRESULT RecordIfFailed(HRESULT hr, const char* step) {
    if (FAILED(hr)) {
        rendererFailure.step = step;
        rendererFailure.code = hr;
        // Empties the text of an earlier failure, so a compiler message has to be added after this
        // call.
        rendererFailure.detail[0] = '\0';
    }
    return hr;
}

void CleanupDirect3D() {
    // Unbinds the pipeline, so the context lets go of the objects released below.
    if (renderer.context != nullptr)
        renderer.context->ClearState();
    // NOTE: a swap chain must be windowed before its last reference goes.
    if (renderer.swapChain != nullptr)
        renderer.swapChain->SetFullscreenState(FALSE, nullptr);

    // A partly built record is accepted here, as null pointers are skipped; the device goes last.
    ReleaseAndClear(renderer.depthStencilState);
    ReleaseAndClear(renderer.blendState);
    ReleaseAndClear(renderer.rasterizerState);
    ReleaseAndClear(renderer.constantBuffer);
    ReleaseAndClear(renderer.pixelShader);
    ReleaseAndClear(renderer.geometryShader);
    ReleaseAndClear(renderer.vertexShader);
    ReleaseAndClear(renderer.depthStencilView);
    ReleaseAndClear(renderer.depthStencilTexture);
    ReleaseAndClear(renderer.renderTargetView);
    ReleaseAndClear(renderer.swapChain);
    ReleaseAndClear(renderer.context);
    ReleaseAndClear(renderer.device);
}
