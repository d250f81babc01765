#include "platform/linux/gfx/d3d11/device_context.h"

#include "platform/linux/gfx/d3d11/buffer.h"
#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/texture2d.h"
#include "platform/linux/gfx/d3d11/views.h"

#include <cmath>
#include <cstring>
#include <utility>

// This device makes no input layouts: one from elsewhere is held by its
// reported count.
template <> struct com::HoldBy<ID3D11InputLayout> {
    static void Add(ID3D11InputLayout* layout) {
        if (layout != nullptr)
            layout->AddRef();
    }
    static void Release(ID3D11InputLayout* layout) {
        if (layout != nullptr)
            layout->Release();
    }
};

namespace gfx {

namespace {

// D3D11_MAP_FLAG_DO_NOT_WAIT: legal, and never needed here since nothing waits.
constexpr UINT kMapFlagDoNotWait = 0x100000;

template <class T> uint64_t SerialOf(const T* object) {
    return object != nullptr ? object->serial() : 0;
}
template <class T> uint64_t SerialOf(const com::Held<T>& held) {
    return SerialOf(held.get());
}

// D3D's float-to-UNORM conversion: clamp (NaN to 0), scale by 255 in single
// precision and round to nearest even. GL leaves the rounding to the driver,
// so clears hand it a value that lies on an exact step.
float ToUnorm8Step(float value) {
    if (!(value > 0.0f))
        return 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    return std::nearbyint(value * 255.0f) / 255.0f;
}

void ClearNamedDepthStencil(GLuint framebuffer, bool depth, bool stencil, GLfloat depthValue,
                            GLint stencilValue) {
    if (depth && stencil) {
        glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, depthValue, stencilValue);
    } else if (depth) {
        glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &depthValue);
    } else {
        glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &stencilValue);
    }
}

float ClampDepth(float depth) {
    // The platform clamps the clear depth to [0, 1].
    if (!(depth > 0.0f))
        return 0.0f;
    return depth > 1.0f ? 1.0f : depth;
}

} // namespace

DeviceContext::DeviceContext(Device* device)
    : Child(device, OwnedByDevice{}), gl_(device->gl()), applied_(gl_.applied) {
    gl_.Reset();
    // Reads of the window (the probe's, and moving a picture back into its
    // texture) must see what draws there wrote: EGL's pbuffers start out
    // reading the front buffer while drawing to the back one.
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glNamedFramebufferReadBuffer(0, GLenum(drawBuffer));
    glCreateProgramPipelines(1, &pipeline_);
    gl_.BindPipeline(pipeline_);
    glCreateFramebuffers(1, &framebuffer_);
    // NOTE: for drawing only; the read binding stays on the window's
    // framebuffer. Mesa takes a resized window's new size only when it
    // validates a bound framebuffer (at draws, clears and blits); a window
    // framebuffer bound to nothing keeps its old size under X, and the present
    // then fills only a corner of the window.
    gl_.BindDrawFramebuffer(framebuffer_);
    // What the window system gave, as the driver reports it.
    const WindowFormat format = ReadWindowFormat();
    windowAlpha_ = format.alphaBits >= 8;
    windowDepth24_ = format.depthBits >= 24;
    windowStencil_ = format.stencilBits >= 8;
    windowHasDepthOrStencil_ = format.depthBits != 0 || format.stencilBits != 0;
}

DeviceContext::~DeviceContext() {
    Unbind();
    if (!device_->MakeCurrentForTeardown())
        return;
    latency_.Release();
    gl_.BindDrawFramebuffer(0);
    gl_.BindPipeline(0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteFramebuffers(1, &scratchFramebuffer_);
    glDeleteProgramPipelines(1, &pipeline_);
}

// A reference to the immediate context is one to its device.
void DeviceContext::Revived() {
    device_->AddExternal();
}

void DeviceContext::Unreferenced() {
    // Nobody can reach the context any more, and what it binds holds the
    // device: let go of it, or the device would never go.
    Unbind();
    device_->ReleaseExternal(); // may destroy the device, and this context with it
}

bool DeviceContext::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11DeviceContext, &IID_ID3D11DeviceChild, &IID_IUnknown});
}

void DeviceContext::VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const*,
                                UINT NumClassInstances) {
    PROBE_TRACE("VSSetShader", "%p, %u", static_cast<void*>(pVertexShader), NumClassInstances);
    if (bound_.vs.Hold(static_cast<VertexShader*>(pVertexShader)))
        dirty_ |= GlState::kShaders;
}

void DeviceContext::GSSetShader(ID3D11GeometryShader* pShader, ID3D11ClassInstance* const*,
                                UINT NumClassInstances) {
    PROBE_TRACE("GSSetShader", "%p, %u", static_cast<void*>(pShader), NumClassInstances);
    if (bound_.gs.Hold(static_cast<GeometryShader*>(pShader)))
        dirty_ |= GlState::kShaders;
}

void DeviceContext::PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const*,
                                UINT NumClassInstances) {
    PROBE_TRACE("PSSetShader", "%p, %u", static_cast<void*>(pPixelShader), NumClassInstances);
    // The masks hold back the targets that the shader leaves unwritten.
    if (bound_.ps.Hold(static_cast<PixelShader*>(pPixelShader)))
        dirty_ |= GlState::kShaders | GlState::kBlend;
}

