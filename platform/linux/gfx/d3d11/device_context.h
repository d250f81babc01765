// ID3D11DeviceContext, the immediate context. The Set* calls only record what
// is bound (holding a reference to each bound object, as the platform does)
// and mark what changed; Draw flushes the changes to GL through the one
// record of what GL has (GlState), so re-binding the same pipeline every
// frame costs a few comparisons and no GL calls. Clears and the present go
// through the same record, and mark what they changed for the next draw.
//
// The device owns its immediate context: it lives as long as the device, and
// its references are references to the device, as on the platform.
#pragma once

#include "platform/linux/gfx/gl/gl_state.h"
#include "platform/linux/gfx/d3d11/object.h"
#include "platform/linux/win32/surface.h"
#include "platform/linux/gfx/d3d11/shaders.h"
#include "platform/linux/gfx/d3d11/states.h"
#include "platform/linux/gfx/d3d11/waiting_clears.h"
#include "platform/linux/gfx/gl/frame_latency.h"
#include "platform/linux/gfx/gl/window_present.h"

#include <epoxy/gl.h>

namespace gfx {

static_assert(kStageCount == GlState::kStages &&
                  kConstantBufferSlots == GlState::kUniformBufferSlots,
              "the GL record keeps every stage's every slot");

class Buffer;
class SwapChain;
class RenderTargetView;
class DepthStencilView;
class Texture2D;

class DeviceContext final : public Child<ID3D11DeviceContext> {
  public:
    // Made and destroyed by the device only. Needs its GL context current.
    explicit DeviceContext(Device* device);
    ~DeviceContext() override;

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

    // The present's side. Whether the back buffer's picture is in the
    // window's framebuffer already, drawn there directly.
    bool PictureInWindow(const Texture2D& backBuffer) const { return windowColor_ == &backBuffer; }
    // Puts the back buffer's picture in the surface's window if it is not
    // there (see WindowPresenter), swaps the window's buffers, waits while
    // three frames are in flight (see FrameLatency), and discards
    // the back buffer's picture, as a present of a DISCARD swap chain leaves
    // it. Needs the GL context current.
    void Present(const Texture2D& backBuffer, win32::Surface* surface, SwapChain* swapChain);
    // Drops what the context keeps for a texture that is going away (the
    // device's ForgetTexture tells it).
    void ForgetTexture(const Texture2D& texture);

  protected:
    bool Answers(REFIID riid) const override;
    void Revived() override;
    void Unreferenced() override;

  private:
    static constexpr UINT kMaxViewports = 16;
    static constexpr UINT kMaxTargets = GlState::kMaxTargets;

    void SetConstantBuffers(StageIndex stage, UINT start, UINT count, ID3D11Buffer* const* buffers);

    // The flush before a draw, group by group (see Flush).
    void Flush();
    void ChooseTarget();
    void FlushTargets();
    void FlushViewTargets();
    void FlushWindowTarget();
    void FlushShaders();
    void FlushConstantBuffers();
    void FlushViewports();
    void FlushRasterizer();
    void FlushBlend();
    // The render targets the bound pixel shader writes (none without one).
    uint8_t WrittenTargets() const;
    // Whether a draw with what is bound could write a colour, depth or stencil.
    bool ChangesATarget() const;
    void FlushBlendFactor();
    void FlushDepthStencil();

    // Whether the view's texture level is the context framebuffer's depth
    // attachment in GL right now.
    bool DepthAttached(const DepthStencilView& view) const;
    // Clears the depth-stencil attachment of `framebuffer`: the context's,
    // or the window's (0).
    void ClearAttachedDepthStencil(GLuint framebuffer, bool depth, bool stencil, GLfloat depthValue,
                                   GLint stencilValue);
    void ClearWindow(GLbitfield buffers, const GLfloat color[4], GLfloat depth, GLint stencil);

    // Runs the clear that waits for the texture level of a view just attached.
    void RunWaitingClear(const DepthStencilView& view);
    // Clears a waiting level through a framebuffer of its own, to free its entry.
    void RunWaitingClearOnScratch(WaitingClear& waiting);

