#include "platform/linux/gfx/d3d11/shaders.h"

#include "platform/linux/base/text.h"
#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/varyings.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/gfx/gl/gl_state.h"
#include "platform/linux/win32/surface.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

// The GLSL words whose values depend on which way window rows run.
bool ReadsWindowY(std::string_view source) {
    for (const char* word : {"gl_FragCoord", "dFdy", "interpolateAtOffset", "gl_SamplePosition"}) {
        if (source.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

// The rest of the compiler's line that starts with `tag` (blob_format.h),
// the last such line if `last`; false if the source has none.
bool CompilerLine(std::string_view source, const char* tag, bool last, std::string* rest) {
    const size_t at = last ? source.rfind(tag) : source.find(tag);
    if (at == std::string_view::npos)
        return false;
    const std::string_view after = source.substr(at + std::strlen(tag));
    *rest = std::string(after.substr(0, after.find('\n')));
    return true;
}

// The platform's debug layer says why it refused a shader on the debug
// channel, in its own form; the driver's first line of log is that reason.
void ReportRefusal(const char* method, const std::string& reason) {
    const size_t lineEnd = reason.find_first_of("\r\n");
    const std::string line = "D3D11 ERROR: ID3D11Device::" + std::string(method) + ": " +
                             reason.substr(0, lineEnd) + "\n";
    OutputDebugStringW(text::WideFromUtf8(line.c_str()).c_str());
}

std::string InfoLog(GLuint object, bool linked) {
    GLint length = 0;
    if (linked)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 1)), '\0');
    if (linked)
        glGetProgramInfoLog(object, GLsizei(log.size()), nullptr, &log[0]);
    else
        glGetShaderInfoLog(object, GLsizei(log.size()), nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    return log.empty() ? std::string("the driver refused the shader and gave no reason") : log;
}

// The draw buffers a linked fragment program writes, as the driver reports
// its outputs: GL leaves a buffer the program does not write undefined.
uint8_t WrittenTargets(GLuint program) {
    GLint outputs = 0;
    glGetProgramInterfaceiv(program, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &outputs);
    uint8_t written = 0;
    for (GLint output = 0; output < outputs; ++output) {
        const GLenum properties[2] = {GL_LOCATION, GL_ARRAY_SIZE};
        GLint values[2] = {-1, 0};
        glGetProgramResourceiv(program, GL_PROGRAM_OUTPUT, GLuint(output), 2, properties, 2,
                               nullptr, values);
        // Built-ins such as gl_FragDepth have no location.
        for (GLint i = 0;
             values[0] >= 0 && i < values[1] && values[0] + i < GLint(GlState::kMaxTargets); ++i)
            written |= uint8_t(1u << (values[0] + i));
    }
    return written;
}

// Mesa's GLSL compiler recurses once per level of an expression, and grafts
// a chain of single-use values into one (about 700 bytes of stack a level on
// llvmpipe). The shader compiler bounds those chains at 4096 levels, under
// 3 MiB; compiles and links run on a thread with this much stack, so that
// neither the process's stack limit (ulimit -s) nor the caller's depth
// decides whether the driver's compiler fits.
constexpr size_t kCompileStackBytes = size_t(16) << 20;

// A chain this long takes under 50 KiB of the caller's stack; handing the
// context to a thread and back costs about 2 ms the first time and 0.5 ms
// after, which a start-up of ordinary shaders need not pay.
constexpr unsigned long kChainOnCallersStack = 64;

// The compiler's longest chain (blob_format.h); GLSL without the line may be
// as deep as it is long.
bool IsDeep(std::string_view source) {
    std::string chain;
    return !CompilerLine(source, shaderblob::kLongestChainLine, true, &chain) ||
           std::strtoul(chain.c_str(), nullptr, 10) > kChainOnCallersStack;
}

// Runs `work` on this thread, or, for a deep shader, with the device's
// context current on a thread of its own with kCompileStackBytes of stack
// (here still, if no thread can be had).
template <class Work> void OnCompileStack(Device& device, bool deep, const Work& work) {
    auto run = [](void* data) { (*static_cast<const Work*>(data))(); };
    if (!deep || !win32::RunOnOwnStack(device.surface(), device.glContext(), kCompileStackBytes,
                                       run, const_cast<Work*>(&work)))
        work();
}

// A geometry shader's max_vertices, from the compiler's line (blob_format.h):
// the count that it wants, lowered to the driver's limits, but never below
// the count that the source declares, which the driver must take as it is.
// GLSL without the line declares its own count.
bool DefineMaxVertices(std::string_view source, const VaryingRegisters& room, std::string* defines,
                       std::string* why) {
    std::string counts;
    if (!CompilerLine(source, shaderblob::kGeometryOutputLine, false, &counts))
        return true;
    unsigned long declared = 0, wanted = 0, components = 0;
    if (std::sscanf(counts.c_str(), " %lu %lu %lu", &declared, &wanted, &components) != 3 ||
        declared == 0 || components == 0) {
        *why = "the geometry shader's output line is damaged";
        return false;
    }
    const unsigned long fits = std::min<unsigned long>(
        room.GeometryOutputVertices(), room.GeometryOutputComponents() / components);
    const unsigned long count = std::max(declared, std::min(wanted, fits));
    *defines += "#define " + std::string(shaderblob::kGeometryOutputDefine) + " " +
                std::to_string(count) + "\n";
    return true;
}

} // namespace

