#include "platform/linux/gfx/dxgi/swap_chain.h"

#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/device_context.h"
#include "platform/linux/gfx/d3d11/texture2d.h"
#include "platform/linux/win32/surface.h"

namespace gfx {

namespace {

constexpr UINT kMaxBuffers = 16;    // DXGI_MAX_SWAP_CHAIN_BUFFERS
constexpr UINT kKnownUsage = 0x7F0; // DXGI_USAGE_SHADER_INPUT .. DXGI_USAGE_UNORDERED_ACCESS
// Usages the platform gives a back buffer but the layer does not build:
// nothing samples, shares or writes unordered into a buffer here, and a
// read-only buffer is what the platform makes of earlier buffers, not built
// either. DISCARD_ON_PRESENT asks for nothing a discarding chain lacks.
constexpr UINT kUnbuiltUsage = DXGI_USAGE_SHADER_INPUT | 0x80 /* SHARED */ | 0x100 /* READ_ONLY */ |
                               0x400 /* UNORDERED_ACCESS */;
constexpr UINT kKnownFlags =
    DXGI_SWAP_CHAIN_FLAG_NONPREROTATED | DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
constexpr UINT kPresentDoNotSequence = 0x2; // DXGI_PRESENT_DO_NOT_SEQUENCE
constexpr UINT kPresentRestart = 0x4;       // DXGI_PRESENT_RESTART

bool IsBackBufferFormat(int32_t format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM;
}

constexpr int32_t kB8G8R8A8UnormSrgb = 91; // DXGI_FORMAT_B8G8R8A8_UNORM_SRGB

bool IsSrgb(int32_t format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == kB8G8R8A8UnormSrgb;
}

// The formats the platform can display. Any other (typeless, block-compressed,
// depth, UNKNOWN) is a wrong argument, E_INVALIDARG, at creation and in
// ResizeBuffers alike; faults in the rest of a description are invalid calls.
bool IsDisplayFormat(int32_t format) {
    switch (format) {
    case 10: // DXGI_FORMAT_R16G16B16A16_FLOAT
    case 24: // DXGI_FORMAT_R10G10B10A2_UNORM
    case 89: // DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case kB8G8R8A8UnormSrgb:
        return true;
    default:
        return false;
    }
}

bool IsFlip(DXGI_SWAP_EFFECT effect) {
    return effect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL || effect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
}

// Whether the effect keeps buffers older than the one being drawn, which
// GetBuffer would hand out: SEQUENTIAL with two or more, FLIP_SEQUENTIAL.
bool HasEarlierBuffers(DXGI_SWAP_EFFECT effect, UINT count) {
    return StoredValue(effect) == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
           (StoredValue(effect) == DXGI_SWAP_EFFECT_SEQUENTIAL && count > 1);
}

// The platform's buffer counts: 1 to 16, and at least 2 for the flip model.
bool IsBufferCount(UINT count, DXGI_SWAP_EFFECT effect) {
    return count >= (IsFlip(effect) ? 2u : 1u) && count <= kMaxBuffers;
}

// A client area's side as a buffer's: an empty one (a minimised window's)
// gives the platform's 8 pixels, and one past the largest texture the
// largest buffer, which the present stretches to the window.
UINT BufferSideFor(int clientSide) {
    constexpr int kEmptyClientSize = 8;
    if (clientSide <= 0)
        return kEmptyClientSize;
    return UINT(clientSide) < kMaxTextureSize ? UINT(clientSide) : kMaxTextureSize;
}

// A zero width or height stands for the client area's, as on the platform.
void ResolveSize(HWND window, UINT* width, UINT* height) {
    int clientWidth = 0;
    int clientHeight = 0;
    win32::GetClientSize(window, &clientWidth, &clientHeight);
    if (*width == 0)
        *width = BufferSideFor(clientWidth);
    if (*height == 0)
        *height = BufferSideFor(clientHeight);
}

D3D11_TEXTURE2D_DESC BackBufferDesc(const DXGI_SWAP_CHAIN_DESC& desc) {
    D3D11_TEXTURE2D_DESC texture{};
    texture.Width = desc.BufferDesc.Width;
    texture.Height = desc.BufferDesc.Height;
    texture.MipLevels = 1;
    texture.ArraySize = 1;
    texture.Format = desc.BufferDesc.Format;
    texture.SampleDesc = {1, 0};
    texture.Usage = D3D11_USAGE_DEFAULT;
    texture.BindFlags = (desc.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) != 0
                            ? UINT(D3D11_BIND_RENDER_TARGET)
                            : 0u;
    return texture;
}

// Whether the platform could create the described swap chain, its format
// aside; its answer to any fault here is DXGI_ERROR_INVALID_CALL.
bool IsValidSwapChainDesc(const DXGI_SWAP_CHAIN_DESC& desc) {
    const DXGI_MODE_DESC& mode = desc.BufferDesc;
    if (win32::SurfaceOf(desc.OutputWindow) == nullptr)
        return false;
    if (mode.Width > kMaxTextureSize || mode.Height > kMaxTextureSize)
        return false;
    if (StoredValue(mode.ScanlineOrdering) < DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED ||
        StoredValue(mode.ScanlineOrdering) > DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST)
        return false;
    if (StoredValue(mode.Scaling) < DXGI_MODE_SCALING_UNSPECIFIED ||
        StoredValue(mode.Scaling) > DXGI_MODE_SCALING_STRETCHED)
        return false;
    // One sample has one quality level.
    if (desc.SampleDesc.Count == 0 || (desc.SampleDesc.Count == 1 && desc.SampleDesc.Quality != 0))
        return false;
    if ((desc.BufferUsage & ~kKnownUsage) != 0 || (desc.Flags & ~kKnownFlags) != 0)
        return false;
    switch (StoredValue(desc.SwapEffect)) {
    case DXGI_SWAP_EFFECT_DISCARD:
    case DXGI_SWAP_EFFECT_SEQUENTIAL:
    case DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL:
    case DXGI_SWAP_EFFECT_FLIP_DISCARD:
        break;
    default:
        return false;
    }
    if (!IsBufferCount(desc.BufferCount, desc.SwapEffect))
        return false;
    // The flip model takes neither multisampled nor sRGB buffers.
    if (IsFlip(desc.SwapEffect) && (desc.SampleDesc.Count != 1 || IsSrgb(StoredValue(mode.Format))))
        return false;
    return true;
}

} // namespace

HRESULT ValidateSwapChainDesc(const DXGI_SWAP_CHAIN_DESC* desc) {
    if (desc == nullptr)
        return E_INVALIDARG; // D3D11CreateDeviceAndSwapChain's own check
    if (!IsValidSwapChainDesc(*desc))
        return DXGI_ERROR_INVALID_CALL;
    if (!IsDisplayFormat(StoredValue(desc->BufferDesc.Format)))
        return E_INVALIDARG;
    // Valid on the platform, but not built here (see docs/deviations.md):
    // sequential swap effects with earlier buffers for GetBuffer to hand out;
    // multisampled, sRGB and other display formats' back buffers; back
    // buffers for shader input, sharing, reading only or unordered access.
    if (HasEarlierBuffers(desc->SwapEffect, desc->BufferCount) || desc->SampleDesc.Count != 1 ||
        !IsBackBufferFormat(StoredValue(desc->BufferDesc.Format)) ||
        (desc->BufferUsage & kUnbuiltUsage) != 0)
        return DXGI_ERROR_UNSUPPORTED;
    return S_OK;
}

// The swap chain's hold on its device is one the caller sees, as on the
// platform: the device's AddRef and Release answer one more while it lives.
SwapChain::SwapChain(Device* device, const DXGI_SWAP_CHAIN_DESC& desc)
    : Child(device, 1, DeviceHold::kReported), desc_(desc) {
    ResolveSize(desc_.OutputWindow, &desc_.BufferDesc.Width, &desc_.BufferDesc.Height);
    // The window may hold a buffer's picture only while nothing needs it
    // after the present.
    win32::Surface* surface = StoredValue(desc_.SwapEffect) == DXGI_SWAP_EFFECT_DISCARD
                                  ? win32::SurfaceOf(desc_.OutputWindow)
                                  : nullptr;
    backBuffer_ = Texture2D::CreateBackBuffer(device, this, BackBufferDesc(desc_), surface);
    // DXGI's window association: Alt+Enter toggles full screen.
    win32::SetAltEnterHandler(desc_.OutputWindow, &SwapChain::ToggleFullscreen, this);
    ReportBackBuffer();
}

SwapChain::~SwapChain() {
    probe::hooks::SwapChainDestroyed(this);
    win32::SetAltEnterHandler(desc_.OutputWindow, nullptr, nullptr);
    // The platform wants a swap chain windowed before its release; one that is
    // still full screen gives the window back here, but without a WM_SIZE from
    // inside: the window procedure must not meet a swap chain being destroyed.
    // The size change reaches it later, as an ordinary event.
    if (Fullscreen())
        LeaveFullscreen();
    backBuffer_->DestroyOwned();
}

void SwapChain::ReportBackBuffer() {
    probe::hooks::BackBufferMade(this, device_, backBuffer_, int(desc_.BufferDesc.Width),
                                 int(desc_.BufferDesc.Height));
}

bool SwapChain::Answers(REFIID riid) const {
    return IsOneOf(
        riid, {&IID_IDXGISwapChain, &IID_IDXGIDeviceSubObject, &IID_IDXGIObject, &IID_IUnknown});
}

HRESULT SwapChain::Present(UINT SyncInterval, UINT Flags) {
    PROBE_TRACE("Present", "%u, 0x%x", SyncInterval, Flags);
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("Present", &hr))
        return hr;
    if (SyncInterval > 4 ||
        (Flags & ~UINT(DXGI_PRESENT_TEST | kPresentDoNotSequence | kPresentRestart)) != 0)
        return DXGI_ERROR_INVALID_CALL;
    Device* device = device_;
    device->PollReset();
    // After any loss the platform's Present answers "removed";
    // GetDeviceRemovedReason tells why.
    if (device->lost())
        return DXGI_ERROR_DEVICE_REMOVED;
    // A minimised, unmapped or fully covered window is occluded: nothing is
    // presented. One the program hid itself is presented to, as on the platform.
    // A flip-model swap chain is never told so: its present answers S_OK,
    // and draws nothing that nobody could see.
    if (win32::IsWindowOccluded(desc_.OutputWindow))
        return IsFlip(desc_.SwapEffect) ? S_OK : DXGI_STATUS_OCCLUDED;
    // A test present presents nothing and answers what a real one would.
    if ((Flags & DXGI_PRESENT_TEST) != 0)
        return S_OK;
    win32::Surface* surface = win32::SurfaceOf(desc_.OutputWindow);
    if (surface == nullptr)
        return DXGI_ERROR_INVALID_CALL;