    // Drawing straight into the window. While the bound views are a back
    // buffer of the window's size (and a depth buffer of that size), and
    // nothing bound would tell the difference, the window's own framebuffer
    // stands in for them: the picture is drawn once, with no copy at the
    // present. The window's rows run bottom first, so there GL's lower-left
    // origin gives D3D's picture, and rectangles are placed from the bottom.
    bool WindowCanStandIn();
    // Whether the texture is a back buffer of its window's size; notes that size.
    bool FitsWindow(const Texture2D& texture);
    // The surface's drawable size, read again only after a size event.
    void DrawableSize(win32::Surface* surface, int* width, int* height);
    bool DepthCanMoveToWindow(const DepthStencilView& view, const Texture2D& color) const;
    // Whether the texture is drawn now among other bound views, through any
    // view of it.
    bool DrawnAmongViews(const Texture2D& texture) const;
    // Where a clear of the view goes when it is not in the window.
    void AttachedFramebuffer(const RenderTargetView& view, GLuint* framebuffer,
                             GLint* drawBuffer) const;
    // Moves a picture between a texture and the window, rows reversed.
    void MoveColorToWindow(Texture2D& texture);
    void MoveColorToTexture();
    void MoveDepthToTexture();
    void CopyColor(const Texture2D& texture, bool intoWindow);

    // Back to the platform's defaults: nothing bound, no topology, no
    // viewports, blend factor 1, full sample mask, stencil reference 0. The
    // holders give back the context's references.
    void Unbind();

    // What is bound, D3D's view, with the platform's defaults; each holder
    // holds one reference (internal, as on the platform).
    struct Bound {
        com::Held<VertexShader> vs;
        com::Held<GeometryShader> gs;
        com::Held<PixelShader> ps;
        com::Held<Buffer> constantBuffers[kStageCount][kConstantBufferSlots];
        com::Held<ID3D11InputLayout> inputLayout;
        GLenum mode = GL_NONE; // GL_NONE: no or an unknown topology, nothing is drawn
        UINT viewportCount = 0;
        D3D11_VIEWPORT viewports[kMaxViewports] = {};
        com::Held<RasterizerState> rasterizer;
        com::Held<BlendState> blend;
        FLOAT blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        UINT sampleMask = 0xFFFFFFFFu;
        com::Held<DepthStencilState> depthStencil;
        UINT stencilRef = 0;
        com::Held<RenderTargetView> targets[kMaxTargets];
        com::Held<DepthStencilView> depth;
    } bound_;

    unsigned dirty_ = GlState::kAllGroups; // the groups to flush before the next draw
    bool drawable_ = false;                // a vertex shader and a target are bound
    GLuint pipeline_ = 0;
    GLuint framebuffer_ = 0;
    // For a waiting clear that must run before its level is attached, and
    // for moving a picture between a texture and the window; made on first need.
    GLuint scratchFramebuffer_ = 0;
    WaitingClears waitingClears_;
    GlState& gl_;               // the device's
    GlState::Applied& applied_; // its record of the context's objects
    WindowPresenter presenter_;
    FrameLatency latency_; // at most three presented frames in flight

    enum class Target { kViews, kWindow };
    Target target_ = Target::kViews;
    struct DrawableSizeRead {
        win32::Surface* surface = nullptr; // null: nothing read yet
        uint32_t epoch = 0;
        int width = 0;
        int height = 0;
    } sized_;
    GLint windowWidth_ = 0; // the window framebuffer's size at the last choice of target
    GLint windowHeight_ = 0;
    bool windowAlpha_ = false;   // the window keeps alpha
    bool windowDepth24_ = false; // the window has a depth buffer of 24 bits or more
    bool windowStencil_ = false; // and a stencil buffer
    bool windowHasDepthOrStencil_ = true;
    // What the window holds in place of a texture, if anything; not counted
    // (ForgetTexture clears them).
    Texture2D* windowColor_ = nullptr;
    Texture2D* windowDepth_ = nullptr;
    // A back buffer whose picture was discarded by a present and not drawn
    // since: nothing to move, wherever it stands.
    const Texture2D* discarded_ = nullptr;
};

} // namespace gfx
