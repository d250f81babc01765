// ID3D11Texture2D: an immutable-storage GL texture. Depth buffers and render
// targets are made by the device; the swap chain's back buffer is one whose
// lifetime the swap chain owns.
#pragma once

#include "platform/linux/gfx/d3d11/object.h"
#include "platform/linux/win32/surface.h"

#include <epoxy/gl.h>

namespace gfx {

// The largest texture side at feature level 11_0, back buffers included.
constexpr UINT kMaxTextureSize = 16384;

struct FormatInfo {
    DXGI_FORMAT format;
    GLenum internalFormat;
    bool depth;
    bool stencil;
};

// The formats that textures and views can have here, or null.
const FormatInfo* FindFormat(int32_t format);
// The mip chain length of a full chain for this size.
UINT FullMipCount(UINT width, UINT height);

class Texture2D final : public Child<ID3D11Texture2D> {
  public:
    static HRESULT Validate(const D3D11_TEXTURE2D_DESC* desc,
                            const D3D11_SUBRESOURCE_DATA* initial);
    // Needs a valid description and the device's context current.
    static Texture2D* Create(Device* device, const D3D11_TEXTURE2D_DESC& desc,
                             const D3D11_SUBRESOURCE_DATA* initial);
    // A back buffer: no reference is handed out yet, and while anyone holds
    // one, the texture holds its owner, as a back buffer keeps its swap chain.
    // `window`, if given, may hold the buffer's picture instead of the
    // texture while their sizes agree: a buffer discarded at every present.
    static Texture2D* CreateBackBuffer(Device* device, com::RefCount* owner,
                                       const D3D11_TEXTURE2D_DESC& desc, win32::Surface* surface);
    // Gives a back buffer new storage of a new size or format (ResizeBuffers).
    void ReplaceStorage(const D3D11_TEXTURE2D_DESC& desc);
    // Deletes a back buffer that nothing references any more.
    void DestroyOwned() { delete this; }

    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override;

    const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
    const FormatInfo& format() const { return *format_; }
    GLuint name() const { return name_; }
    win32::Surface* surface() const { return surface_; }
    // Whether the texture's own storage may hold texels that matter: set
    // once anything was drawn into it or copied to it.
    bool written() const { return written_; }
    void MarkWritten() {
        MakeStorage();
        written_ = true;
    }
    // Gives the texture its texels, made on first use by a depth buffer or a
    // back buffer (which the window may stand in for all along); needs the
    // device's context current.
    void MakeStorage() const;

  protected:
    bool Answers(REFIID riid) const override;
    void Revived() override;
    void Unreferenced() override;

  private:
    Texture2D(Device* device, const D3D11_TEXTURE2D_DESC& desc, com::RefCount* owner, ULONG refs);
    ~Texture2D() override;
    void AllocateStorage();
    void AllocateBackBufferStorage() const;

    D3D11_TEXTURE2D_DESC desc_;
    const FormatInfo* format_;
    com::RefCount* const owner_;
    win32::Surface* surface_ = nullptr;
    GLuint name_ = 0;
    bool written_ = false;
    mutable bool storageMade_ = false; // made on first use, which callers do not see
};

} // namespace gfx