uint8_t DeviceContext::WrittenTargets() const {
    return bound_.ps != nullptr ? bound_.ps->writtenTargets() : 0;
}

void DeviceContext::SetConstantBuffers(StageIndex stage, UINT start, UINT count,
                                       ID3D11Buffer* const* buffers) {
    // The platform ignores a call that reaches past the last slot.
    if (start >= kConstantBufferSlots || count > kConstantBufferSlots - start)
        return;
    for (UINT i = 0; i < count; ++i) {
        Buffer* buffer = buffers != nullptr ? static_cast<Buffer*>(buffers[i]) : nullptr;
        if (buffer != nullptr && (buffer->desc().BindFlags & D3D11_BIND_CONSTANT_BUFFER) == 0)
            buffer = nullptr;
        if (bound_.constantBuffers[stage][start + i].Hold(buffer))
            dirty_ |= GlState::kConstantBuffers;
    }
}

void DeviceContext::VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                         ID3D11Buffer* const* ppConstantBuffers) {
    PROBE_TRACE("VSSetConstantBuffers", "%u, %u, %p", StartSlot, NumBuffers,
                ppConstantBuffers != nullptr && NumBuffers > 0
                    ? static_cast<void*>(ppConstantBuffers[0])
                    : nullptr);
    SetConstantBuffers(kVertexStage, StartSlot, NumBuffers, ppConstantBuffers);
}

void DeviceContext::GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                         ID3D11Buffer* const* ppConstantBuffers) {
    PROBE_TRACE("GSSetConstantBuffers", "%u, %u, %p", StartSlot, NumBuffers,
                ppConstantBuffers != nullptr && NumBuffers > 0
                    ? static_cast<void*>(ppConstantBuffers[0])
                    : nullptr);
    SetConstantBuffers(kGeometryStage, StartSlot, NumBuffers, ppConstantBuffers);
}

void DeviceContext::PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                         ID3D11Buffer* const* ppConstantBuffers) {
    PROBE_TRACE("PSSetConstantBuffers", "%u, %u, %p", StartSlot, NumBuffers,
                ppConstantBuffers != nullptr && NumBuffers > 0
                    ? static_cast<void*>(ppConstantBuffers[0])
                    : nullptr);
    SetConstantBuffers(kPixelStage, StartSlot, NumBuffers, ppConstantBuffers);
}

void DeviceContext::IASetInputLayout(ID3D11InputLayout* pInputLayout) {
    PROBE_TRACE("IASetInputLayout", "%p", static_cast<void*>(pInputLayout));
    bound_.inputLayout.Hold(pInputLayout);
}

void DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) {
    PROBE_TRACE("IASetPrimitiveTopology", "%d", int(Topology));
    switch (Topology) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
        bound_.mode = GL_POINTS;
        break;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
        bound_.mode = GL_LINES;
        break;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
        bound_.mode = GL_LINE_STRIP;
        break;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
        bound_.mode = GL_TRIANGLES;
        break;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
        bound_.mode = GL_TRIANGLE_STRIP;
        break;
    default:
        bound_.mode = GL_NONE;
        break;
    }
}

void DeviceContext::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) {
    PROBE_TRACE("RSSetViewports", "%u, %p", NumViewports, static_cast<const void*>(pViewports));
    if (NumViewports > kMaxViewports || (NumViewports > 0 && pViewports == nullptr))
        return;
    if (NumViewports == bound_.viewportCount &&
        std::memcmp(bound_.viewports, pViewports, NumViewports * sizeof(D3D11_VIEWPORT)) == 0)
        return;
    bound_.viewportCount = NumViewports;
    if (NumViewports > 0)
        std::memcpy(bound_.viewports, pViewports, NumViewports * sizeof(D3D11_VIEWPORT));
    dirty_ |= GlState::kViewports;
}

void DeviceContext::RSSetState(ID3D11RasterizerState* pRasterizerState) {
    PROBE_TRACE("RSSetState", "%p", static_cast<void*>(pRasterizerState));
    if (bound_.rasterizer.Hold(static_cast<RasterizerState*>(pRasterizerState)))
        dirty_ |= GlState::kRasterizer;
}

void DeviceContext::OMSetRenderTargets(UINT NumViews,
                                       ID3D11RenderTargetView* const* ppRenderTargetViews,
                                       ID3D11DepthStencilView* pDepthStencilView) {
    PROBE_TRACE("OMSetRenderTargets", "%u, %p, %p", NumViews,
                ppRenderTargetViews != nullptr && NumViews > 0
                    ? static_cast<void*>(ppRenderTargetViews[0])
                    : nullptr,
                static_cast<void*>(pDepthStencilView));
    if (NumViews > kMaxTargets)
        return;
    for (UINT i = 0; i < kMaxTargets; ++i) {
        ID3D11RenderTargetView* view =
            i < NumViews && ppRenderTargetViews != nullptr ? ppRenderTargetViews[i] : nullptr;
        if (bound_.targets[i].Hold(static_cast<RenderTargetView*>(view)))
            dirty_ |= GlState::kTargets;
    }
    if (bound_.depth.Hold(static_cast<DepthStencilView*>(pDepthStencilView)))
        dirty_ |= GlState::kTargets;
}

