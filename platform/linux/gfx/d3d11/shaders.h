// ID3D11VertexShader, ID3D11GeometryShader and ID3D11PixelShader: one
// separable GL program each, linked from the GLSL inside our shader blobs, so
// that a program pipeline combines them as D3D combines its stage objects.
#pragma once

#include "platform/linux/gfx/d3d11/object.h"
#include "platform/linux/base/blob_format.h"

#include <epoxy/gl.h>

namespace gfx {

// Constant-buffer slots per stage, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT.
constexpr UINT kConstantBufferSlots = 14;

enum StageIndex : unsigned { kVertexStage = 0, kGeometryStage = 1, kPixelStage = 2, kStageCount };

// GL has one set of uniform-buffer binding points for all stages, D3D one set
// of slots per stage: stage s, slot b uses binding point s * 14 + b.
inline GLuint UniformBinding(StageIndex stage, UINT slot) {
    return GLuint(stage) * kConstantBufferSlots + slot;
}

class Device;

// What a built stage tells the context about itself.
struct ShaderFacts {
    // Whether the stage reads the window position or a vertical derivative,
    // which come out mirrored when drawing straight into the window, whose
    // rows run the other way from the back buffer's.
    bool windowY = false;
    // The render targets a pixel shader writes, bit i for target i.
    uint8_t writtenTargets = 0;
};

// Checks the blob, then places its varyings among the device's and compiles
// and links it as a separable program of the stage with its uniform blocks
// moved to the stage's binding points. S_OK with the program and its facts,
// S_FALSE after validation alone (no `device`: no program wanted), or
// E_INVALIDARG, with the reason on the debug channel as the call `method` of
// ID3D11Device.
HRESULT BuildProgram(const void* bytecode, SIZE_T length, shaderblob::Stage stage,
                     const char* method, Device* device, GLuint* program, ShaderFacts* facts);

// Gives the threads that start from now on, the driver's compile threads
// among them (zink compiles on its own), at least the stack that a thread
// gets under the usual 8 MiB stack limit, whatever `ulimit -s` says: the
// shader compiler's bound on expression depth is measured against that.
void GiveNewThreadsCompileStack();

template <class Interface, StageIndex kStage> class Shader final : public Child<Interface> {
  public:
    Shader(Device* device, GLuint program, const ShaderFacts& facts)
        : Child<Interface>(device), program_(program), facts_(facts) {}
    GLuint program() const { return program_; }
    bool readsWindowY() const { return facts_.windowY; }
    uint8_t writtenTargets() const { return facts_.writtenTargets; }

  protected:
    bool Answers(REFIID riid) const override;

  private:
    ~Shader() override;
    const GLuint program_;
    const ShaderFacts facts_;
};

using VertexShader = Shader<ID3D11VertexShader, kVertexStage>;
using GeometryShader = Shader<ID3D11GeometryShader, kGeometryStage>;
using PixelShader = Shader<ID3D11PixelShader, kPixelStage>;

} // namespace gfx
