// ID3D11Device on one OpenGL 4.5 core context. The device owns the GL context
// that it shares with its immediate context and its swap chain, records device
// losses, and creates every resource, view, shader and state object.
#pragma once

#include "platform/linux/base/counted.h"
#include "platform/linux/gfx/d3d11/varyings.h"
#include "platform/linux/gfx/gl/gl_state.h"
#include "platform/linux/include/d3d11.h"

#include "platform/linux/win32/surface.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace gfx {

class DeviceContext;
class Texture2D;

// How capable the GL renderer is, for the driver-type mapping.
enum class RendererTier {
    kReference, // slow software rasterizers (softpipe, swrast): only the reference driver
    kWarp,      // llvmpipe and its like: the WARP driver too
    kHardware,  // a GPU: every driver type
};

RendererTier TierOfRenderer(const char* renderer);

class Device final : public com::Counted<ID3D11Device> {
  public:
    Device(win32::Surface* surface, win32::GlContext gl, D3D_FEATURE_LEVEL level, bool robust);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc,
                                           const D3D11_SUBRESOURCE_DATA* pInitialData,
                                           ID3D11Buffer** ppBuffer) override;
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture2D** ppTexture2D) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                     ID3D11RenderTargetView** ppRTView) override;
    HRESULT STDMETHODCALLTYPE
    CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                           ID3D11DepthStencilView** ppDepthStencilView) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11VertexShader** ppVertexShader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(
        const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage* pClassLinkage,
        ID3D11GeometryShader** ppGeometryShader) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                ID3D11ClassLinkage* pClassLinkage,
                                                ID3D11PixelShader** ppPixelShader) override;
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                               ID3D11BlendState** ppBlendState) override;
    HRESULT STDMETHODCALLTYPE
    CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                            ID3D11DepthStencilState** ppDepthStencilState) override;
    HRESULT STDMETHODCALLTYPE
    CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                          ID3D11RasterizerState** ppRasterizerState) override;
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override;

    // Makes the device's GL context current if it is not. Cheap when it is.
    void MakeCurrent() {
        if (win32::CurrentGlContext() != glContext_)
            win32::MakeGlContextCurrent(surface_, glContext_);
    }

    // Makes the context current for a teardown's GL calls; false once the
    // display is known to be lost, when nothing of GL or of SDL's GL calls
    // may run (zink crashes in libGLX then), or the window is gone, and the
    // objects are only let go: they go with the context.
    bool MakeCurrentForTeardown() {
        if (win32::IsDisplayLost() || win32::IsSurfaceGone(surface_))
            return false;
        MakeCurrent();
        return true;
    }

    // S_OK while healthy, else why the device was lost. The first loss sticks.
    HRESULT removedReason() const { return removedReason_; }
    bool lost() const { return removedReason_ != S_OK; }
    void RecordLoss(HRESULT reason);
    // Asks GL (or a test's probe) once whether the context was reset; records a loss.
    void PollReset();

    D3D_FEATURE_LEVEL featureLevel() const { return featureLevel_; }
    win32::Surface* surface() const { return surface_; }
    win32::GlContext glContext() const { return glContext_; }
    bool hasPolygonOffsetClamp() const { return polygonOffsetClamp_; }

    // The immediate context; it lives as long as the device.
    DeviceContext* immediate() const { return immediate_; }
    // The one record of what the device's GL context has.
    GlState& gl() { return gl_; }
    // Where the varyings of the device's stages go.
    VaryingRegisters& varyings() { return varyings_; }
    // A texture's storage is about to go: nothing of the device may keep it.
    void ForgetTexture(const Texture2D& texture);

  private:
    // The device's DXGI face (on the platform, IDXGIDevice, of which only its
    // base IDXGIObject is declared here): the same object, so its counting
    // and interfaces are the device's.
    struct DxgiFace final : IDXGIObject {
        explicit DxgiFace(Device* device) : device(device) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
            return device->QueryInterface(riid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return device->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return device->Release(); }
        Device* const device;
    };

    ~Device() override;

    DxgiFace dxgi_{this};

    win32::Surface* const surface_;
    win32::GlContext const glContext_;
    const D3D_FEATURE_LEVEL featureLevel_;
    const bool robust_;
    bool polygonOffsetClamp_ = false;
    HRESULT removedReason_ = S_OK;
    GlState gl_;
    VaryingRegisters varyings_;
    DeviceContext* immediate_ = nullptr; // owned
};

} // namespace gfx