void DeviceContext::OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4],
                                    UINT SampleMask) {
    PROBE_TRACE("OMSetBlendState", "%p, %p, 0x%x", static_cast<void*>(pBlendState),
                static_cast<const void*>(BlendFactor), SampleMask);
    if (bound_.blend.Hold(static_cast<BlendState*>(pBlendState)))
        dirty_ |= GlState::kBlend;
    // A null factor means (1, 1, 1, 1), as on the platform.
    static const FLOAT kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const FLOAT* factor = BlendFactor != nullptr ? BlendFactor : kOnes;
    if (std::memcmp(bound_.blendFactor, factor, sizeof bound_.blendFactor) != 0) {
        std::memcpy(bound_.blendFactor, factor, sizeof bound_.blendFactor);
        dirty_ |= GlState::kBlendFactor;
    }
    bound_.sampleMask = SampleMask;
}

void DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState,
                                           UINT StencilRef) {
    PROBE_TRACE("OMSetDepthStencilState", "%p, %u", static_cast<void*>(pDepthStencilState),
                StencilRef);
    if (bound_.depthStencil.Hold(static_cast<DepthStencilState*>(pDepthStencilState)))
        dirty_ |= GlState::kDepthStencil;
    if (StencilRef != bound_.stencilRef) {
        bound_.stencilRef = StencilRef;
        dirty_ |= GlState::kDepthStencil;
    }
}

void DeviceContext::Draw(UINT VertexCount, UINT StartVertexLocation) {
    PROBE_TRACE("Draw", "%u, %u", VertexCount, StartVertexLocation);
    // The platform drops the work of a removed device.
    if (device_->lost())
        return;
    device_->MakeCurrent();
    Flush();
    // The platform applies the sample mask to single-sample targets too; GL
    // ignores it without multisampling, so a mask without sample 0 draws nothing.
    if (!drawable_ || bound_.mode == GL_NONE || VertexCount == 0 || (bound_.sampleMask & 1) == 0)
        return;
    // What is drawn in the window is a picture to keep again.
    if (target_ == Target::kWindow)
        discarded_ = nullptr;
    glDrawArrays(bound_.mode, GLint(StartVertexLocation), GLsizei(VertexCount));
}

// Everything a draw needs GL to have, in one place. The framebuffer and the
// pipeline are compared on every draw, since a clear or the present may have
// bound their own; the groups, only when a Set* call, a clear or the present
// marked them.
void DeviceContext::Flush() {
    ChooseTarget();
    gl_.BindDrawFramebuffer(target_ == Target::kWindow ? 0 : framebuffer_);
    gl_.BindPipeline(pipeline_);
    if (dirty_ == 0)
        return;
    // First, since attaching a depth view may run its waiting clear, which
    // changes the masks and the scissor that the later groups set.
    if (dirty_ & GlState::kTargets)
        FlushTargets();
    if (dirty_ & GlState::kShaders)
        FlushShaders();
    if (dirty_ & GlState::kConstantBuffers)
        FlushConstantBuffers();
    if (dirty_ & GlState::kViewports)
        FlushViewports();
    if (dirty_ & GlState::kRasterizer)
        FlushRasterizer();
    if (dirty_ & GlState::kBlend)
        FlushBlend();
    if (dirty_ & GlState::kBlendFactor)
        FlushBlendFactor();
    if (dirty_ & GlState::kDepthStencil)
        FlushDepthStencil();
    dirty_ = 0;
    // Without a vertex shader, a target or a viewport, the platform draws
    // nothing. NOTE: nor does a draw that could change no target, which is
    // not handed to GL: llvmpipe crashed (SIGSEGV in LLVMTypeOf) compiling a
    // fragment shader that writes depth alone, with every colour masked and
    // no depth test, in the window's framebuffer.
    drawable_ = bound_.vs != nullptr && bound_.viewportCount > 0 && ChangesATarget();
}

bool DeviceContext::ChangesATarget() const {
    const BlendState* blend = bound_.blend;
    const GlBlend& b = blend != nullptr ? blend->gl() : DefaultBlend();
    const uint8_t written = WrittenTargets();
    for (unsigned i = 0; i < kMaxTargets; ++i) {
        if (bound_.targets[i] != nullptr && (written >> i & 1) != 0 && b.targets[i].writeMask != 0)
            return true;
    }
    if (bound_.depth == nullptr)
        return false;
    const DepthStencilState* state = bound_.depthStencil;
    const GlDepthStencil& d = state != nullptr ? state->gl() : DefaultDepthStencil();
    return d.depthTest || d.stencilTest;
}

void DeviceContext::Present(const Texture2D& backBuffer, win32::Surface* surface,
                            SwapChain* swapChain) {
    int windowWidth = 0;
    int windowHeight = 0;
    DrawableSize(surface, &windowWidth, &windowHeight);
    // Drawn straight into the window, the picture is there already; else a
    // buffer of another size than the window is stretched, as the
    // platform's blit model does.
    if (!PictureInWindow(backBuffer)) {
        backBuffer.MakeStorage();
        dirty_ |= presenter_.Draw(gl_, backBuffer.name(), GLint(backBuffer.desc().Width),
                                  GLint(backBuffer.desc().Height), windowWidth, windowHeight,
                                  windowHasDepthOrStencil_);
    }
    // Before the swap, which leaves the window's buffer undefined.
    probe::hooks::DrawnToWindow(windowWidth, windowHeight);
    probe::hooks::Presented(swapChain);
    win32::SwapSurface(surface);
    latency_.Presented();
    // Wherever the picture was, it is gone; the window goes on standing in
    // for the buffer if it did, so the next frame finds nothing to change.
    if (backBuffer.surface() != nullptr)
        discarded_ = &backBuffer;
}

