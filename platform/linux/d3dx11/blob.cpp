/*
 * Copies bytes into a heap array and hands them out behind a reference-counted COM object that
 * frees the array when it is destroyed.
 */
#include "platform/linux/d3dx11/blob.h"

#include "platform/linux/base/counted.h"
#include "platform/linux/base/hooks.h"

#include <cstring>
#include <new>

namespace d3dx11 {
namespace {

class Blob final : public com::Counted<ID3D10Blob> {
  public:
    // Takes ownership of `bytes`, which must come from new[] to match the delete[] in the
    // destructor.
    Blob(unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {
        probe::hooks::ObjectCreated();
    }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3D10Blob) {
            AddRef();
            *ppvObject = static_cast<ID3D10Blob*>(this);
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes_; }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return size_; }

  private:
    ~Blob() override {
        delete[] bytes_;
        probe::hooks::ObjectDestroyed();
    }

    unsigned char* bytes_;
    // The size asked for, not the size allocated: an empty blob reports 0 though its array holds
    // one byte.
    size_t size_;
};

} // namespace

ID3D10Blob* CreateBlob(const void* data, size_t size) {
    // Never a null buffer pointer, even for an empty blob.
    auto* bytes = new (std::nothrow) unsigned char[size > 0 ? size : 1];
    if (bytes == nullptr)
        return nullptr;
    // With null the caller fills the zeroed bytes later through GetBufferPointer, as ShaderBlob
    // does.
    if (data != nullptr)
        std::memcpy(bytes, data, size);
    else
        std::memset(bytes, 0, size);
    Blob* blob = new (std::nothrow) Blob(bytes, size);
    // If the object's allocation fails, its constructor never runs and nothing owns the array, so
    // it is freed here.
    if (blob == nullptr)
        delete[] bytes;
    return blob;
}

} // namespace d3dx11
