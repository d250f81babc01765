#include "platform/linux/gfx/d3d11/views.h"

#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/texture2d.h"

namespace gfx {

namespace {

// Every resource is a Texture2D or a Buffer; views here are of textures only.
Texture2D* AsTexture(ID3D11Resource* resource) {
    return ExactCast<Texture2D>(resource);
}

// What a view of either kind asks of its texture: bound for that kind, and,
// with a description, the texture's own format (UNKNOWN stands for it), a
// TEXTURE2D dimension and one of its mip levels. TEXTURE2DMS views are not
// built, of one-sample textures either, which the platform takes.
template <class Desc>
HRESULT ValidateTextureView(ID3D11Resource* resource, UINT bindFlag, const Desc* desc,
                            int32_t texture2dDimension, Texture2D** texture, UINT* level) {
    Texture2D* tex = AsTexture(resource);
    if (tex == nullptr || (tex->desc().BindFlags & bindFlag) == 0)
        return E_INVALIDARG;
    UINT mip = 0;
    if (desc != nullptr) {
        if (StoredValue(desc->Format) != DXGI_FORMAT_UNKNOWN &&
            StoredValue(desc->Format) != tex->desc().Format)
            return E_INVALIDARG;
        if (StoredValue(desc->ViewDimension) != texture2dDimension)
            return E_INVALIDARG;
        mip = desc->Texture2D.MipSlice;
        if (mip >= tex->desc().MipLevels)
            return E_INVALIDARG;
    }
    *texture = tex;
    *level = mip;
    return S_OK;
}

} // namespace

HRESULT RenderTargetView::Validate(ID3D11Resource* resource,
                                   const D3D11_RENDER_TARGET_VIEW_DESC* desc, Texture2D** texture,
                                   UINT* level) {
    return ValidateTextureView(resource, D3D11_BIND_RENDER_TARGET, desc,
                               D3D11_RTV_DIMENSION_TEXTURE2D, texture, level);
}

RenderTargetView::RenderTargetView(Device* device, Texture2D* texture, UINT level)
    : Child(device), texture_(texture), textureName_(texture->name()), level_(GLint(level)) {
    texture_->AddInternalRef();
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, textureName_, level_);
}

RenderTargetView::~RenderTargetView() {
    if (device_->MakeCurrentForTeardown())
        glDeleteFramebuffers(1, &framebuffer_);
    texture_->ReleaseInternal();
}

bool RenderTargetView::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11RenderTargetView, &IID_ID3D11View, &IID_ID3D11DeviceChild,
                          &IID_IUnknown});
}

HRESULT DepthStencilView::Validate(ID3D11Resource* resource,
                                   const D3D11_DEPTH_STENCIL_VIEW_DESC* desc, Texture2D** texture,
                                   UINT* level) {
    // Read-only depth-stencil views are not built: the program uses none.
    if (desc != nullptr && desc->Flags != 0)
        return E_INVALIDARG;
    return ValidateTextureView(resource, D3D11_BIND_DEPTH_STENCIL, desc,
                               D3D11_DSV_DIMENSION_TEXTURE2D, texture, level);
}

DepthStencilView::DepthStencilView(Device* device, Texture2D* texture, UINT level)
    : Child(device), texture_(texture), textureName_(texture->name()), level_(GLint(level)),
      stencil_(texture->format().stencil) {
    texture_->AddInternalRef();
}

DepthStencilView::~DepthStencilView() {
    texture_->ReleaseInternal();
}

bool DepthStencilView::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11DepthStencilView, &IID_ID3D11View, &IID_ID3D11DeviceChild,
                          &IID_IUnknown});
}

} // namespace gfx
