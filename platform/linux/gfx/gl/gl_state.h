// What the device's GL context has now, for every piece of GL state that more
// than one kind of work sets: the context's draws, its clears and the present.
// The immediate context owns the one record; every such change goes through
// it, so that each setter calls GL only on a change and nothing else needs to
// know what another kind of work left behind.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

namespace gfx {

class GlState {
  public:
    // The groups of the context's pipeline, as the context tracks what it
    // must apply before a draw. A clear or the present answers which of them
    // it changed; the context's next draw sets those back.
    enum Group : unsigned {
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

    // The output merger.
    void BindDrawFramebuffer(GLuint framebuffer);
    void SetBlendEnabled(unsigned index, bool on);
    void SetAlphaToCoverage(bool on);
    void SetColorMask(unsigned index, uint8_t mask);
    void SetDepthTest(bool on);
    void SetDepthMask(bool on);
    void SetStencilTest(bool on);
    void SetStencilWriteMasks(GLuint front, GLuint back);

    // The present's texture: unit 0, with its sampler.
    void BindPresentTexture(GLuint texture, GLuint sampler);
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

    GLuint drawFramebuffer_ = 0;
    uint8_t blendEnabled_ = 0; // a bit for each render target
    bool alphaToCoverage_ = false;
    uint8_t colorMask_[kMaxTargets] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
    bool depthTest_ = false;
    bool depthMask_ = true;
    bool stencilTest_ = false;
    GLuint stencilWriteFront_ = 0xFFFFFFFFu;
    GLuint stencilWriteBack_ = 0xFFFFFFFFu;

    GLuint presentTexture_ = 0;
    GLuint presentSampler_ = 0;
};

} // namespace gfx
