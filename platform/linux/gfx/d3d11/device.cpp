/*
 * Turns D3D11 creation calls into GL-backed objects on one context and remembers the first reason
 * the device was lost. Creation calls answer in one order: out-pointer cleared, fault from the
 * probe hooks, argument errors, S_FALSE for a null out-pointer, removed device, and only then the
 * object. Buffers, textures, views and states share MakeInto for the tail of that path; shaders
 * have their own, since their bytecode is examined even when no object is wanted. PollReset and
 * GetDeviceRemovedReason feed removedReason_ through RecordLoss. The constructor holds the window,
 * and the destructor gives it back after dealing with the context.
 */
#include "platform/linux/gfx/d3d11/device.h"

#include "platform/linux/gfx/d3d11/buffer.h"
#include "platform/linux/gfx/d3d11/device_context.h"
#include "platform/linux/gfx/d3d11/shaders.h"
#include "platform/linux/gfx/d3d11/states.h"
#include "platform/linux/gfx/d3d11/texture2d.h"
#include "platform/linux/gfx/d3d11/views.h"
#include "platform/linux/base/no_throw.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/win32/surface.h"

#include <cstring>

namespace gfx {

namespace {

uint64_t serialCounter = 0;

bool Contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}

// The start of a creation method: clears the out-pointer, then answers
// whether the probe fails the call (with *hr).
template <class T> bool ClearedAndFaulted(const char* name, T** out, HRESULT* hr) {
    // Cleared before anything can fail, so an early return leaves the caller a null rather than a
    // stale pointer.
    if (out != nullptr)
        *out = nullptr;
    return probe::hooks::Fault(name, hr);
}

// The end of a creation method once its arguments are valid: a null
// out-pointer asks for validation alone (S_FALSE, as on the platform), a lost
// device makes nothing, and `make` may run out of memory.
template <class T, class Make> HRESULT MakeInto(Device* device, T** out, Make make) {
    // Tested before the loss, so a validation-only call gets S_FALSE even on a lost device.
    if (out == nullptr)
        return S_FALSE;
    if (device->lost())
        return DXGI_ERROR_DEVICE_REMOVED;
    // `make` issues GL calls, which act on whatever context is current on this thread.
    device->MakeCurrent();
    // `*out` is assigned only once `make` has returned, so a throw inside it leaves the null set
    // by ClearedAndFaulted.
    return layer::NoThrow([&] {
        *out = make();
        return S_OK;
    });
}

} // namespace

uint64_t NextSerial() {
    // Incremented before use: the first serial is 1, and 0 is not handed out short of a 64-bit
    // wrap.
    return ++serialCounter;
}

// Internal and reported holds are counted separately; another hold value counts nothing.
// ReleaseDevice must be given the same hold, or one count stays up while the other drops too far.
void RetainDevice(Device* device, DeviceHold hold) {
    if (hold == DeviceHold::kInternal)
        device->AddInternalRef();
    else if (hold == DeviceHold::kReported)
        device->AddExternal();
}

void ReleaseDevice(Device* device, DeviceHold hold) {
    if (hold == DeviceHold::kInternal)
        device->ReleaseInternal();
    else if (hold == DeviceHold::kReported)
        device->ReleaseExternal();
}

RendererTier TierOfRenderer(const char* renderer) {
    // With no name to judge by, the lowest tier is assumed, so create_device.cpp refuses both
    // HARDWARE and WARP for it.
    if (renderer == nullptr)
        return RendererTier::kReference;
    // The match is case-sensitive and the first hit wins: a name holding both "llvmpipe" and
    // "software" is kWarp, not kReference.
    if (Contains(renderer, "llvmpipe") || Contains(renderer, "SwiftShader"))
        return RendererTier::kWarp;
    if (Contains(renderer, "softpipe") || Contains(renderer, "swrast") ||
        Contains(renderer, "Software Rasterizer") || Contains(renderer, "software"))
        return RendererTier::kReference;
    // A name that matches nothing above counts as a GPU, so a software rasterizer missing from
    // these lists would pass as hardware.
    return RendererTier::kHardware;
}

