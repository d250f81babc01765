// ID3D11BlendState, ID3D11RasterizerState and ID3D11DepthStencilState: the
// validated description, translated once into the GL values that the context
// applies when the state is bound.
#pragma once

#include "platform/linux/gfx/d3d11/object.h"
#include "platform/linux/gfx/gl/gl_state.h"

#include <epoxy/gl.h>

namespace gfx {

struct BlendTarget {
    bool enable;
    GLenum srcColor, dstColor, opColor;
    GLenum srcAlpha, dstAlpha, opAlpha;
    uint8_t writeMask;
};

struct GlBlend {
    bool alphaToCoverage;
    BlendTarget targets[8];
};

struct GlRasterizer {
    GLenum polygonMode;
    bool cull;
    GLenum cullFace;
    GLenum frontFace;
    bool offset;
    float offsetUnits, offsetFactor, offsetClamp;
    bool depthClamp;
    bool scissor;
};

struct GlDepthStencil {
    bool depthTest;
    bool depthWrite;
    GLenum depthFunc;
    bool stencilTest;
    GLuint readMask, writeMask;
    GlStencilFace front, back;
};

// The platform's defaults, used while no state object is bound.
const GlBlend& DefaultBlend();
const GlRasterizer& DefaultRasterizer();
const GlDepthStencil& DefaultDepthStencil();

HRESULT ValidateBlend(const D3D11_BLEND_DESC* desc);
HRESULT ValidateRasterizer(const D3D11_RASTERIZER_DESC* desc);
HRESULT ValidateDepthStencil(const D3D11_DEPTH_STENCIL_DESC* desc);

template <class Interface, class Desc, class Gl> class State final : public Child<Interface> {
  public:
    State(Device* device, const Desc& desc);
    const Desc& desc() const { return desc_; }
    const Gl& gl() const { return gl_; }

  protected:
    bool Answers(REFIID riid) const override;

  private:
    ~State() override;
    const Desc desc_;
    const Gl gl_;
};

using BlendState = State<ID3D11BlendState, D3D11_BLEND_DESC, GlBlend>;
using RasterizerState = State<ID3D11RasterizerState, D3D11_RASTERIZER_DESC, GlRasterizer>;
using DepthStencilState = State<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC, GlDepthStencil>;

// The live state object with this description, AddRef'd, or null: the
// platform hands out the same object for identical descriptions.
BlendState* FindState(Device* device, const D3D11_BLEND_DESC& desc);
RasterizerState* FindState(Device* device, const D3D11_RASTERIZER_DESC& desc);
DepthStencilState* FindState(Device* device, const D3D11_DEPTH_STENCIL_DESC& desc);

} // namespace gfx
