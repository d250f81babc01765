// What the device's GL context has now: the one record of every piece of GL
// state that the layer changes, for the context's draws, its clears, the
// present and the textures' own storage. The device owns it; every change
// goes through it, so that each setter calls GL only on a change and nothing
// else needs to know what another kind of work left behind. The state that
// the context's objects give (programs, buffers, state objects, views) is
// kept by those objects' serial numbers (`applied`).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

namespace gfx {

// One face's stencil test, as GL takes it.
struct GlStencilFace {
    GLenum func, fail, depthFail, pass;
};

class GlState {
  public:
    // The groups of the context's pipeline that its next draw must apply
    // again: the bits of its dirty list. A clear or the present answers which
    // of them it changed; the context's next draw sets those back.
    enum DirtyGroup : unsigned {
        kShaders = 1u << 0,
        kConstantBuffers = 1u << 1,
        kViewports = 1u << 2,
        kRasterizer = 1u << 3,
        kBlend = 1u << 4,
        kBlendFactor = 1u << 5,
        kDepthStencil = 1u << 6,
        kTargets = 1u << 7,
        kAllGroups = (1u << 8) - 1,
    };
    static constexpr unsigned kMaxTargets = 8;
    static constexpr unsigned kStages = 3;              // vertex, geometry, pixel
    static constexpr unsigned kUniformBufferSlots = 14; // a stage's
    // A unit that nothing draws with, for binding a texture to give it storage.
    static constexpr GLuint kScratchTextureUnit = 7;

    // What GL has of the context's objects, by serial number (0 = nothing or
    // the default state), so that binding the same object again changes
    // nothing. Only the context's flush reads and writes it.
    struct Applied {
        uint64_t programs[kStages] = {};
        uint64_t uniformBuffers[kStages][kUniformBufferSlots] = {};
        uint64_t rasterizer = ~0ull; // nothing applied yet, not even the default
        uint64_t blend = ~0ull;
        uint64_t depthStencil = ~0ull;
        unsigned stencilRef = 0;
        uint64_t targets[kMaxTargets] = {};
        uint64_t depth = 0;
        uint64_t depthTexture = 0; // the serial of the attached view's texture, and its level
        GLint depthLevel = 0;
        GLenum depthAttachment = GL_NONE;
        unsigned drawBufferCount = 0;
    } applied;

    // Sets GL to the record's starting values (D3D's clip space, GL's
    // defaults for the rest) and the record with it. Needs the context current.
    void Reset();

    // Input assembly and the shader stages.
    void BindPipeline(GLuint pipeline);

    // The rasterizer.
    void SetClipOrigin(GLenum origin);
    void SetFrontFace(GLenum face);
    void SetScissor(bool on);
    void SetCull(bool on);
    void SetPolygonMode(GLenum mode);
    void SetPolygonOffset(bool on); // for filled and line polygons alike
    void SetDepthClamp(bool on);

    // The output merger.
    void BindDrawFramebuffer(GLuint framebuffer);
    void SetBlendEnabled(unsigned index, bool on);
    void SetAlphaToCoverage(bool on);
    void SetColorMask(unsigned index, uint8_t mask);
    void SetDepthTest(bool on);
    void SetDepthMask(bool on);
    void SetDepthFunc(GLenum func);
    void SetStencilTest(bool on);
    void SetStencilWriteMasks(GLuint front, GLuint back);
    void SetStencilFaces(const GlStencilFace& front, const GlStencilFace& back, GLint ref,
                         GLuint readMask);

    // The present's texture: unit 0, with its sampler and that sampler's filter.
    void BindPresentTexture(GLuint texture, GLuint sampler, GLint filter);
    // Binds a texture on the scratch unit, which is the active unit, for the
    // calls that take a texture only through its binding (glTexImage2D).
    void BindScratchTexture(GLuint texture);
    // A texture about to be deleted, which GL unbinds; its name may come back.
    void ForgetTexture(GLuint texture);

    // D3D's clears ignore the scissor rectangles and the write masks. These
    // switch off what would stop a clear of `drawBuffer` (or of depth and
    // stencil) and answer the groups they changed.
    unsigned PrepareColorClear(unsigned drawBuffer);
    unsigned PrepareDepthStencilClear(bool depth, bool stencil);
    // What the present's draw needs besides a colour clear's: filled
    // triangles, both faces, no blending, no depth or stencil test where the
    // window has those buffers. Its viewport is its own, so the answer
    // includes the viewports.
    unsigned PreparePresent(bool windowHasDepthOrStencil);
    // A blit obeys the scissor test alone of all these.
    unsigned PrepareBlit();

  private:
    GLuint pipeline_ = 0;

    GLenum clipOrigin_ = GL_LOWER_LEFT;
    GLenum frontFace_ = GL_CCW;
    bool scissor_ = false;
    bool cull_ = false;
    GLenum polygonMode_ = GL_FILL;
    bool polygonOffset_ = false;
    bool depthClamp_ = false;

    GLuint drawFramebuffer_ = 0;
    uint8_t blendEnabled_ = 0; // a bit for each render target
    bool alphaToCoverage_ = false;
    uint8_t colorMask_[kMaxTargets] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
    bool depthTest_ = false;
    bool depthMask_ = true;
    GLenum depthFunc_ = GL_LESS;
    bool stencilTest_ = false;
    GLuint stencilWriteFront_ = 0xFFFFFFFFu;
    GLuint stencilWriteBack_ = 0xFFFFFFFFu;
    GlStencilFace stencilFront_ = {GL_ALWAYS, GL_KEEP, GL_KEEP, GL_KEEP};
    GlStencilFace stencilBack_ = {GL_ALWAYS, GL_KEEP, GL_KEEP, GL_KEEP};
    GLint stencilRef_ = 0;
    GLuint stencilReadMask_ = 0xFFFFFFFFu;

    GLuint presentTexture_ = 0;
    GLuint presentSampler_ = 0;
    GLint presentFilter_ = 0; // 0 until the first present sets it
    GLuint scratchTexture_ = 0;
};

} // namespace gfx
