/*
 * Turns D3D11 blend, rasterizer and depth-stencil descriptions into GL values once, when a state
 * object is made, and lets equal descriptions share one object per device. The order matters: a
 * description must pass its Validate function before FindState or a State constructor sees it,
 * because Normalized and Translate load its enum fields directly. FindState normalizes the
 * description and searches a per-kind list of live objects, which the constructors and destructors
 * of State maintain. The Default functions run the same Translate over fixed descriptions, with no
 * device or state object involved.
 */
#include "platform/linux/gfx/d3d11/states.h"

#include "platform/linux/gfx/d3d11/device.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gfx {

namespace {

// Not a GL value: GL_ZERO is 0, the same as GL_NONE, so neither can mark an
// invalid D3D value.
constexpr GLenum kInvalid = 0xFFFFFFFFu;

// D3D11_BLEND values 16 to 19, the dual-source factors (not in our header).
constexpr int kBlendSrc1Color = 16;
constexpr int kBlendInvSrc1Color = 17;
constexpr int kBlendSrc1Alpha = 18;
constexpr int kBlendInvSrc1Alpha = 19;

// Serves both as translation and as validity test: ValidateTarget only asks whether the result is
// kInvalid. A switch is used because the D3D values have gaps, so 0, 12 and 13 fall through to the
// default. The constant colour factors serve the alpha channel too, where GL takes the constant's
// alpha.
GLenum GlBlendFactor(int blend) {
    switch (blend) {
    case D3D11_BLEND_ZERO:
        return GL_ZERO;
    case D3D11_BLEND_ONE:
        return GL_ONE;
    case D3D11_BLEND_SRC_COLOR:
        return GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA:
        return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA:
        return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR:
        return GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3D11_BLEND_BLEND_FACTOR:
        return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    case kBlendSrc1Color:
        return GL_SRC1_COLOR;
    case kBlendInvSrc1Color:
        return GL_ONE_MINUS_SRC1_COLOR;
    case kBlendSrc1Alpha:
        return GL_SRC1_ALPHA;
    case kBlendInvSrc1Alpha:
        return GL_ONE_MINUS_SRC1_ALPHA;
    default:
        return kInvalid;
    }
}

// The platform refuses colour factors for the alpha channel.
bool IsColorFactor(int blend) {
    // The blend-factor pair is deliberately absent, since it is legal for alpha: SrcBlendAlpha may
    // be D3D11_BLEND_BLEND_FACTOR but not D3D11_BLEND_SRC_COLOR.
    return blend == D3D11_BLEND_SRC_COLOR || blend == D3D11_BLEND_INV_SRC_COLOR ||
           blend == D3D11_BLEND_DEST_COLOR || blend == D3D11_BLEND_INV_DEST_COLOR ||
           blend == kBlendSrc1Color || blend == kBlendInvSrc1Color;
}

// Minimum and maximum ignore the blend factors in GL as in D3D, yet ValidateTarget still requires
// valid factors beside them.
GLenum GlBlendOp(int op) {
    switch (op) {
    case D3D11_BLEND_OP_ADD:
        return GL_FUNC_ADD;
    case D3D11_BLEND_OP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3D11_BLEND_OP_MIN:
        return GL_MIN;
    case D3D11_BLEND_OP_MAX:
        return GL_MAX;
    default:
        return kInvalid;
    }
}

// D3D numbers its comparisons from 1 to 8 without gaps, so the value less one indexes the table:
// D3D11_COMPARISON_LESS_EQUAL is 4 and gives kFuncs[3], GL_LEQUAL. The range test comes first, so
// 0 or 9 yields kInvalid and never reaches the array. The table must stay in D3D's order.
GLenum GlComparison(int func) {
    static const GLenum kFuncs[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func >= D3D11_COMPARISON_NEVER && func <= D3D11_COMPARISON_ALWAYS ? kFuncs[func - 1]
                                                                             : kInvalid;
}

// Indexed like GlComparison, from 1 to 8: D3D11_STENCIL_OP_INCR is 7 and gives kOps[6],
// GL_INCR_WRAP, while INCR_SAT is 4 and gives kOps[3], GL_INCR.
GLenum GlStencilOp(int op) {
    // INCR_SAT and DECR_SAT clamp as GL's INCR and DECR do; D3D's INCR and DECR wrap.
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= D3D11_STENCIL_OP_KEEP && op <= D3D11_STENCIL_OP_DECR ? kOps[op - 1] : kInvalid;
}

// The write mask is checked even for a target that does not blend, as it applies to plain writes
// too; its four channel bits make 15 the largest legal value, so 16 is refused.
HRESULT ValidateTarget(const D3D11_RENDER_TARGET_BLEND_DESC& target) {
    if (target.RenderTargetWriteMask > D3D11_COLOR_WRITE_ENABLE_ALL)
        return E_INVALIDARG;
    // The platform checks the factors and operations only of targets that blend.
    if (!target.BlendEnable)
        return S_OK;
    // StoredValue reads the raw bits, because these fields may still hold a number outside their
    // enum. The direct loads in Normalized and Translate rely on this check having passed.
    if (GlBlendFactor(StoredValue(target.SrcBlend)) == kInvalid ||
        GlBlendFactor(StoredValue(target.DestBlend)) == kInvalid ||
        GlBlendFactor(StoredValue(target.SrcBlendAlpha)) == kInvalid ||
        GlBlendFactor(StoredValue(target.DestBlendAlpha)) == kInvalid)
        return E_INVALIDARG;
    if (IsColorFactor(StoredValue(target.SrcBlendAlpha)) ||
        IsColorFactor(StoredValue(target.DestBlendAlpha)))
        return E_INVALIDARG;
    if (GlBlendOp(StoredValue(target.BlendOp)) == kInvalid ||
        GlBlendOp(StoredValue(target.BlendOpAlpha)) == kInvalid)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT ValidateFace(const D3D11_DEPTH_STENCILOP_DESC& face) {
    if (GlStencilOp(StoredValue(face.StencilFailOp)) == kInvalid ||
        GlStencilOp(StoredValue(face.StencilDepthFailOp)) == kInvalid ||
        GlStencilOp(StoredValue(face.StencilPassOp)) == kInvalid ||
        GlComparison(StoredValue(face.StencilFunc)) == kInvalid)
        return E_INVALIDARG;
    return S_OK;
}

// Descriptions with everything the platform ignores set to zero, padding
// included, so that equal states compare equal byte for byte.
D3D11_BLEND_DESC Normalized(const D3D11_BLEND_DESC& desc) {
    // Starting from zero and copying field by field leaves the caller's padding bytes behind; a
    // plain struct copy could carry them along and make equal states differ in Find's memcmp.
    D3D11_BLEND_DESC out{};
    // A BOOL may hold any nonzero number for true; the comparison folds them all to 1, so a
    // caller's 2 and another's TRUE give the same bytes.
    out.AlphaToCoverageEnable = desc.AlphaToCoverageEnable != FALSE;
    out.IndependentBlendEnable = desc.IndependentBlendEnable != FALSE;
    // Without independent blending only target 0 counts. Two descriptions that differ just in
    // RenderTarget[3] then normalize alike and share one object.
    const int used = out.IndependentBlendEnable ? 8 : 1;
    for (int i = 0; i < used; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& in = desc.RenderTarget[i];
        D3D11_RENDER_TARGET_BLEND_DESC& target = out.RenderTarget[i];
        target.BlendEnable = in.BlendEnable != FALSE;
        target.RenderTargetWriteMask = in.RenderTargetWriteMask;
        // The factors of a target that does not blend stay zero. ValidateTarget did not check
        // them, so they must not be loaded as enums here either.
        if (target.BlendEnable) {
            target.SrcBlend = in.SrcBlend;
            target.DestBlend = in.DestBlend;
            target.BlendOp = in.BlendOp;
            target.SrcBlendAlpha = in.SrcBlendAlpha;
            target.DestBlendAlpha = in.DestBlendAlpha;
            target.BlendOpAlpha = in.BlendOpAlpha;
        }
    }
    return out;
}

D3D11_RASTERIZER_DESC Normalized(const D3D11_RASTERIZER_DESC& desc) {
    D3D11_RASTERIZER_DESC out{};
    out.FillMode = desc.FillMode;
    out.CullMode = desc.CullMode;
    out.FrontCounterClockwise = desc.FrontCounterClockwise != FALSE;
    out.DepthBias = desc.DepthBias;
    // Find compares the floats by their bits, not their values: 0.0f and -0.0f count as different
    // descriptions, while a NaN matches the same NaN.
    out.DepthBiasClamp = desc.DepthBiasClamp;
    out.SlopeScaledDepthBias = desc.SlopeScaledDepthBias;
    out.DepthClipEnable = desc.DepthClipEnable != FALSE;
    out.ScissorEnable = desc.ScissorEnable != FALSE;
    // Translate does not read this field or the next, but both still tell two descriptions apart
    // in Find.
    out.MultisampleEnable = desc.MultisampleEnable != FALSE;
    out.AntialiasedLineEnable = desc.AntialiasedLineEnable != FALSE;
    return out;
}

// Unlike the blend version, this keeps the functions and both faces even when their test is
// disabled, so descriptions that differ only there get separate objects. ValidateDepthStencil
// checks those fields regardless of the enable flags, which makes copying them here legitimate.
D3D11_DEPTH_STENCIL_DESC Normalized(const D3D11_DEPTH_STENCIL_DESC& desc) {
    D3D11_DEPTH_STENCIL_DESC out{};
    out.DepthEnable = desc.DepthEnable != FALSE;
    out.DepthWriteMask = desc.DepthWriteMask;
    out.DepthFunc = desc.DepthFunc;
    out.StencilEnable = desc.StencilEnable != FALSE;
    out.StencilReadMask = desc.StencilReadMask;
    out.StencilWriteMask = desc.StencilWriteMask;
    out.FrontFace = desc.FrontFace;
    out.BackFace = desc.BackFace;
    return out;
}

GlBlend Translate(const D3D11_BLEND_DESC& desc) {
    GlBlend gl{};
    gl.alphaToCoverage = desc.AlphaToCoverageEnable != FALSE;
    // All eight GL targets are filled whatever the mode. With independent blending off, target 5,
    // say, takes its values from RenderTarget[0], so users of the result need not know about the
    // flag.
    for (int i = 0; i < 8; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& in =
            desc.RenderTarget[desc.IndependentBlendEnable ? i : 0];
        BlendTarget& target = gl.targets[i];
        target.enable = in.BlendEnable != FALSE;
        target.writeMask = in.RenderTargetWriteMask;
        if (target.enable) {
            target.srcColor = GlBlendFactor(in.SrcBlend);
            target.dstColor = GlBlendFactor(in.DestBlend);
            target.opColor = GlBlendOp(in.BlendOp);
            target.srcAlpha = GlBlendFactor(in.SrcBlendAlpha);
            target.dstAlpha = GlBlendFactor(in.DestBlendAlpha);
            target.opAlpha = GlBlendOp(in.BlendOpAlpha);
        } else {
            // One times the source plus zero times the destination is the same as no blending.
            // Fixed values also keep the unchecked D3D factors from being read, and kInvalid out
            // of the result.
            target.srcColor = target.srcAlpha = GL_ONE;
            target.dstColor = target.dstAlpha = GL_ZERO;
            target.opColor = target.opAlpha = GL_FUNC_ADD;
        }
    }
    return gl;
}

GlRasterizer Translate(const D3D11_RASTERIZER_DESC& desc) {
    GlRasterizer gl{};
    gl.polygonMode = desc.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL;
    // With culling off, cullFace below still becomes GL_BACK, which has no effect while cull is
    // false.
    gl.cull = desc.CullMode != D3D11_CULL_NONE;
    gl.cullFace = desc.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK;
    // With the upper-left clip origin, D3D's clockwise front faces are GL's
    // clockwise ones.
    gl.frontFace = desc.FrontCounterClockwise ? GL_CCW : GL_CW;
    // The clamp alone does not turn the offset on: with both bias terms zero the offset is zero,
    // and limiting it changes nothing.
    gl.offset = desc.DepthBias != 0 || desc.SlopeScaledDepthBias != 0.0f;
    // Both scale the bias unit by 2^(exponent - 23) for float depth buffers.
    gl.offsetUnits = float(desc.DepthBias);
    gl.offsetFactor = desc.SlopeScaledDepthBias;
    gl.offsetClamp = desc.DepthBiasClamp;
    // D3D without depth clipping clamps depth to the viewport's range, as GL's depth clamp does.
    gl.depthClamp = desc.DepthClipEnable == FALSE;
    gl.scissor = desc.ScissorEnable != FALSE;
    return gl;
}

GlDepthStencil Translate(const D3D11_DEPTH_STENCIL_DESC& desc) {
    GlDepthStencil gl{};
    gl.depthTest = desc.DepthEnable != FALSE;
    // GL writes no depth while the depth test is disabled, and neither does D3D, so the two flags
    // can be translated independently.
    gl.depthWrite = desc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL;
    gl.depthFunc = GlComparison(desc.DepthFunc);
    gl.stencilTest = desc.StencilEnable != FALSE;
    gl.readMask = desc.StencilReadMask;
    gl.writeMask = desc.StencilWriteMask;
    const D3D11_DEPTH_STENCILOP_DESC* faces[2] = {&desc.FrontFace, &desc.BackFace};
    GlStencilFace* out[2] = {&gl.front, &gl.back};
    for (int i = 0; i < 2; ++i) {
        out[i]->func = GlComparison(faces[i]->StencilFunc);
        out[i]->fail = GlStencilOp(faces[i]->StencilFailOp);
        out[i]->depthFail = GlStencilOp(faces[i]->StencilDepthFailOp);
        out[i]->pass = GlStencilOp(faces[i]->StencilPassOp);
    }
    return gl;
}

// IndependentBlendEnable stays FALSE from the zero initialization, so Translate spreads target 0
// over all eight; a change to another target alone would not show in DefaultBlend.
D3D11_BLEND_DESC PlatformDefaultBlend() {
    D3D11_BLEND_DESC desc{};
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
        target = {
            FALSE,           D3D11_BLEND_ONE,  D3D11_BLEND_ZERO,   D3D11_BLEND_OP_ADD,
            D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    }
    return desc;
}

// The live state objects, per kind, for handing out one object per description.
template <class StateType> std::vector<StateType*>& Registry() {
    // The pointers carry no reference, so being listed does not keep a state alive. One list per
    // kind serves all devices, which is why Find compares the device as well.
    static std::vector<StateType*> states;
    return states;
}

// On a match the caller receives a reference of its own and must release it; null means that no
// live object of this device fits and a new one has to be made.
template <class StateType, class Desc> StateType* Find(Device* device, const Desc& desc) {
    const Desc normal = Normalized(desc);
    for (StateType* state : Registry<StateType>()) {
        if (state->device() == device && std::memcmp(&state->desc(), &normal, sizeof normal) == 0) {
            state->AddRef();
            return state;
        }
    }
    return nullptr;
}

} // namespace

// Translated on the first call and then kept until the process ends, so the returned reference may
// be held.
const GlBlend& DefaultBlend() {
    static const GlBlend gl = Translate(PlatformDefaultBlend());
    return gl;
}

// Comes out as filled polygons with back faces culled, clockwise fronts, no depth offset and no
// depth clamp, since depth clipping is on.
const GlRasterizer& DefaultRasterizer() {
    static const GlRasterizer gl = Translate(D3D11_RASTERIZER_DESC{
        D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE});
    return gl;
}

const GlDepthStencil& DefaultDepthStencil() {
    const D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                             D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    static const GlDepthStencil gl = Translate(D3D11_DEPTH_STENCIL_DESC{
        TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xFF, 0xFF, face, face});
    return gl;
}

// A zeroed description passes: its targets neither blend nor write any channel.
HRESULT ValidateBlend(const D3D11_BLEND_DESC* desc) {
    if (desc == nullptr)
        return E_INVALIDARG;
    // Checks exactly the targets that Normalized and Translate will read; a bad factor in target 1
    // is accepted while independent blending is off.
    const int used = desc->IndependentBlendEnable ? 8 : 1;
    for (int i = 0; i < used; ++i) {
        if (FAILED(ValidateTarget(desc->RenderTarget[i])))
            return E_INVALIDARG;
    }
    return S_OK;
}

// A zeroed description fails, as 0 is neither a fill mode nor a cull mode. The cull test can be a
// range because NONE, FRONT and BACK are consecutive, 1 to 3.
HRESULT ValidateRasterizer(const D3D11_RASTERIZER_DESC* desc) {
    if (desc == nullptr)
        return E_INVALIDARG;
    if (StoredValue(desc->FillMode) != D3D11_FILL_SOLID &&
        StoredValue(desc->FillMode) != D3D11_FILL_WIREFRAME)
        return E_INVALIDARG;
    if (StoredValue(desc->CullMode) < D3D11_CULL_NONE ||
        StoredValue(desc->CullMode) > D3D11_CULL_BACK)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT ValidateDepthStencil(const D3D11_DEPTH_STENCIL_DESC* desc) {
    if (desc == nullptr)
        return E_INVALIDARG;
    if (StoredValue(desc->DepthWriteMask) != D3D11_DEPTH_WRITE_MASK_ZERO &&
        StoredValue(desc->DepthWriteMask) != D3D11_DEPTH_WRITE_MASK_ALL)
        return E_INVALIDARG;
    // This applies even with DepthEnable off, as do the face checks below with StencilEnable off,
    // because Translate converts these fields unconditionally. A zeroed description is therefore
    // refused.
    if (GlComparison(StoredValue(desc->DepthFunc)) == kInvalid)
        return E_INVALIDARG;
    if (FAILED(ValidateFace(desc->FrontFace)) || FAILED(ValidateFace(desc->BackFace)))
        return E_INVALIDARG;
    return S_OK;
}

// Requires a validated description, or kInvalid would be stored among the GL values. Translating
// the caller's description rather than the normalized one gives the same result, because Translate
// skips whatever Normalized clears. No search for an equal object happens here, so sharing depends
// on trying FindState first.
template <class Interface, class Desc, class Gl>
State<Interface, Desc, Gl>::State(Device* device, const Desc& desc)
    : Child<Interface>(device), desc_(Normalized(desc)), gl_(Translate(desc)) {
    Registry<State>().push_back(this);
}

// Leaving the list here is what keeps Find from touching a destroyed object. The constructor's
// entry guarantees that the search succeeds, so erase gets a valid position.
template <class Interface, class Desc, class Gl> State<Interface, Desc, Gl>::~State() {
    auto& states = Registry<State>();
    states.erase(std::find(states.begin(), states.end(), this));
}

// Child::QueryInterface asks this before handing out the object. Each kind needs its own
// specialization because only the first IID differs.
template <> bool BlendState::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11BlendState, &IID_ID3D11DeviceChild, &IID_IUnknown});
}
template <> bool RasterizerState::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11RasterizerState, &IID_ID3D11DeviceChild, &IID_IUnknown});
}
template <> bool DepthStencilState::Answers(REFIID riid) const {
    return IsOneOf(riid, {&IID_ID3D11DepthStencilState, &IID_ID3D11DeviceChild, &IID_IUnknown});
}

// These instantiations emit the constructors and destructors defined above for other source files
// to link against. They must follow the Answers specializations, since a member may not be
// specialized after it has been instantiated.
template class State<ID3D11BlendState, D3D11_BLEND_DESC, GlBlend>;
template class State<ID3D11RasterizerState, D3D11_RASTERIZER_DESC, GlRasterizer>;
template class State<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC, GlDepthStencil>;

// The description's type selects the overload, and thereby the list to search; Find and the lists
// themselves stay private to this source file.
BlendState* FindState(Device* device, const D3D11_BLEND_DESC& desc) {
    return Find<BlendState>(device, desc);
}
RasterizerState* FindState(Device* device, const D3D11_RASTERIZER_DESC& desc) {
    return Find<RasterizerState>(device, desc);
}
DepthStencilState* FindState(Device* device, const D3D11_DEPTH_STENCIL_DESC& desc) {
    return Find<DepthStencilState>(device, desc);
}

} // namespace gfx
