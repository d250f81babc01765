// ID3D11DeviceContext, the immediate context. The Set* calls only record what
// is bound (holding a reference to each bound object, as the platform does)
// and mark what changed; Draw applies the changes to GL, comparing against
// what GL already has, so re-binding the same pipeline every frame costs a few
// comparisons and no GL calls.
#pragma once

#include "platform/linux/d3d11/object.h"
#include "platform/linux/d3d11/shaders.h"
#include "platform/linux/d3d11/states.h"

#include <epoxy/gl.h>

namespace gfx {

class Buffer;
class RenderTargetView;
class DepthStencilView;

class DeviceContext final : public Child<ID3D11DeviceContext> {
  public:
    // Needs the device's context current.
    explicit DeviceContext(Device* device);

    void STDMETHODCALLTYPE VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) override;
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType,
                                  UINT MapFlags,
                                  D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) override;
    void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) override;
    void STDMETHODCALLTYPE GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE GSSetShader(ID3D11GeometryShader* pShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT NumViews,
                                              ID3D11RenderTargetView* const* ppRenderTargetViews,
                                              ID3D11DepthStencilView* pDepthStencilView) override;
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState,
                                           const FLOAT BlendFactor[4], UINT SampleMask) override;
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState,
                                                  UINT StencilRef) override;
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) override;
    void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports,
                                          const D3D11_VIEWPORT* pViewports) override;
    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                 const FLOAT ColorRGBA[4]) override;
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView,
                                                 UINT ClearFlags, FLOAT Depth,
                                                 UINT8 Stencil) override;
    void STDMETHODCALLTYPE ClearState() override;

    // Binds the context's framebuffer and pipeline again after the present
    // bound its own. At once, not at the next draw: the next frame's clears
    // go through that framebuffer, and llvmpipe reloads every tile for a
    // clear of one that is not bound.
    void RestoreBindings();

  protected:
    bool Answers(REFIID riid) const override;

  private:
    ~DeviceContext() override;

    enum Dirty : unsigned {
        kShaders = 1u << 0,
        kConstantBuffers = 1u << 1,
        kViewports = 1u << 2,
        kRasterizer = 1u << 3,
        kBlend = 1u << 4,
        kBlendFactor = 1u << 5,
        kDepthStencil = 1u << 6,
        kTargets = 1u << 7,
        kAll = (1u << 8) - 1,
    };
    static constexpr UINT kMaxViewports = 16;
    static constexpr UINT kMaxTargets = 8;

    void SetConstantBuffers(StageIndex stage, UINT start, UINT count, ID3D11Buffer* const* buffers);
    void Apply();
    void ApplyShaders();
    void ApplyConstantBuffers();
    void ApplyViewports();
    void ApplyRasterizer();
    void ApplyBlend();
    void ApplyDepthStencil();
    void ApplyTargets();
    // Whether the view's texture level is the context framebuffer's depth
    // attachment in GL right now.
    bool DepthAttached(const DepthStencilView& view) const;
    void ClearAttachedDepthStencil(bool depth, bool stencil, GLfloat depthValue,
                                   GLint stencilValue);
    // Runs the clear that waits for the texture level of a view just attached.
    void RunWaitingClear(const DepthStencilView& view);
    // Unbinds everything and releases the context's references.
    void Unbind();

    // What is bound, D3D's view; every pointer holds one reference.
    struct Bound {
        VertexShader* vs = nullptr;
        GeometryShader* gs = nullptr;
        PixelShader* ps = nullptr;
        Buffer* constantBuffers[kStageCount][kConstantBufferSlots] = {};
        ID3D11InputLayout* inputLayout = nullptr;
        GLenum mode = GL_NONE; // GL_NONE: no or an unknown topology, nothing is drawn
        UINT viewportCount = 0;
        D3D11_VIEWPORT viewports[kMaxViewports] = {};
        RasterizerState* rasterizer = nullptr;
        BlendState* blend = nullptr;
        FLOAT blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        UINT sampleMask = 0xFFFFFFFFu;
        DepthStencilState* depthStencil = nullptr;
        UINT stencilRef = 0;
        RenderTargetView* targets[kMaxTargets] = {};
        DepthStencilView* depth = nullptr;
    } bound_;

    // What GL has, by serial number (0 = nothing or the default state).
    struct Applied {
        uint64_t programs[kStageCount] = {};
        uint64_t constantBuffers[kStageCount][kConstantBufferSlots] = {};
        uint64_t rasterizer = ~0ull; // nothing applied yet, not even the default
        uint64_t blend = ~0ull;
        uint64_t depthStencil = ~0ull;
        UINT stencilRef = 0;
        uint64_t targets[kMaxTargets] = {};
        uint64_t depth = 0;
        uint64_t depthTexture = 0; // the serial of the attached view's texture, and its level
        GLint depthLevel = 0;
        GLenum depthAttachment = GL_NONE;
        UINT drawBufferCount = 0;
    } applied_;

    unsigned dirty_ = kAll;
    bool drawable_ = false; // a vertex shader and a target are bound
    GLuint pipeline_ = 0;
    GLuint framebuffer_ = 0;
};

} // namespace gfx