void DeviceContext::ChooseTarget() {
    const Target target = WindowCanStandIn() ? Target::kWindow : Target::kViews;
    if (target == target_)
        return;
    target_ = target;
    // The origin, the rectangles and the tests the window's buffers need differ.
    dirty_ |=
        GlState::kTargets | GlState::kViewports | GlState::kRasterizer | GlState::kDepthStencil;
}

void DeviceContext::DrawableSize(win32::Surface* surface, int* width, int* height) {
    if (surface != sized_.surface || win32::drawableSizeEpoch != sized_.epoch) {
        win32::GetDrawableSize(surface, &sized_.width, &sized_.height);
        sized_.surface = surface;
        sized_.epoch = win32::drawableSizeEpoch;
    }
    *width = sized_.width;
    *height = sized_.height;
}

bool DeviceContext::FitsWindow(const Texture2D& texture) {
    win32::Surface* surface = texture.surface();
    if (surface == nullptr)
        return false;
    int width = 0;
    int height = 0;
    DrawableSize(surface, &width, &height);
    if (width != windowWidth_ || height != windowHeight_) {
        windowWidth_ = width;
        windowHeight_ = height;
        dirty_ |= GlState::kViewports;
    }
    return texture.desc().Width == UINT(width) && texture.desc().Height == UINT(height);
}

bool DeviceContext::WindowCanStandIn() {
    const RenderTargetView* color = bound_.targets[0];
    if (color == nullptr || color->level() != 0 || !FitsWindow(*color->texture()))
        return false;
    for (UINT i = 1; i < kMaxTargets; ++i) {
        if (bound_.targets[i] != nullptr)
            return false;
    }
    if (bound_.ps != nullptr && bound_.ps->readsWindowY())
        return false;
    // A window without alpha would lose the buffer's, which a later blend,
    // or the picture itself, may read.
    if (!windowAlpha_)
        return false;
    return bound_.depth == nullptr || DepthCanMoveToWindow(*bound_.depth, *color->texture());
}

bool DeviceContext::DepthCanMoveToWindow(const DepthStencilView& view,
                                         const Texture2D& color) const {
    const Texture2D& depth = *view.texture();
    const D3D11_TEXTURE2D_DESC& desc = depth.desc();
    if (!windowDepth24_ || view.level() != 0 || desc.Width != color.desc().Width ||
        desc.Height != color.desc().Height)
        return false;
    const bool stencilFits = desc.Format == DXGI_FORMAT_D24_UNORM_S8_UINT && windowStencil_;
    if (desc.Format != DXGI_FORMAT_D32_FLOAT && !stencilFits)
        return false;
    // A depth bias counts in units of the buffer's format, which differ
    // between a float buffer and the window's 24 bits.
    const GlRasterizer& raster =
        bound_.rasterizer != nullptr ? bound_.rasterizer->gl() : DefaultRasterizer();
    if (desc.Format == DXGI_FORMAT_D32_FLOAT && raster.offset)
        return false;
    // A view without stencil must not meet a stencil buffer that the window has.
    const GlDepthStencil& state =
        bound_.depthStencil != nullptr ? bound_.depthStencil->gl() : DefaultDepthStencil();
    if (!view.hasStencil() && state.stencilTest && windowStencil_)
        return false;
    if (windowDepth_ == &depth || !depth.written())
        return true;
    // Texels already in the texture cannot move into the window, unless a
    // waiting clear is about to replace them all.
    const WaitingClear* waiting = waitingClears_.Find(depth.serial(), 0);
    return waiting != nullptr && waiting->ReplacesAll(view);
}

void DeviceContext::MoveColorToWindow(Texture2D& texture) {
    windowColor_ = &texture;
    if (discarded_ == &texture) {
        discarded_ = nullptr;
        return;
    }
    CopyColor(texture, true);
}

void DeviceContext::MoveColorToTexture() {
    Texture2D& texture = *windowColor_;
    windowColor_ = nullptr;
    texture.MarkWritten();
    if (discarded_ == &texture) {
        discarded_ = nullptr;
        return;
    }
    CopyColor(texture, false);
}