// `gl` must already be current on the calling thread: the epoxy queries and GL calls below act on
// the current context, and nothing here makes it so.
Device::Device(win32::Surface* surface, win32::GlContext gl, D3D_FEATURE_LEVEL level, bool robust)
    : surface_(surface), glContext_(gl), featureLevel_(level), robust_(robust) {
    probe::hooks::ObjectCreated();
    // The context needs its window until it is deleted, even if the program
    // destroys the window first.
    win32::HoldSurface(surface_);
    // The clamp is core from GL 4.6 (epoxy reports 46); a 4.5 context has it only through the
    // extension.
    polygonOffsetClamp_ =
        epoxy_has_gl_extension("GL_ARB_polygon_offset_clamp") || epoxy_gl_version() >= 46;
    // Every draw reads nothing from vertex buffers (the program's vertex
    // shaders work from SV_VertexID), so one empty vertex array serves the
    // context and the present alike and stays bound for good.
    GLuint emptyVertexArray = 0;
    glCreateVertexArrays(1, &emptyVertexArray);
    // The core profile refuses draws with no vertex array bound. The name is not kept, as the
    // array goes with the context.
    glBindVertexArray(emptyVertexArray);
    varyings_.ReadLimits();
    immediate_ = new DeviceContext(this);
    probe::hooks::DeviceCreated(this);
}

Device::~Device() {
    probe::hooks::DeviceDestroyed(this);
    // Asked before immediate_ is deleted, while the context still exists; the answer then decides
    // how the context itself goes.
    const bool gl = MakeCurrentForTeardown();
    delete immediate_;
    // There are three outcomes: the context can be made current and is deleted; it cannot, but is
    // still current, and is finished first; or the display is lost or the context is not current,
    // and it is left alone.
    if (gl)
        win32::DeleteGlContext(surface_, glContext_);
    else if (!win32::IsDisplayLost() && win32::CurrentGlContext() == glContext_) {
        // The window went under the context, which is still current: its
        // last frames must be done before the context and the driver go,
        // or zink's queue still works on the window's swap chain while the
        // display closes (SIGSEGV in lavapipe).
        glFinish();
        win32::DeleteGlContext(surface_, glContext_);
    }
    // Pairs with HoldSurface in the constructor. It comes after the context's deletion because
    // that still takes surface_.
    win32::ReleaseSurface(surface_);
    probe::hooks::ObjectDestroyed();
}

HRESULT Device::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // dxgi_ is a separate object with its own address. IUnknown goes through ID3D11Device instead,
    // so that asking for it on the device gives one identity, as COM requires.
    if (riid == IID_IDXGIObject)
        *object = static_cast<IDXGIObject*>(&dxgi_);
    else if (IsOneOf(riid, {&IID_ID3D11Device, &IID_IUnknown}))
        *object = static_cast<ID3D11Device*>(this);
    else
        return E_NOINTERFACE;
    // The reference is counted on the device whichever of the two pointers was handed out.
    AddRef();
    return S_OK;
}

void Device::RecordLoss(HRESULT reason) {
    // S_OK means no loss so far, and the first reason stays: after DXGI_ERROR_DEVICE_REMOVED for a
    // lost display, a later DXGI_ERROR_DEVICE_HUNG changes nothing.
    if (removedReason_ == S_OK)
        removedReason_ = reason;
}

void Device::PollReset() {
    if (lost())
        return;
    // The platform's removed device: here the X connection went away.
    if (win32::IsDisplayLost()) {
        RecordLoss(DXGI_ERROR_DEVICE_REMOVED);
        // Leaves before MakeCurrent, which would need the display that has just gone.
        return;
    }
    GLenum status = GL_NO_ERROR;
    // A status supplied by the hook replaces GL's answer. Without one, a context that is not
    // robust is not asked, so `status` stays GL_NO_ERROR and no loss is recorded.
    if (!probe::hooks::TakeResetStatus(&status) && robust_) {
        MakeCurrent();
        status = glGetGraphicsResetStatus();
    }
    // The GL reset status maps as the platform's reasons do: this context
    // caused it (hung), or something else did or nobody knows (reset).
    if (status == GL_GUILTY_CONTEXT_RESET)
        RecordLoss(DXGI_ERROR_DEVICE_HUNG);
    else if (status == GL_INNOCENT_CONTEXT_RESET || status == GL_UNKNOWN_CONTEXT_RESET)
        RecordLoss(DXGI_ERROR_DEVICE_RESET);
}

// GL can hand a deleted name out again, so anything still remembered under this one could be taken
// for a later texture's. Both gl_ and the immediate context have to drop it.
void Device::ForgetTexture(const Texture2D& texture) {
    gl_.ForgetTexture(texture.name());
    immediate_->ForgetTexture(texture);
}