void GiveNewThreadsCompileStack() {
    constexpr size_t kThreadStackBytes = size_t(8) << 20;
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && size < kThreadStackBytes &&
        pthread_attr_setstacksize(&attributes, kThreadStackBytes) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

HRESULT BuildProgram(const void* bytecode, SIZE_T length, shaderblob::Stage stage,
                     const char* method, Device* device, GLuint* program, ShaderFacts* facts) {
    size_t size = 0;
    const char* source = shaderblob::Payload(bytecode, length, stage, &size);
    if (source == nullptr)
        return E_INVALIDARG;
    const std::string_view text(source, size);
    facts->windowY = ReadsWindowY(text);
    if (device == nullptr)
        return S_FALSE;
    VaryingRegisters* varyings = &device->varyings();
    std::string defines, why;
    if (!varyings->Place(source, size, IndexOf(stage), &defines, &why) ||
        (stage == shaderblob::kGeometry && !DefineMaxVertices(text, *varyings, &defines, &why))) {
        ReportRefusal(method, why);
        probe::hooks::ShaderRefused(0, false, why.c_str());
        return E_INVALIDARG;
    }

    // What glCreateShaderProgramv does, but with a length (the payload is not
    // NUL-terminated) and the varyings' locations defined after #version.
    const char* versionEnd = static_cast<const char*>(std::memchr(source, '\n', size));
    const size_t head = versionEnd ? size_t(versionEnd + 1 - source) : size;
    const char* strings[3] = {source, defines.c_str(), source + head};
    const GLint lengths[3] = {GLint(head), GLint(defines.size()), GLint(size - head)};
    const GLuint shader = glCreateShader(GlStage(stage));
    glShaderSource(shader, 3, strings, lengths);
    const bool deep = IsDeep(text);
    OnCompileStack(*device, deep, [shader] { glCompileShader(shader); });
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        ReportRefusal(method, InfoLog(shader, false));
        probe::hooks::ShaderRefused(shader, false, nullptr);
        glDeleteShader(shader);
        return E_INVALIDARG;
    }
    const GLuint linked = glCreateProgram();
    glProgramParameteri(linked, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glAttachShader(linked, shader);
    OnCompileStack(*device, deep, [linked] { glLinkProgram(linked); });
    glDetachShader(linked, shader);
    glDeleteShader(shader);
    GLint status = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        ReportRefusal(method, InfoLog(linked, true));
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
            ReportRefusal(method, "constant buffer register out of range");
            probe::hooks::ShaderRefused(0, false, "constant buffer register out of range");
            glDeleteProgram(linked);
            return E_INVALIDARG;
        }
        glUniformBlockBinding(linked, GLuint(block), UniformBinding(IndexOf(stage), UINT(binding)));
    }
    if (stage == shaderblob::kPixel)
        facts->writtenTargets = WrittenTargets(linked);
    varyings->Keep();
    *program = linked;
    return S_OK;
}

template <class Interface, StageIndex kStage> Shader<Interface, kStage>::~Shader() {
    if (this->device_->MakeCurrentForTeardown())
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
