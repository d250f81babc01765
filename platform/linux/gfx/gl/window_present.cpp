#include "platform/linux/gfx/gl/window_present.h"

#include "platform/linux/gfx/gl/gl_state.h"

namespace gfx {

namespace {

// A fan of two triangles round the viewport's corners, which the driver
// takes for one axis-aligned rectangle. The device's upper-left clip origin
// puts clip y = -1 at the window framebuffer's top row, so the texture's top
// row (t = 0) lands there with no flip in the mapping.
const char* const kVertexSource = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec4 uv;
void main() {
    uv = vec4(float((gl_VertexID ^ (gl_VertexID >> 1)) & 1), float(gl_VertexID >> 1), 0.0, 1.0);
    gl_Position = vec4(uv.xy * 2.0 - 1.0, 0.5, 1.0);
}
)";

// NOTE: `uv` is a vec4 read as `uv.xy`: the driver runs a plain texture copy
// as a row copy only when the coordinate is built from an input's components.
const char* const kFragmentSource = R"(#version 450
layout(binding = 0) uniform sampler2D image;
layout(location = 0) in vec4 uv;
layout(location = 0) out vec4 color;
void main() {
    color = texture(image, uv.xy);
}
)";

} // namespace

void WindowPresenter::Create() {
    const GLuint vertex = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &kVertexSource);
    const GLuint fragment = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &kFragmentSource);
    glCreateProgramPipelines(1, &pipeline_);
    glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vertex);
    glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, fragment);
    // The pipeline keeps both programs alive.
    glDeleteProgram(vertex);
    glDeleteProgram(fragment);
    glCreateSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

WindowFormat ReadWindowFormat() {
    WindowFormat format;
    // A double-buffered window draws into its back buffer, a single-buffered
    // one (a pbuffer, say) into its front.
    GLint doubleBuffered = GL_FALSE;
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    const GLenum color = doubleBuffered ? GL_BACK_LEFT : GL_FRONT_LEFT;
    glGetNamedFramebufferAttachmentParameteriv(0, color, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                               &format.alphaBits);
    glGetNamedFramebufferAttachmentParameteriv(0, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                               &format.depthBits);
    glGetNamedFramebufferAttachmentParameteriv(
        0, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &format.stencilBits);
    return format;
}

unsigned WindowPresenter::Draw(GlState& gl, GLuint texture, GLint width, GLint height,
                               GLint windowWidth, GLint windowHeight,
                               bool windowHasDepthOrStencil) {
    if (pipeline_ == 0)
        Create();
    const unsigned changed = gl.PreparePresent(windowHasDepthOrStencil);
    gl.BindDrawFramebuffer(0);
    gl.BindPipeline(pipeline_);
    // Equal sizes sample each texel at its centre, which nearest filtering
    // copies exactly; other sizes are stretched smoothly.
    const GLint filter = width == windowWidth && height == windowHeight ? GL_NEAREST : GL_LINEAR;
    gl.BindPresentTexture(texture, sampler_, filter);
    glViewportIndexedf(0, 0.0f, 0.0f, GLfloat(windowWidth), GLfloat(windowHeight));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    return changed;
}

} // namespace gfx