HRESULT Device::GetDeviceRemovedReason() {
    PROBE_TRACE("GetDeviceRemovedReason", "%s", "");
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("GetDeviceRemovedReason", &hr))
        return hr;
    // Looks for a lost display itself, so that loss shows without a PollReset in between. A GL
    // reset is reported here only after PollReset has recorded it.
    if (!lost() && win32::IsDisplayLost())
        RecordLoss(DXGI_ERROR_DEVICE_REMOVED);
    return removedReason_;
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* pDesc,
                             const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Buffer** ppBuffer) {
    // The trace runs before validation, so pDesc may still be null here and each field is guarded.
    PROBE_TRACE("CreateBuffer", "%u, %d, 0x%x, 0x%x, %p", pDesc ? pDesc->ByteWidth : 0,
                pDesc ? int(pDesc->Usage) : 0, pDesc ? pDesc->BindFlags : 0,
                pDesc ? pDesc->CPUAccessFlags : 0, static_cast<const void*>(pInitialData));
    HRESULT hr = S_OK;
    if (ClearedAndFaulted("CreateBuffer", ppBuffer, &hr))
        return hr;
    // Runs ahead of MakeInto, so a bad description is E_INVALIDARG even with a null ppBuffer or a
    // lost device. A ByteWidth of 100 fails, not being a multiple of 16; 112 passes, and 65536 is
    // the largest allowed.
    if (FAILED(hr = Buffer::Validate(pDesc, pInitialData)))
        return hr;
    // Dereferencing pDesc is fine here because Buffer::Validate refuses a null one.
    return MakeInto(this, ppBuffer, [&] { return Buffer::Create(this, *pDesc, pInitialData); });
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                const D3D11_SUBRESOURCE_DATA* pInitialData,
                                ID3D11Texture2D** ppTexture2D) {
    PROBE_TRACE("CreateTexture2D", "%u, %u, %d, 0x%x", pDesc ? pDesc->Width : 0,
                pDesc ? pDesc->Height : 0, pDesc ? int(pDesc->Format) : 0,
                pDesc ? pDesc->BindFlags : 0);
    HRESULT hr = S_OK;
    if (ClearedAndFaulted("CreateTexture2D", ppTexture2D, &hr))
        return hr;
    // The lambda below dereferences pDesc, so it relies on this check having returned first for a
    // null description.
    if (FAILED(hr = Texture2D::Validate(pDesc, pInitialData)))
        return hr;
    return MakeInto(this, ppTexture2D,
                    [&] { return Texture2D::Create(this, *pDesc, pInitialData); });
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* pResource,
                                       const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                       ID3D11RenderTargetView** ppRTView) {
    PROBE_TRACE("CreateRenderTargetView", "%p, %p", static_cast<void*>(pResource),
                static_cast<const void*>(pDesc));
    HRESULT hr = S_OK;
    if (ClearedAndFaulted("CreateRenderTargetView", ppRTView, &hr))
        return hr;
    Texture2D* texture = nullptr;
    UINT level = 0;
    if (pResource == nullptr)
        return E_INVALIDARG;
    // Besides checking, this fills in `texture` and `level`. The view is built from those two
    // alone; pDesc is not read again.
    if (FAILED(hr = RenderTargetView::Validate(pResource, pDesc, &texture, &level)))
        return hr;
    return MakeInto(this, ppRTView, [&] { return new RenderTargetView(this, texture, level); });
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* pResource,
                                       const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                       ID3D11DepthStencilView** ppDepthStencilView) {
    PROBE_TRACE("CreateDepthStencilView", "%p, %p", static_cast<void*>(pResource),
                static_cast<const void*>(pDesc));
    HRESULT hr = S_OK;
    if (ClearedAndFaulted("CreateDepthStencilView", ppDepthStencilView, &hr))
        return hr;
    Texture2D* texture = nullptr;
    UINT level = 0;
    if (pResource == nullptr)
        return E_INVALIDARG;
    // As for render targets, validation resolves the resource and description to the texture and
    // mip level that the view is made from.
    if (FAILED(hr = DepthStencilView::Validate(pResource, pDesc, &texture, &level)))
        return hr;
    return MakeInto(this, ppDepthStencilView,
                    [&] { return new DepthStencilView(this, texture, level); });
}