void DeviceContext::CopyColor(const Texture2D& texture, bool intoWindow) {
    if (scratchFramebuffer_ == 0)
        glCreateFramebuffers(1, &scratchFramebuffer_);
    texture.MakeStorage();
    const GLint width = GLint(texture.desc().Width);
    const GLint height = GLint(texture.desc().Height);
    glNamedFramebufferTexture(scratchFramebuffer_, GL_COLOR_ATTACHMENT0, texture.name(), 0);
    if (intoWindow)
        glNamedFramebufferReadBuffer(scratchFramebuffer_, GL_COLOR_ATTACHMENT0);
    else
        glNamedFramebufferDrawBuffer(scratchFramebuffer_, GL_COLOR_ATTACHMENT0);
    dirty_ |= gl_.PrepareBlit();
    const GLuint from = intoWindow ? scratchFramebuffer_ : 0;
    const GLuint to = intoWindow ? 0 : scratchFramebuffer_;
    glBlitNamedFramebuffer(from, to, 0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    glNamedFramebufferTexture(scratchFramebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
}

void DeviceContext::MoveDepthToTexture() {
    Texture2D& texture = *windowDepth_;
    windowDepth_ = nullptr;
    texture.MakeStorage();
    texture.MarkWritten();
    // NOTE: row by row, since no copy between the window's depth buffer and
    // a texture of another depth format reverses rows; this runs only when
    // a depth buffer that was drawn in the window is next drawn elsewhere.
    const GLint width = GLint(texture.desc().Width);
    const GLint height = GLint(texture.desc().Height);
    for (GLint y = 0; y < height; ++y)
        glCopyTextureSubImage2D(texture.name(), 0, 0, y, 0, height - 1 - y, width, 1);
}

void DeviceContext::FlushShaders() {
    const GLbitfield bits[kStageCount] = {GL_VERTEX_SHADER_BIT, GL_GEOMETRY_SHADER_BIT,
                                          GL_FRAGMENT_SHADER_BIT};
    const uint64_t serials[kStageCount] = {SerialOf(bound_.vs), SerialOf(bound_.gs),
                                           SerialOf(bound_.ps)};
    const GLuint programs[kStageCount] = {bound_.vs ? bound_.vs->program() : 0,
                                          bound_.gs ? bound_.gs->program() : 0,
                                          bound_.ps ? bound_.ps->program() : 0};
    for (unsigned stage = 0; stage < kStageCount; ++stage) {
        if (applied_.programs[stage] != serials[stage]) {
            glUseProgramStages(pipeline_, bits[stage], programs[stage]);
            applied_.programs[stage] = serials[stage];
        }
    }
}

void DeviceContext::FlushConstantBuffers() {
    for (unsigned stage = 0; stage < kStageCount; ++stage) {
        for (UINT slot = 0; slot < kConstantBufferSlots; ++slot) {
            const Buffer* buffer = bound_.constantBuffers[stage][slot];
            const uint64_t serial = SerialOf(buffer);
            if (applied_.uniformBuffers[stage][slot] == serial)
                continue;
            glBindBufferBase(GL_UNIFORM_BUFFER, UniformBinding(StageIndex(stage), slot),
                             buffer != nullptr ? buffer->name() : 0);
            applied_.uniformBuffers[stage][slot] = serial;
        }
    }
}

void DeviceContext::FlushViewports() {
    const UINT count = bound_.viewportCount;
    if (count == 0)
        return;
    GLfloat rects[kMaxViewports * 4];
    GLdouble ranges[kMaxViewports * 2];
    for (UINT i = 0; i < count; ++i) {
        const D3D11_VIEWPORT& v = bound_.viewports[i];
        const GLfloat width = v.Width > 0.0f ? v.Width : 0.0f;
        const GLfloat height = v.Height > 0.0f ? v.Height : 0.0f;
        // With the upper-left clip origin GL's window rows run as D3D's do, so
        // the rectangle carries over unchanged; the window's run bottom first.
        rects[4 * i + 0] = v.TopLeftX;
        rects[4 * i + 1] = target_ == Target::kWindow
                               ? GLfloat(windowHeight_) - (v.TopLeftY + height)
                               : v.TopLeftY;
        rects[4 * i + 2] = width;
        rects[4 * i + 3] = height;
        ranges[2 * i + 0] = v.MinDepth;
        ranges[2 * i + 1] = v.MaxDepth;
    }
    glViewportArrayv(0, GLsizei(count), rects);
    glDepthRangeArrayv(0, GLsizei(count), ranges);
}

void DeviceContext::FlushRasterizer() {
    const RasterizerState* state = bound_.rasterizer;
    const GlRasterizer& r = state != nullptr ? state->gl() : DefaultRasterizer();
    const uint64_t serial = SerialOf(state);
    if (applied_.rasterizer != serial) {
        applied_.rasterizer = serial;
        glCullFace(r.cullFace);
        if (r.offset && device_->hasPolygonOffsetClamp())
            glPolygonOffsetClamp(r.offsetFactor, r.offsetUnits, r.offsetClamp);
        else if (r.offset)
            glPolygonOffset(r.offsetFactor, r.offsetUnits);
    }
    gl_.SetPolygonOffset(r.offset);
    gl_.SetDepthClamp(r.depthClamp);
    // Either origin keeps D3D's winding: GL reverses it with the upper-left one.
    gl_.SetClipOrigin(target_ == Target::kWindow ? GL_LOWER_LEFT : GL_UPPER_LEFT);
    gl_.SetFrontFace(r.frontFace);
    gl_.SetPolygonMode(r.polygonMode);
    gl_.SetCull(r.cull);
    gl_.SetScissor(r.scissor);
}

void DeviceContext::FlushBlend() {
    const BlendState* state = bound_.blend;
    const GlBlend& b = state != nullptr ? state->gl() : DefaultBlend();
    const uint64_t serial = SerialOf(state);
    if (applied_.blend != serial) {
        applied_.blend = serial;
        for (GLuint i = 0; i < kMaxTargets; ++i) {
            const BlendTarget& t = b.targets[i];
            if (t.enable) {
                glBlendFuncSeparatei(i, t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha);
                glBlendEquationSeparatei(i, t.opColor, t.opAlpha);
            }
        }
    }
    gl_.SetAlphaToCoverage(b.alphaToCoverage);
    // GL leaves a draw buffer that the fragment shader does not write
    // undefined; the platform's target keeps what it holds.
    const uint8_t written = WrittenTargets();
    for (unsigned i = 0; i < kMaxTargets; ++i) {
        gl_.SetBlendEnabled(i, b.targets[i].enable);
        gl_.SetColorMask(i, (written >> i & 1) != 0 ? b.targets[i].writeMask : 0);
    }
}

void DeviceContext::FlushBlendFactor() {
    glBlendColor(bound_.blendFactor[0], bound_.blendFactor[1], bound_.blendFactor[2],
                 bound_.blendFactor[3]);
}

void DeviceContext::FlushDepthStencil() {
    const DepthStencilState* state = bound_.depthStencil;
    const GlDepthStencil& d = state != nullptr ? state->gl() : DefaultDepthStencil();
    const uint64_t serial = SerialOf(state);
    if (applied_.depthStencil != serial || applied_.stencilRef != bound_.stencilRef) {
        applied_.depthStencil = serial;
        applied_.stencilRef = bound_.stencilRef;
        gl_.SetDepthFunc(d.depthFunc);
        gl_.SetStencilFaces(d.front, d.back, GLint(bound_.stencilRef), d.readMask);
    }
    // The window's depth buffer (and a stencil buffer, where the driver gave
    // one) is always there: without a view bound, as GL does without an
    // attachment, nothing is tested.
    const bool window = target_ == Target::kWindow;
    const bool depthBuffer = !window || bound_.depth != nullptr;
    const bool stencilBuffer = !window || (bound_.depth != nullptr && bound_.depth->hasStencil());
    gl_.SetDepthTest(d.depthTest && depthBuffer);
    gl_.SetStencilTest(d.stencilTest && stencilBuffer);
    gl_.SetDepthMask(d.depthWrite);
    gl_.SetStencilWriteMasks(d.writeMask, d.writeMask);
}

void DeviceContext::FlushTargets() {
    if (target_ == Target::kWindow) {
        // There, whether a depth view is bound decides the depth tests.
        dirty_ |= GlState::kDepthStencil;
        FlushWindowTarget();
    } else {
        FlushViewTargets();
    }
}

void DeviceContext::FlushWindowTarget() {
    Texture2D* color = bound_.targets[0]->texture();
    if (windowColor_ != color) {
        if (windowColor_ != nullptr)
            MoveColorToTexture();
        MoveColorToWindow(*color);
    }
    const DepthStencilView* view = bound_.depth;
    if (view == nullptr)
        return;
    if (windowDepth_ != view->texture()) {
        if (windowDepth_ != nullptr)
            MoveDepthToTexture();
        windowDepth_ = view->texture();
    }
    RunWaitingClear(*view);
}

void DeviceContext::FlushViewTargets() {
    // What the window holds for a bound view comes back into its texture first.
    for (const RenderTargetView* view : bound_.targets) {
        if (view != nullptr && windowColor_ == view->texture())
            MoveColorToTexture();
    }
    if (bound_.depth != nullptr && windowDepth_ == bound_.depth->texture())
        MoveDepthToTexture();
    for (const RenderTargetView* view : bound_.targets) {
        if (view != nullptr) {
            view->texture()->MarkWritten();
            if (discarded_ == view->texture())
                discarded_ = nullptr;
        }
    }
    if (bound_.depth != nullptr)
        bound_.depth->texture()->MarkWritten();

    GLenum drawBuffers[kMaxTargets];
    UINT count = 0;
    for (UINT i = 0; i < kMaxTargets; ++i) {
        const RenderTargetView* view = bound_.targets[i];
        const uint64_t serial = SerialOf(view);
        if (applied_.targets[i] != serial) {
            glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0 + i,
                                      view != nullptr ? view->textureName() : 0,
                                      view != nullptr ? view->level() : 0);
            applied_.targets[i] = serial;
        }
        drawBuffers[i] = view != nullptr ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (view != nullptr)
            count = i + 1;
    }
    if (count == 0)
        glNamedFramebufferDrawBuffer(framebuffer_, GL_NONE);
    else
        glNamedFramebufferDrawBuffers(framebuffer_, GLsizei(count), drawBuffers);

    const DepthStencilView* depth = bound_.depth;
    const uint64_t serial = SerialOf(depth);
    if (applied_.depth != serial) {
        if (applied_.depthAttachment != GL_NONE)
            glNamedFramebufferTexture(framebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        applied_.depthAttachment = GL_NONE;
        applied_.depthTexture = 0;
        applied_.depthLevel = 0;
        if (depth != nullptr) {
            depth->texture()->MakeStorage();
            glNamedFramebufferTexture(framebuffer_, depth->attachment(), depth->textureName(),
                                      depth->level());
            applied_.depthAttachment = depth->attachment();
            applied_.depthTexture = depth->texture()->serial();
            applied_.depthLevel = depth->level();
        }
        applied_.depth = serial;
        if (depth != nullptr)
            RunWaitingClear(*depth);
    }
}

bool DeviceContext::DepthAttached(const DepthStencilView& view) const {
    return applied_.depthTexture == view.texture()->serial() && applied_.depthLevel == view.level();
}

void DeviceContext::ClearAttachedDepthStencil(GLuint framebuffer, bool depth, bool stencil,
                                              GLfloat depthValue, GLint stencilValue) {
    dirty_ |= gl_.PrepareDepthStencilClear(depth, stencil);
    if (framebuffer == 0) {
        ClearWindow((depth ? GL_DEPTH_BUFFER_BIT : 0u) | (stencil ? GL_STENCIL_BUFFER_BIT : 0u),
                    nullptr, depthValue, stencilValue);
        return;
    }
    gl_.BindDrawFramebuffer(framebuffer);
    ClearNamedDepthStencil(framebuffer, depth, stencil, depthValue, stencilValue);
}

void DeviceContext::ClearWindow(GLbitfield buffers, const GLfloat color[4], GLfloat depth,
                                GLint stencil) {
    gl_.BindDrawFramebuffer(0);
    // NOTE: glClear, with the clear values set each time: Mesa's
    // glClearBuffer* of the window's framebuffer does nothing on an EGL
    // pbuffer (SDL's offscreen windows). Only clears use these values.
    if (color != nullptr)
        glClearColor(color[0], color[1], color[2], color[3]);
    if ((buffers & GL_DEPTH_BUFFER_BIT) != 0)
        glClearDepthf(depth);
    if ((buffers & GL_STENCIL_BUFFER_BIT) != 0)
        glClearStencil(stencil);
    glClear(buffers);
}

void DeviceContext::RunWaitingClear(const DepthStencilView& view) {
    WaitingClear* waiting = waitingClears_.Find(view.texture()->serial(), view.level());
    if (waiting == nullptr)
        return;
    const bool inWindow = target_ == Target::kWindow && windowDepth_ == view.texture();
    ClearAttachedDepthStencil(inWindow ? 0 : framebuffer_, waiting->depth, waiting->stencil,
                              waiting->depthValue, waiting->stencilValue);
    *waiting = WaitingClear();
}

void DeviceContext::RunWaitingClearOnScratch(WaitingClear& waiting) {
    if (scratchFramebuffer_ == 0)
        glCreateFramebuffers(1, &scratchFramebuffer_);
    waiting.object->MakeStorage();
    glNamedFramebufferTexture(scratchFramebuffer_, waiting.attachment, waiting.object->name(),
                              waiting.level);
    dirty_ |= gl_.PrepareDepthStencilClear(waiting.depth, waiting.stencil);
    ClearNamedDepthStencil(scratchFramebuffer_, waiting.depth, waiting.stencil, waiting.depthValue,
                           waiting.stencilValue);
    glNamedFramebufferTexture(scratchFramebuffer_, waiting.attachment, 0, 0);
    waiting = WaitingClear();
}

void DeviceContext::ForgetTexture(const Texture2D& texture) {
    if (windowColor_ == &texture)
        windowColor_ = nullptr;
    if (windowDepth_ == &texture)
        windowDepth_ = nullptr;
    if (discarded_ == &texture)
        discarded_ = nullptr;
    waitingClears_.Forget(texture.serial());
}

HRESULT DeviceContext::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType,
                           UINT MapFlags, D3D11_MAPPED_SUBRESOURCE* pMappedResource) {
    PROBE_TRACE("Map", "%p, %u, %d, 0x%x, %p", static_cast<void*>(pResource), Subresource,
                int(MapType), MapFlags, static_cast<void*>(pMappedResource));
    // The platform: a failed Map clears the pointer and leaves the pitches.
    if (pMappedResource != nullptr)
        pMappedResource->pData = nullptr;
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("Map", &hr))
        return hr;
    if (pResource == nullptr || pMappedResource == nullptr)
        return E_INVALIDARG;
    Buffer* buffer = ExactCast<Buffer>(pResource);
    // The platform maps only CPU-accessible resources: here, dynamic buffers,
    // which take WRITE_DISCARD (WRITE_NO_OVERWRITE on a constant buffer needs 11.1).
    if (buffer == nullptr || Subresource != 0 || buffer->desc().Usage != D3D11_USAGE_DYNAMIC ||
        MapType != D3D11_MAP_WRITE_DISCARD || (MapFlags & ~kMapFlagDoNotWait) != 0 ||
        buffer->mapped())
        return E_INVALIDARG;
    if (device_->lost())
        return DXGI_ERROR_DEVICE_REMOVED;
    pMappedResource->pData = buffer->BeginWrite();
    pMappedResource->RowPitch = buffer->desc().ByteWidth;
    pMappedResource->DepthPitch = buffer->desc().ByteWidth;
    return S_OK;
}

