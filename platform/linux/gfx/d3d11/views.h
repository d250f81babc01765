// ID3D11RenderTargetView and ID3D11DepthStencilView: one mip level of a
// texture. A render-target view has a framebuffer of its own for clears while
// it is not bound (the context clears a bound one through its own framebuffer);
// a depth-stencil view needs none, since the context keeps the clears of an
// unbound one until it is bound.
#pragma once

#include "platform/linux/gfx/d3d11/object.h"

#include <epoxy/gl.h>

namespace gfx {

class Texture2D;

class RenderTargetView final : public Child<ID3D11RenderTargetView> {
  public:
    // S_OK with the resolved description, or E_INVALIDARG.
    static HRESULT Validate(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                            Texture2D** texture, UINT* level);
    // Needs the device's context current.
    RenderTargetView(Device* device, Texture2D* texture, UINT level);

    Texture2D* texture() const { return texture_; }
    GLuint textureName() const { return textureName_; }
    GLint level() const { return level_; }
    GLuint framebuffer() const { return framebuffer_; }

  protected:
    bool Answers(REFIID riid) const override;

  private:
    ~RenderTargetView() override;

    Texture2D* const texture_; // held internally: a view keeps its resource alive
    const GLuint textureName_;
    const GLint level_;
    GLuint framebuffer_ = 0;
};

class DepthStencilView final : public Child<ID3D11DepthStencilView> {
  public:
    static HRESULT Validate(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                            Texture2D** texture, UINT* level);
    DepthStencilView(Device* device, Texture2D* texture, UINT level);

    Texture2D* texture() const { return texture_; }
    GLuint textureName() const { return textureName_; }
    GLint level() const { return level_; }
    bool hasStencil() const { return stencil_; }
    // The attachment point of the view's format.
    GLenum attachment() const {
        return stencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    }

  protected:
    bool Answers(REFIID riid) const override;

  private:
    ~DepthStencilView() override;

    Texture2D* const texture_;
    const GLuint textureName_;
    const GLint level_;
    const bool stencil_;
};

} // namespace gfx
