#include "platform/linux/gfx/d3d11/views.h"

#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/texture2d.h"

namespace gfx {

namespace {

// Every resource is a Texture2D or a Buffer; views here are of textures only.
Texture2D* AsTexture(ID3D11Resource* resource) {
    return ExactCast<Texture2D>(resource);
}

} // namespace

HRESULT RenderTargetView::Validate(ID3D11Resource* resource,
                                   const D3D11_RENDER_TARGET_VIEW_DESC* desc, Texture2D** texture,
                                   UINT* level) {
    Texture2D* tex = AsTexture(resource);
    if (tex == nullptr || (tex->desc().BindFlags & D3D11_BIND_RENDER_TARGET) == 0)
        return E_INVALIDARG;
    UINT mip = 0;
    if (desc != nullptr) {
        // The platform: a typed resource takes views of its own format only;
        // UNKNOWN stands for that format.
        if (StoredValue(desc->Format) != DXGI_FORMAT_UNKNOWN &&
            StoredValue(desc->Format) != tex->desc().Format)
            return E_INVALIDARG;
        // TEXTURE2DMS views are not built, of one-sample textures either,
        // which the platform takes.
        if (StoredValue(desc->ViewDimension) != D3D11_RTV_DIMENSION_TEXTURE2D)
            return E_INVALIDARG;
        mip = desc->Texture2D.MipSlice;
        if (mip >= tex->desc().MipLevels)
            return E_INVALIDARG;
    }
    *texture = tex;
    *level = mip;
    return S_OK;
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
    Texture2D* tex = AsTexture(resource);
    if (tex == nullptr || (tex->desc().BindFlags & D3D11_BIND_DEPTH_STENCIL) == 0)
        return E_INVALIDARG;
    UINT mip = 0;
    if (desc != nullptr) {
        if (StoredValue(desc->Format) != DXGI_FORMAT_UNKNOWN &&
            StoredValue(desc->Format) != tex->desc().Format)
            return E_INVALIDARG;
        // As for render-target views: no TEXTURE2DMS.
        if (StoredValue(desc->ViewDimension) != D3D11_DSV_DIMENSION_TEXTURE2D)
            return E_INVALIDARG;
        // Read-only depth-stencil views are not built: the program uses none.
        if (desc->Flags != 0)
            return E_INVALIDARG;
        mip = desc->Texture2D.MipSlice;
        if (mip >= tex->desc().MipLevels)
            return E_INVALIDARG;
    }
    *texture = tex;
    *level = mip;
    return S_OK;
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