void DeviceContext::Unmap(ID3D11Resource* pResource, UINT Subresource) {
    PROBE_TRACE("Unmap", "%p, %u", static_cast<void*>(pResource), Subresource);
    Buffer* buffer = ExactCast<Buffer>(pResource);
    if (buffer == nullptr || Subresource != 0 || !buffer->mapped())
        return;
    const bool upload = !device_->lost();
    if (upload)
        device_->MakeCurrent();
    buffer->EndWrite(upload);
}

bool DeviceContext::DrawnAmongViews(const Texture2D& texture) const {
    if (target_ != Target::kViews)
        return false;
    for (const RenderTargetView* bound : bound_.targets) {
        if (bound != nullptr && bound->texture() == &texture)
            return true;
    }
    return false;
}

// NOTE: through the context's framebuffer when the view is attached there,
// for llvmpipe's sake (see ClearDepthStencilView).
void DeviceContext::AttachedFramebuffer(const RenderTargetView& view, GLuint* framebuffer,
                                        GLint* drawBuffer) const {
    *framebuffer = view.framebuffer();
    *drawBuffer = 0;
    for (UINT i = 0; i < kMaxTargets; ++i) {
        if (applied_.targets[i] == view.serial()) {
            *framebuffer = framebuffer_;
            *drawBuffer = GLint(i);
            return;
        }
    }
}

void DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                          const FLOAT ColorRGBA[4]) {
    PROBE_TRACE("ClearRenderTargetView", "%p, {%g, %g, %g, %g}",
                static_cast<void*>(pRenderTargetView), ColorRGBA ? double(ColorRGBA[0]) : 0.0,
                ColorRGBA ? double(ColorRGBA[1]) : 0.0, ColorRGBA ? double(ColorRGBA[2]) : 0.0,
                ColorRGBA ? double(ColorRGBA[3]) : 0.0);
    if (pRenderTargetView == nullptr || ColorRGBA == nullptr || device_->lost())
        return;
    const auto* view = static_cast<RenderTargetView*>(pRenderTargetView);
    device_->MakeCurrent();
    const GLfloat color[4] = {ToUnorm8Step(ColorRGBA[0]), ToUnorm8Step(ColorRGBA[1]),
                              ToUnorm8Step(ColorRGBA[2]), ToUnorm8Step(ColorRGBA[3])};
    Texture2D* texture = view->texture();
    const Texture2D* wasInWindow = windowColor_;
    GLuint framebuffer = 0;
    GLint drawBuffer = 0;
    // A back buffer of the window's size is cleared in the window, where it
    // is drawn next, unless it is being drawn among other views (through
    // any view of it).
    if (view->level() == 0 && !DrawnAmongViews(*texture) && FitsWindow(*texture)) {
        if (windowColor_ != nullptr && windowColor_ != texture)
            MoveColorToTexture();
        windowColor_ = texture;
        if (discarded_ == texture)
            discarded_ = nullptr;
    } else {
        // The clear replaces the whole picture, wherever it was.
        if (windowColor_ == texture)
            windowColor_ = nullptr;
        if (discarded_ == texture)
            discarded_ = nullptr;
        texture->MarkWritten();
        AttachedFramebuffer(*view, &framebuffer, &drawBuffer);
    }
    // The next draw must find the picture where the clear left it.
    if (windowColor_ != wasInWindow)
        dirty_ |= GlState::kTargets;
    dirty_ |= gl_.PrepareColorClear(unsigned(drawBuffer));
    if (framebuffer == 0) {
        ClearWindow(GL_COLOR_BUFFER_BIT, color, 0.0f, 0);
    } else if (framebuffer == framebuffer_) {
        // Bound, for llvmpipe's sake.
        gl_.BindDrawFramebuffer(framebuffer);
        glClearBufferfv(GL_COLOR, drawBuffer, color);
    } else {
        glClearNamedFramebufferfv(framebuffer, GL_COLOR, drawBuffer, color);
    }
}

