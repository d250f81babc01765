#include "platform/linux/gfx/d3d11/buffer.h"

#include "platform/linux/gfx/d3d11/device.h"

#include <cstdlib>
#include <cstring>

namespace gfx {

namespace {
// The platform's limit for one constant buffer: 4096 constants of 16 bytes.
constexpr UINT kMaxConstantBufferBytes = 4096 * 16;
} // namespace

HRESULT Buffer::Validate(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial) {
    if (desc == nullptr || desc->ByteWidth == 0)
        return E_INVALIDARG;
    // Constant buffers only: the program binds nothing else, so nothing else is built.
    if (desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER)
        return E_INVALIDARG;
    if (desc->ByteWidth % 16 != 0 || desc->ByteWidth > kMaxConstantBufferBytes)
        return E_INVALIDARG;
    if (desc->MiscFlags != 0)
        return E_INVALIDARG;
    if ((desc->CPUAccessFlags & ~UINT(D3D11_CPU_ACCESS_WRITE | D3D11_CPU_ACCESS_READ)) != 0)
        return E_INVALIDARG;
    switch (StoredValue(desc->Usage)) {
    case D3D11_USAGE_DEFAULT:
        if (desc->CPUAccessFlags != 0)
            return E_INVALIDARG;
        break;
    case D3D11_USAGE_IMMUTABLE:
        if (desc->CPUAccessFlags != 0 || initial == nullptr)
            return E_INVALIDARG;
        break;
    case D3D11_USAGE_DYNAMIC:
        // The platform: a dynamic resource is CPU-writable and never CPU-readable.
        if (desc->CPUAccessFlags != D3D11_CPU_ACCESS_WRITE)
            return E_INVALIDARG;
        break;
    default: // staging buffers are not built: nothing could copy into or out of one
        return E_INVALIDARG;
    }
    if (initial != nullptr && initial->pSysMem == nullptr)
        return E_INVALIDARG;
    return S_OK;
}

Buffer::Buffer(Device* device, const D3D11_BUFFER_DESC& desc) : Child(device), desc_(desc) {}

Buffer* Buffer::Create(Device* device, const D3D11_BUFFER_DESC& desc,
                       const D3D11_SUBRESOURCE_DATA* initial) {
    Buffer* buffer = new Buffer(device, desc);
    const void* data = initial != nullptr ? initial->pSysMem : nullptr;
    glCreateBuffers(1, &buffer->name_);
    glNamedBufferStorage(buffer->name_, desc.ByteWidth, data,
                         desc.Usage == D3D11_USAGE_IMMUTABLE ? 0 : GL_DYNAMIC_STORAGE_BIT);
    if (desc.Usage == D3D11_USAGE_DYNAMIC) {
        buffer->shadow_ = static_cast<unsigned char*>(std::aligned_alloc(16, desc.ByteWidth));
        if (data != nullptr)
            std::memcpy(buffer->shadow_, data, desc.ByteWidth);
        else
            std::memset(buffer->shadow_, 0, desc.ByteWidth);
    }
    return buffer;
}

Buffer::~Buffer() {
    if (device_->MakeCurrentForTeardown())
        glDeleteBuffers(1, &name_);
    std::free(shadow_);
}

void Buffer::EndWrite(bool upload) {
    mapped_ = false;
    // WRITE_DISCARD gives the whole buffer to the CPU, so the whole buffer goes up.
    if (upload)
        glNamedBufferSubData(name_, 0, desc_.ByteWidth, shadow_);
}

bool Buffer::Answers(REFIID riid) const {
    return IsOneOf(riid,
                   {&IID_ID3D11Buffer, &IID_ID3D11Resource, &IID_ID3D11DeviceChild, &IID_IUnknown});
}

} // namespace gfx
