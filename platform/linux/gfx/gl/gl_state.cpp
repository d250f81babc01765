/*
 * Keeps a copy of the GL context's state in member fields and calls GL only where a requested
 * value differs from that copy. Reset must run first, with the context current, because the
 * setters trust the copy to match GL. The Prepare methods go through the same setters to clear the
 * way for a clear, a blit or the present, and return DirtyGroup bits for what they disturbed. The
 * caller must pass those bits on to its next draw, or that draw runs with the leftover state.
 */
#include "platform/linux/gfx/gl/gl_state.h"

namespace gfx {

namespace {

// Takes `value` into `held`; true when that changed it, and GL must hear.
template <class T> bool Replace(T& held, T value) {
    if (held == value)
        return false;
    held = value;
    return true;
}

// Writes to GL without consulting the record, so a caller keeps the two in step. Reset needs that,
// and so does polygon offset, where one flag stands for two capabilities.
void WriteCapability(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

bool operator!=(const GlStencilFace& a, const GlStencilFace& b) {
    return a.func != b.func || a.fail != b.fail || a.depthFail != b.depthFail || a.pass != b.pass;
}

void SetCapability(bool& cached, GLenum capability, bool on) {
    if (Replace(cached, on))
        WriteCapability(capability, on);
}

} // namespace

// The values go out through direct GL calls, not the setters: the record has just been
// overwritten, so a setter would find its value already held and skip the call, whatever GL really
// has. The assignment also resets `applied`, so the serial numbers of earlier objects are
// forgotten.
void GlState::Reset() {
    *this = GlState();
    // D3D's clip space: the origin at the top left, depth 0 to 1.
    clipOrigin_ = GL_UPPER_LEFT;
    glClipControl(clipOrigin_, GL_ZERO_TO_ONE);
    // D3D's clockwise front faces, seen through that origin.
    frontFace_ = GL_CW;
    glFrontFace(frontFace_);
    glBindProgramPipeline(pipeline_);
    // A program made current with glUseProgram takes precedence over the bound pipeline, so there
    // must be none.
    glUseProgram(0);
    WriteCapability(GL_SCISSOR_TEST, scissor_);
    WriteCapability(GL_CULL_FACE, cull_);
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode_);
    WriteCapability(GL_POLYGON_OFFSET_FILL, polygonOffset_);
    WriteCapability(GL_POLYGON_OFFSET_LINE, polygonOffset_);
    WriteCapability(GL_DEPTH_CLAMP, depthClamp_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    for (GLuint i = 0; i < kMaxTargets; ++i) {
        glDisablei(GL_BLEND, i);
        glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    WriteCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverage_);
    WriteCapability(GL_DEPTH_TEST, depthTest_);
    glDepthMask(GL_TRUE);
    glDepthFunc(depthFunc_);
    WriteCapability(GL_STENCIL_TEST, stencilTest_);
    // Sets both faces at once; the front and back records start equal, so one value serves.
    glStencilMask(stencilWriteFront_);
    glStencilOpSeparate(GL_FRONT, stencilFront_.fail, stencilFront_.depthFail, stencilFront_.pass);
    glStencilOpSeparate(GL_BACK, stencilBack_.fail, stencilBack_.depthFail, stencilBack_.pass);
    glStencilFuncSeparate(GL_FRONT, stencilFront_.func, stencilRef_, stencilReadMask_);
    glStencilFuncSeparate(GL_BACK, stencilBack_.func, stencilRef_, stencilReadMask_);
    glBindTextureUnit(0, presentTexture_);
    glBindSampler(0, presentSampler_);
    // NOTE: the active unit stays the scratch unit for good; every other
    // binding names its unit.
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    // Must follow glActiveTexture, since this call binds on whichever unit is active.
    glBindTexture(GL_TEXTURE_2D, scratchTexture_);
    // D3D's scissor rectangles are empty until set; with the scissor test on,
    // nothing is drawn. Nothing here sets them.
    glScissor(0, 0, 0, 0);
}

void GlState::BindPipeline(GLuint pipeline) {
    if (Replace(pipeline_, pipeline))
        glBindProgramPipeline(pipeline);
}

// glClipControl sets origin and depth range together, so the zero-to-one range is repeated to keep
// it from changing.
void GlState::SetClipOrigin(GLenum origin) {
    if (Replace(clipOrigin_, origin))
        glClipControl(origin, GL_ZERO_TO_ONE);
}

void GlState::SetFrontFace(GLenum face) {
    if (Replace(frontFace_, face))
        glFrontFace(face);
}

void GlState::SetScissor(bool on) {
    SetCapability(scissor_, GL_SCISSOR_TEST, on);
}

void GlState::SetCull(bool on) {
    SetCapability(cull_, GL_CULL_FACE, on);
}

void GlState::SetPolygonMode(GLenum mode) {
    if (Replace(polygonMode_, mode))
        glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void GlState::SetPolygonOffset(bool on) {
    if (!Replace(polygonOffset_, on))
        return;
    WriteCapability(GL_POLYGON_OFFSET_FILL, on);
    WriteCapability(GL_POLYGON_OFFSET_LINE, on);
}

void GlState::SetDepthClamp(bool on) {
    SetCapability(depthClamp_, GL_DEPTH_CLAMP, on);
}

void GlState::BindDrawFramebuffer(GLuint framebuffer) {
    if (Replace(drawFramebuffer_, framebuffer))
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
}

// `index` must be below kMaxTargets, as the record has eight bits. Past the early return the bit
// is known to differ, so flipping it stores `on`: with targets 0 and 2 blending (0b101), enabling
// target 1 gives 0b111.
void GlState::SetBlendEnabled(unsigned index, bool on) {
    const uint8_t bit = uint8_t(1u << index);
    if (((blendEnabled_ & bit) != 0) == on)
        return;
    blendEnabled_ ^= bit;
    if (on)
        glEnablei(GL_BLEND, index);
    else
        glDisablei(GL_BLEND, index);
}

void GlState::SetAlphaToCoverage(bool on) {
    SetCapability(alphaToCoverage_, GL_SAMPLE_ALPHA_TO_COVERAGE, on);
}

// Bits 0 to 3 are red, green, blue and alpha: 0x7 writes colour and leaves alpha alone. `index`
// must be below kMaxTargets.
void GlState::SetColorMask(unsigned index, uint8_t mask) {
    if (Replace(colorMask_[index], mask))
        glColorMaski(index, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

void GlState::SetDepthTest(bool on) {
    SetCapability(depthTest_, GL_DEPTH_TEST, on);
}

void GlState::SetDepthMask(bool on) {
    if (Replace(depthMask_, on))
        glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GlState::SetDepthFunc(GLenum func) {
    if (Replace(depthFunc_, func))
        glDepthFunc(func);
}

void GlState::SetStencilTest(bool on) {
    SetCapability(stencilTest_, GL_STENCIL_TEST, on);
}

void GlState::SetStencilWriteMasks(GLuint front, GLuint back) {
    if (Replace(stencilWriteFront_, front))
        glStencilMaskSeparate(GL_FRONT, front);
    if (Replace(stencilWriteBack_, back))
        glStencilMaskSeparate(GL_BACK, back);
}

void GlState::SetStencilFaces(const GlStencilFace& front, const GlStencilFace& back, GLint ref,
                              GLuint readMask) {
    // Worked out before the record is overwritten below. GL takes function, reference and read
    // mask in one call per face, so a change to any of them resends both faces; a reference going
    // from 1 to 2 costs two function calls and no operation calls.
    const bool functions = front.func != stencilFront_.func || back.func != stencilBack_.func ||
                           ref != stencilRef_ || readMask != stencilReadMask_;
    if (front != stencilFront_)
        glStencilOpSeparate(GL_FRONT, front.fail, front.depthFail, front.pass);
    if (back != stencilBack_)
        glStencilOpSeparate(GL_BACK, back.fail, back.depthFail, back.pass);
    if (functions) {
        glStencilFuncSeparate(GL_FRONT, front.func, ref, readMask);
        glStencilFuncSeparate(GL_BACK, back.func, ref, readMask);
    }
    stencilFront_ = front;
    stencilBack_ = back;
    stencilRef_ = ref;
    stencilReadMask_ = readMask;
}

void GlState::BindPresentTexture(GLuint texture, GLuint sampler, GLint filter) {
    if (Replace(presentTexture_, texture))
        glBindTextureUnit(0, texture);
    if (Replace(presentSampler_, sampler))
        glBindSampler(0, sampler);
    // The filter belongs to the sampler object, not to the unit, and the record holds a single
    // value. Callers must therefore keep passing the same sampler, as another one would not
    // receive a filter that is already recorded.
    if (Replace(presentFilter_, filter)) {
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    }
}

void GlState::BindScratchTexture(GLuint texture) {
    if (Replace(scratchTexture_, texture))
        glBindTexture(GL_TEXTURE_2D, texture);
}

// Only the record changes here. If texture 5 were deleted and a new texture got the name 5, a
// stale record would make the next bind of 5 look redundant and leave the unit empty.
void GlState::ForgetTexture(GLuint texture) {
    if (presentTexture_ == texture)
        presentTexture_ = 0;
    if (scratchTexture_ == texture)
        scratchTexture_ = 0;
}

// With the scissor test on and a colour mask of 0x7, both are opened up and the answer is
// kRasterizer | kBlend; with neither in the way it is 0 and GL is not called.
unsigned GlState::PrepareColorClear(unsigned drawBuffer) {
    unsigned changed = 0;
    if (scissor_) {
        SetScissor(false);
        changed |= kRasterizer;
    }
    if (colorMask_[drawBuffer] != 0xF) {
        SetColorMask(drawBuffer, 0xF);
        changed |= kBlend;
    }
    return changed;
}

unsigned GlState::PrepareDepthStencilClear(bool depth, bool stencil) {
    unsigned changed = 0;
    if (scissor_) {
        SetScissor(false);
        changed |= kRasterizer;
    }
    // Only the masks of what is cleared: a depth clear leaves the stencil
    // write mask of the bound state alone, so the next draw need not restore it.
    if ((depth && !depthMask_) || (stencil && stencilWriteFront_ != 0xFFu)) {
        if (depth)
            SetDepthMask(true);
        // GL masks a stencil clear with the front face's write mask, so the back one is passed
        // through unchanged. The record starts with all 32 bits set, so the first stencil clear
        // after Reset counts as a change too.
        if (stencil)
            SetStencilWriteMasks(0xFFu, stencilWriteBack_);
        changed |= kDepthStencil;
    }
    return changed;
}

unsigned GlState::PrepareBlit() {
    if (!scissor_)
        return 0;
    SetScissor(false);
    return kRasterizer;
}

unsigned GlState::PreparePresent(bool windowHasDepthOrStencil) {
    // The viewport group is always reported because this record holds no viewport to compare with.
    unsigned changed = PrepareColorClear(0) | kViewports;
    // The present's rectangle is placed for D3D's origin.
    if (clipOrigin_ != GL_UPPER_LEFT) {
        SetClipOrigin(GL_UPPER_LEFT);
        changed |= kRasterizer;
    }
    // Either one being wrong enters the block; the setter whose value is already right does
    // nothing.
    if (cull_ || polygonMode_ != GL_FILL) {
        SetCull(false);
        SetPolygonMode(GL_FILL);
        changed |= kRasterizer;
    }
    // Only target 0 matters, since the present writes a single colour output; the other targets
    // keep their blend bits.
    if ((blendEnabled_ & 1) != 0 || alphaToCoverage_) {
        SetBlendEnabled(0, false);
        SetAlphaToCoverage(false);
        changed |= kBlend;
    }
    // With both tests off, GL writes neither depth nor stencil, whatever
    // the masks say.
    if (windowHasDepthOrStencil && (depthTest_ || stencilTest_)) {
        SetDepthTest(false);
        SetStencilTest(false);
        changed |= kDepthStencil;
    }
    return changed;
}

} // namespace gfx