void DeviceContext::ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView,
                                          UINT ClearFlags, FLOAT Depth, UINT8 Stencil) {
    PROBE_TRACE("ClearDepthStencilView", "%p, 0x%x, %g, %u", static_cast<void*>(pDepthStencilView),
                ClearFlags, double(Depth), unsigned(Stencil));
    if (pDepthStencilView == nullptr || device_->lost())
        return;
    const auto* view = static_cast<DepthStencilView*>(pDepthStencilView);
    const bool depth = (ClearFlags & D3D11_CLEAR_DEPTH) != 0;
    const bool stencil = (ClearFlags & D3D11_CLEAR_STENCIL) != 0 && view->hasStencil();
    if (!depth && !stencil)
        return;
    const GLfloat value = ClampDepth(Depth);
    // NOTE: llvmpipe folds a clear into the drawing that follows only while
    // the framebuffer stays the same; a clear through any other framebuffer
    // makes it rasterise the frame so far and reload every tile. So a level
    // attached for drawing is cleared through the context's framebuffer, and
    // the clear of one that is not waits until it is attached, as a D3D
    // driver's lazy clears do. Nothing else reads a depth buffer here.
    // The same holds for the window's depth buffer while it stands in for
    // the view's texture.
    device_->MakeCurrent();
    const bool inWindow = windowDepth_ == view->texture();
    if (inWindow && target_ == Target::kWindow) {
        ClearAttachedDepthStencil(0, depth, stencil, value, GLint(Stencil));
        return;
    }
    if (!inWindow && DepthAttached(*view)) {
        ClearAttachedDepthStencil(framebuffer_, depth, stencil, value, GLint(Stencil));
        return;
    }
    // When all entries are taken, the oldest runs now, at the price of a
    // framebuffer switch.
    WaitingClear& waiting = waitingClears_.Take(
        *view, [this](WaitingClear& oldest) { RunWaitingClearOnScratch(oldest); });
    if (depth) {
        waiting.depth = true;
        waiting.depthValue = value;
    }
    if (stencil) {
        waiting.stencil = true;
        waiting.stencilValue = GLint(Stencil);
    }
    // A clear of everything leaves nothing in the window worth keeping.
    if (inWindow && waiting.ReplacesAll(*view))
        windowDepth_ = nullptr;
}

void DeviceContext::Unbind() {
    bound_ = Bound{};
    dirty_ = GlState::kAllGroups;
}

void DeviceContext::ClearState() {
    PROBE_TRACE("ClearState", "%s", "");
    Unbind();
}

} // namespace gfx
