#include "platform/linux/gfx/d3d11/texture2d.h"

#include "platform/linux/gfx/d3d11/device.h"

namespace gfx {

namespace {

// The texture unit for making a back buffer's storage; nothing samples it.

// D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION at feature level 11_0.

const FormatInfo kFormats[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, GL_RGBA8, false, false},
    // BGRA differs only in the CPU byte order, which nothing here exposes.
    {DXGI_FORMAT_B8G8R8A8_UNORM, GL_RGBA8, false, false},
    {DXGI_FORMAT_D32_FLOAT, GL_DEPTH_COMPONENT32F, true, false},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, GL_DEPTH24_STENCIL8, true, true},
    {DXGI_FORMAT_D16_UNORM, GL_DEPTH_COMPONENT16, true, false},
};

} // namespace

const FormatInfo* FindFormat(int32_t format) {
    for (const FormatInfo& info : kFormats) {
        if (int32_t(info.format) == format)
            return &info;
    }
    return nullptr;
}

UINT FullMipCount(UINT width, UINT height) {
    UINT size = width > height ? width : height;
    UINT levels = 1;
    while (size > 1) {
        size /= 2;
        ++levels;
    }
    return levels;
}

HRESULT Texture2D::Validate(const D3D11_TEXTURE2D_DESC* desc,
                            const D3D11_SUBRESOURCE_DATA* initial) {
    if (desc == nullptr)
        return E_INVALIDARG;
    if (desc->Width == 0 || desc->Height == 0 || desc->Width > kMaxTextureSize ||
        desc->Height > kMaxTextureSize)
        return E_INVALIDARG;
    if (desc->MipLevels > FullMipCount(desc->Width, desc->Height))
        return E_INVALIDARG;
    // Texture arrays and multisampling are not built: the program uses neither.
    if (desc->ArraySize != 1 || desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0)
        return E_INVALIDARG;
    const FormatInfo* format = FindFormat(StoredValue(desc->Format));
    if (format == nullptr)
        return E_INVALIDARG;
    const UINT bind =
        format->depth ? UINT(D3D11_BIND_DEPTH_STENCIL) : UINT(D3D11_BIND_RENDER_TARGET);
    if (desc->BindFlags != bind)
        return E_INVALIDARG;
    // The platform: depth-stencil and render-target resources are GPU-only.
    if (StoredValue(desc->Usage) != D3D11_USAGE_DEFAULT || desc->CPUAccessFlags != 0 ||
        desc->MiscFlags != 0)
        return E_INVALIDARG;
    if (initial != nullptr) {
        // Depth textures start from a clear, never from data; the platform takes it.
        if (format->depth)
            return E_INVALIDARG;
        const UINT levels =
            desc->MipLevels == 0 ? FullMipCount(desc->Width, desc->Height) : desc->MipLevels;
        for (UINT level = 0; level < levels; ++level) {
            if (initial[level].pSysMem == nullptr)
                return E_INVALIDARG;
        }
    }
    return S_OK;
}

Texture2D::Texture2D(Device* device, const D3D11_TEXTURE2D_DESC& desc, com::RefCount* owner,
                     ULONG refs)
    : Child(device, refs, owner != nullptr ? DeviceHold::kInternal : DeviceHold::kReported),
      desc_(desc), format_(FindFormat(desc.Format)), owner_(owner) {
    if (desc_.MipLevels == 0)
        desc_.MipLevels = FullMipCount(desc_.Width, desc_.Height);
    AllocateStorage();
}

Texture2D* Texture2D::Create(Device* device, const D3D11_TEXTURE2D_DESC& desc,
                             const D3D11_SUBRESOURCE_DATA* initial) {
    Texture2D* texture = new Texture2D(device, desc, nullptr, 1);
    if (initial != nullptr) {
        texture->written_ = true;
        for (UINT level = 0; level < texture->desc_.MipLevels; ++level) {
            const GLsizei width =
                GLsizei(desc.Width >> level) > 0 ? GLsizei(desc.Width >> level) : 1;
            const GLsizei height =
                GLsizei(desc.Height >> level) > 0 ? GLsizei(desc.Height >> level) : 1;
            glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(initial[level].SysMemPitch / 4));
            glTextureSubImage2D(texture->name_, GLint(level), 0, 0, width, height,
                                desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM ? GL_BGRA : GL_RGBA,
                                GL_UNSIGNED_BYTE, initial[level].pSysMem);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    return texture;
}

Texture2D* Texture2D::CreateBackBuffer(Device* device, com::RefCount* owner,
                                       const D3D11_TEXTURE2D_DESC& desc, win32::Surface* surface) {
    Texture2D* texture = new Texture2D(device, desc, owner, 0);
    texture->surface_ = surface;
    return texture;
}

void Texture2D::AllocateStorage() {
    glCreateTextures(GL_TEXTURE_2D, 1, &name_);
    storageMade_ = false;
    // A back buffer or a depth buffer drawn only in the window never needs
    // texels of its own (and a driver may clear all it allocates, so that
    // they would cost memory even untouched); the context makes them when
    // something first does.
    if (owner_ == nullptr && !format_->depth)
        MakeStorage();
}

void Texture2D::MakeStorage() const {
    if (storageMade_)
        return;
    storageMade_ = true;
    if (owner_ != nullptr) {
        AllocateBackBufferStorage();
        return;
    }
    glTextureStorage2D(name_, GLsizei(desc_.MipLevels), format_->internalFormat,
                       GLsizei(desc_.Width), GLsizei(desc_.Height));
}

// A back buffer keeps its texels in the window's BGRA order, so that the
// driver can present it with a row copy instead of a shader per pixel. Only
// unsized storage lets the driver choose that order (sized RGBA8 is stored
// RGBA); what GL reads and writes through it is the same either way.
void Texture2D::AllocateBackBufferStorage() const {
    // Unsized storage has no DSA call. NOTE: bound on a unit that nothing
    // else uses, so that the present's binding on unit 0 stays as it is.
    device_->gl().BindScratchTexture(name_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(desc_.Width), GLsizei(desc_.Height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTextureParameteri(name_, GL_TEXTURE_MAX_LEVEL, 0); // complete with one level
}

void Texture2D::ReplaceStorage(const D3D11_TEXTURE2D_DESC& desc) {
    device_->ForgetTexture(*this);
    glDeleteTextures(1, &name_);
    written_ = false;
    desc_ = desc;
    format_ = FindFormat(desc.Format);
    AllocateStorage();
}

Texture2D::~Texture2D() {
    device_->ForgetTexture(*this);
    if (device_->MakeCurrentForTeardown())
        glDeleteTextures(1, &name_);
}

void Texture2D::Revived() {
    if (owner_ != nullptr)
        owner_->AddInternalRef();
}

void Texture2D::Unreferenced() {
    if (owner_ != nullptr)
        owner_->ReleaseInternal(); // may destroy the owner, and this texture with it
    else
        delete this;
}

void Texture2D::GetDesc(D3D11_TEXTURE2D_DESC* pDesc) {
    PROBE_TRACE("GetDesc", "%p", static_cast<void*>(pDesc));
    if (pDesc != nullptr)
        *pDesc = desc_;
}

bool Texture2D::Answers(REFIID riid) const {
    return IsOneOf(
        riid, {&IID_ID3D11Texture2D, &IID_ID3D11Resource, &IID_ID3D11DeviceChild, &IID_IUnknown});
}

} // namespace gfx