namespace {

// MakeInto does not fit here: the bytecode must be examined before S_FALSE or a removed device can
// be answered, and a finished GL program needs deleting if the shader object cannot be made.
template <class ShaderType, class Interface>
HRESULT CreateShader(Device* device, const char* name, const void* bytecode, SIZE_T length,
                     ID3D11ClassLinkage* linkage, shaderblob::Stage stage, Interface** out) {
    HRESULT hr = S_OK;
    if (ClearedAndFaulted(name, out, &hr))
        return hr;
    // Class linkage (dynamic shader linking) is not built: the program passes none.
    if (bytecode == nullptr || linkage != nullptr)
        return E_INVALIDARG;
    // With no out-pointer or a lost device, BuildProgram gets a null device and the context is not
    // touched, yet bad bytecode still fails the call ahead of the answers below.
    const bool build = out != nullptr && !device->lost();
    if (build)
        device->MakeCurrent();
    GLuint program = 0;
    ShaderFacts facts;
    hr = layer::NoThrow([&] {
        return BuildProgram(bytecode, length, stage, name, build ? device : nullptr, &program,
                            &facts);
    });
    if (FAILED(hr))
        return hr;
    if (out == nullptr)
        return S_FALSE;
    if (device->lost())
        return DXGI_ERROR_DEVICE_REMOVED;
    hr = layer::NoThrow([&] {
        *out = new ShaderType(device, program, facts);
        return S_OK;
    });
    // Until a shader object holds the program, this function has the only record of its name and
    // must delete it.
    if (FAILED(hr))
        glDeleteProgram(program);
    return hr;
}

} // namespace

HRESULT Device::CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                   ID3D11ClassLinkage* pClassLinkage,
                                   ID3D11VertexShader** ppVertexShader) {
    PROBE_TRACE("CreateVertexShader", "%p, %zu", pShaderBytecode, size_t(BytecodeLength));
    // The name passed on serves both the fault hook and BuildProgram, and the stage constant tells
    // BuildProgram which kind of shader the bytecode has to be.
    return CreateShader<VertexShader>(this, "CreateVertexShader", pShaderBytecode, BytecodeLength,
                                      pClassLinkage, shaderblob::kVertex, ppVertexShader);
}

HRESULT Device::CreateGeometryShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                     ID3D11ClassLinkage* pClassLinkage,
                                     ID3D11GeometryShader** ppGeometryShader) {
    PROBE_TRACE("CreateGeometryShader", "%p, %zu", pShaderBytecode, size_t(BytecodeLength));
    return CreateShader<GeometryShader>(this, "CreateGeometryShader", pShaderBytecode,
                                        BytecodeLength, pClassLinkage, shaderblob::kGeometry,
                                        ppGeometryShader);
}

HRESULT Device::CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                  ID3D11ClassLinkage* pClassLinkage,
                                  ID3D11PixelShader** ppPixelShader) {
    PROBE_TRACE("CreatePixelShader", "%p, %zu", pShaderBytecode, size_t(BytecodeLength));
    return CreateShader<PixelShader>(this, "CreatePixelShader", pShaderBytecode, BytecodeLength,
                                     pClassLinkage, shaderblob::kPixel, ppPixelShader);
}

namespace {

// Shared by the three state kinds, which differ only in their types and in the `validate` function
// passed in.
template <class StateType, class Desc, class Interface>
HRESULT CreateState(Device* device, const char* name, const Desc* desc,
                    HRESULT (*validate)(const Desc*), Interface** out) {
    HRESULT hr = S_OK;
    if (ClearedAndFaulted(name, out, &hr))
        return hr;
    if (FAILED(hr = validate(desc)))
        return hr;
    return MakeInto(device, out, [&]() -> Interface* {
        // An existing state for this description is reused, as the platform does, so two calls may
        // return the same pointer. Nothing here adds a reference, so FindState's result must
        // already count the caller's.
        StateType* state = FindState(device, *desc);
        return state != nullptr ? state : new StateType(device, *desc);
    });
}

} // namespace

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                 ID3D11BlendState** ppBlendState) {
    PROBE_TRACE("CreateBlendState", "%p", static_cast<const void*>(pBlendStateDesc));
    return CreateState<BlendState>(this, "CreateBlendState", pBlendStateDesc, ValidateBlend,
                                   ppBlendState);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                        ID3D11DepthStencilState** ppDepthStencilState) {
    PROBE_TRACE("CreateDepthStencilState", "%p", static_cast<const void*>(pDepthStencilDesc));
    return CreateState<DepthStencilState>(this, "CreateDepthStencilState", pDepthStencilDesc,
                                          ValidateDepthStencil, ppDepthStencilState);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                      ID3D11RasterizerState** ppRasterizerState) {
    PROBE_TRACE("CreateRasterizerState", "%p", static_cast<const void*>(pRasterizerDesc));
    return CreateState<RasterizerState>(this, "CreateRasterizerState", pRasterizerDesc,
                                        ValidateRasterizer, ppRasterizerState);
}

} // namespace gfx