    device->MakeCurrent();
    if (swapInterval_ != int(SyncInterval)) {
        // Not fatal: some GLX servers have no swap control and never throttle.
        win32::SetSwapInterval(int(SyncInterval));
        swapInterval_ = int(SyncInterval);
    }
    device->immediate()->Present(*backBuffer_, surface, this);
    return S_OK;
}

HRESULT SwapChain::GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) {
    PROBE_TRACE("GetBuffer", "%u", Buffer);
    if (ppSurface != nullptr)
        *ppSurface = nullptr;
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("GetBuffer", &hr))
        return hr;
    if (ppSurface == nullptr)
        return DXGI_ERROR_INVALID_CALL;
    // With the effects built (the discard ones, and SEQUENTIAL with one
    // buffer), buffer 0 alone can be reached, as on the platform.
    if (Buffer != 0)
        return DXGI_ERROR_INVALID_CALL;
    return backBuffer_->QueryInterface(riid, ppSurface);
}

bool SwapChain::Fullscreen() const {
    return fullscreen_ && win32::IsFullscreen(desc_.OutputWindow);
}

void SwapChain::LeaveFullscreen() {
    win32::LeaveFullscreen(desc_.OutputWindow);
    fullscreen_ = false;
}

HRESULT SwapChain::SetFullscreenState(BOOL Fullscreen, IDXGIOutput* pTarget) {
    PROBE_TRACE("SetFullscreenState", "%d, %p", Fullscreen, static_cast<void*>(pTarget));
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("SetFullscreenState", &hr))
        return hr;
    // There are no IDXGIOutput objects here: full screen is on the window's display.
    if (pTarget != nullptr)
        return E_INVALIDARG;
    const HWND hwnd = desc_.OutputWindow;
    const bool want = Fullscreen != FALSE;
    if (want == this->Fullscreen())
        return S_OK;
    // A destroyed window cannot go full screen (one that was full screen is
    // windowed again, which the check above answers).
    if (win32::SurfaceOf(hwnd) == nullptr)
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    if (want) {
        if (!win32::EnterFullscreen(hwnd))
            return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
        fullscreen_ = true;
    } else {
        LeaveFullscreen();
    }
    // Windows sends WM_SIZE from inside SetFullscreenState; the window
    // procedure may resize this swap chain's buffers before the call returns.
    AddInternalRef();
    win32::SyncWindowSize(hwnd);
    ReleaseInternal();
    return S_OK;
}

