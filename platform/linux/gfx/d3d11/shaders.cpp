#include "platform/linux/gfx/d3d11/shaders.h"

#include "platform/linux/gfx/d3d11/device.h"

#include <cstring>

namespace gfx {

namespace {

GLenum GlStage(shaderblob::Stage stage) {
    switch (stage) {
    case shaderblob::kVertex:
        return GL_VERTEX_SHADER;
    case shaderblob::kGeometry:
        return GL_GEOMETRY_SHADER;
    case shaderblob::kPixel:
        break;
    }
    return GL_FRAGMENT_SHADER;
}

StageIndex IndexOf(shaderblob::Stage stage) {
    return stage == shaderblob::kVertex     ? kVertexStage
           : stage == shaderblob::kGeometry ? kGeometryStage
                                            : kPixelStage;
}

bool Mentions(const char* source, size_t size, const char* word) {
    const size_t length = std::strlen(word);
    for (size_t i = 0; i + length <= size; ++i) {
        if (std::memcmp(source + i, word, length) == 0)
            return true;
    }
    return false;
}

// The GLSL words whose values depend on which way window rows run.
bool ReadsWindowY(const char* source, size_t size) {
    for (const char* word : {"gl_FragCoord", "dFdy", "interpolateAtOffset", "gl_SamplePosition"}) {
        if (Mentions(source, size, word))
            return true;
    }
    return false;
}

} // namespace

HRESULT BuildProgram(const void* bytecode, SIZE_T length, shaderblob::Stage stage, bool build,
                     GLuint* program, bool* windowY) {
    size_t size = 0;
    const char* source = shaderblob::Payload(bytecode, length, stage, &size);
    if (source == nullptr)
        return E_INVALIDARG;
    *windowY = ReadsWindowY(source, size);
    if (!build)
        return S_FALSE;

    // What glCreateShaderProgramv does, but with a length: the payload is not
    // NUL-terminated.
    const GLuint shader = glCreateShader(GlStage(stage));
    const GLint sourceLength = GLint(size);
    glShaderSource(shader, 1, &source, &sourceLength);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        probe::hooks::ShaderRefused(shader, false, nullptr);
        glDeleteShader(shader);
        return E_INVALIDARG;
    }
    const GLuint linked = glCreateProgram();
    glProgramParameteri(linked, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glAttachShader(linked, shader);
    glLinkProgram(linked);
    glDetachShader(linked, shader);
    glDeleteShader(shader);
    GLint status = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        probe::hooks::ShaderRefused(linked, true, nullptr);
        glDeleteProgram(linked);
        return E_INVALIDARG;
    }

    // The compiler keeps each cbuffer's register as its GLSL binding; move it
    // to this stage's range of binding points.
    GLint blocks = 0;
    glGetProgramInterfaceiv(linked, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    for (GLint block = 0; block < blocks; ++block) {
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        glGetProgramResourceiv(linked, GL_UNIFORM_BLOCK, GLuint(block), 1, &property, 1, nullptr,
                               &binding);
        if (binding < 0 || GLuint(binding) >= kConstantBufferSlots) {
            probe::hooks::ShaderRefused(0, false, "constant buffer register out of range");
            glDeleteProgram(linked);
            return E_INVALIDARG;
        }
        glUniformBlockBinding(linked, GLuint(block), UniformBinding(IndexOf(stage), UINT(binding)));
    }
    *program = linked;
    return S_OK;
}

template <class Interface, StageIndex kStage> Shader<Interface, kStage>::~Shader() {
    this->device_->MakeCurrent();
    glDeleteProgram(program_);
}

template <> bool VertexShader::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11VertexShader, &IID_ID3D11DeviceChild, &IID_IUnknown});
}
template <> bool GeometryShader::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11GeometryShader, &IID_ID3D11DeviceChild, &IID_IUnknown});
}
template <> bool PixelShader::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11PixelShader, &IID_ID3D11DeviceChild, &IID_IUnknown});
}

// Only the members defined here: the inline ones are made where they are
// used (the window's row order matters to pixel shaders alone).
template VertexShader::~Shader();
template GeometryShader::~Shader();
template PixelShader::~Shader();

} // namespace gfx
