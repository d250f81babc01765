// IDXGISwapChain on the device's GL context. The back buffer is a texture
// stored BGRA, its rows in D3D's order (top row first). While it has the
// window's size, the context draws a DISCARD swap chain's frames straight
// into the window (see DeviceContext), and Present only swaps; otherwise
// Present draws the texture over the window's framebuffer, upright and
// stretched to the window, then swaps.
#pragma once

#include "platform/linux/gfx/d3d11/object.h"

#include <epoxy/gl.h>

namespace gfx {

class Texture2D;

// Checks a swap-chain description as the platform does: S_OK, E_INVALIDARG
// for none or a format that cannot be displayed, DXGI_ERROR_INVALID_CALL for
// another fault, and
// DXGI_ERROR_UNSUPPORTED for a valid one that the layer does not build.
HRESULT ValidateSwapChainDesc(const DXGI_SWAP_CHAIN_DESC* desc);

class SwapChain final : public Child<IDXGISwapChain> {
  public:
    // Needs a valid description, a live window and the device's context current.
    SwapChain(Device* device, const DXGI_SWAP_CHAIN_DESC& desc);

    HRESULT STDMETHODCALLTYPE Present(UINT SyncInterval, UINT Flags) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL Fullscreen, IDXGIOutput* pTarget) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* pFullscreen,
                                                 IDXGIOutput** ppTarget) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT BufferCount, UINT Width, UINT Height,
                                            DXGI_FORMAT NewFormat, UINT SwapChainFlags) override;

  protected:
    bool Answers(REFIID riid) const override;

  private:
    ~SwapChain() override;
    static void ToggleFullscreen(void* self);
    // Tells a test's probe where the back buffer's pixels are now.
    void ReportBackBuffer();
    bool Fullscreen() const;
    // Leaves full screen; the window gets its windowed size back.
    void LeaveFullscreen();

    DXGI_SWAP_CHAIN_DESC desc_;
    Texture2D* backBuffer_ = nullptr; // owned; counted references keep this swap chain alive
    bool fullscreen_ = false;
    int swapInterval_ = 0;
};

} // namespace gfx