HRESULT SwapChain::GetFullscreenState(BOOL* pFullscreen, IDXGIOutput** ppTarget) {
    PROBE_TRACE("GetFullscreenState", "%p, %p", static_cast<void*>(pFullscreen),
                static_cast<void*>(ppTarget));
    if (ppTarget != nullptr)
        *ppTarget = nullptr;
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("GetFullscreenState", &hr))
        return hr;
    if (pFullscreen != nullptr)
        *pFullscreen = Fullscreen() ? TRUE : FALSE;
    return S_OK;
}

void SwapChain::ToggleFullscreen(void* self) {
    auto* swapChain = static_cast<SwapChain*>(self);
    BOOL fullscreen = FALSE;
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    swapChain->SetFullscreenState(!fullscreen, nullptr);
}

HRESULT SwapChain::ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                                 UINT SwapChainFlags) {
    PROBE_TRACE("ResizeBuffers", "%u, %u, %u, %d, 0x%x", BufferCount, Width, Height, int(NewFormat),
                SwapChainFlags);
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("ResizeBuffers", &hr))
        return hr;
    // The platform refuses while anything references a back buffer: the
    // texture itself, a view of it, or such a view bound to the context
    // (views hold the texture, the context holds the views), whether the
    // reference is a caller's or the layer's.
    if (backBuffer_->referenced())
        return DXGI_ERROR_INVALID_CALL;
    // Count 0 and DXGI_FORMAT_UNKNOWN keep the current ones.
    const UINT count = BufferCount != 0 ? BufferCount : desc_.BufferCount;
    const DXGI_FORMAT format =
        NewFormat != DXGI_FORMAT_UNKNOWN ? NewFormat : desc_.BufferDesc.Format;
    if (!IsBufferCount(count, desc_.SwapEffect) || !IsDisplayFormat(StoredValue(format)) ||
        (IsFlip(desc_.SwapEffect) && IsSrgb(StoredValue(format))) ||
        (SwapChainFlags & ~kKnownFlags) != 0 || Width > kMaxTextureSize || Height > kMaxTextureSize)
        return E_INVALIDARG;
    // Valid, but not built (as at creation).
    if (!IsBackBufferFormat(StoredValue(format)) || HasEarlierBuffers(desc_.SwapEffect, count))
        return DXGI_ERROR_UNSUPPORTED;
    if (device_->lost())
        return DXGI_ERROR_DEVICE_REMOVED;
    UINT width = Width;
    UINT height = Height;
    ResolveSize(desc_.OutputWindow, &width, &height);
    desc_.BufferCount = count;
    desc_.BufferDesc.Format = format;
    desc_.BufferDesc.Width = width;
    desc_.BufferDesc.Height = height;
    desc_.Flags = SwapChainFlags;
    device_->MakeCurrent();
    backBuffer_->ReplaceStorage(BackBufferDesc(desc_));
    ReportBackBuffer();
    return S_OK;
}

} // namespace gfx
