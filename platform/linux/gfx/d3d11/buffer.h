// ID3D11Buffer: a constant buffer in a GL buffer object. A dynamic buffer has a
// CPU shadow copy that Map hands out and Unmap uploads, so mapping allocates
// nothing and never waits for the GPU.
#pragma once

#include "platform/linux/gfx/d3d11/object.h"

#include <epoxy/gl.h>

namespace gfx {

class Buffer final : public Child<ID3D11Buffer> {
  public:
    // Validates as the platform does; S_OK or E_INVALIDARG.
    static HRESULT Validate(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial);
    // Needs a valid description and the device's context current.
    static Buffer* Create(Device* device, const D3D11_BUFFER_DESC& desc,
                          const D3D11_SUBRESOURCE_DATA* initial);

    const D3D11_BUFFER_DESC& desc() const { return desc_; }
    GLuint name() const { return name_; }

    // Map with WRITE_DISCARD and Unmap; the context validates the call.
    void* BeginWrite() {
        mapped_ = true;
        return shadow_;
    }
    bool mapped() const { return mapped_; }
    void EndWrite(bool upload);

  protected:
    bool Answers(REFIID riid) const override;

  private:
    Buffer(Device* device, const D3D11_BUFFER_DESC& desc);
    ~Buffer() override;

    D3D11_BUFFER_DESC desc_;
    GLuint name_ = 0;
    unsigned char* shadow_ = nullptr; // 16-byte aligned, as the platform's mapped pointers are
    bool mapped_ = false;
};

} // namespace gfx
