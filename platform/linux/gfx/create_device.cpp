// D3D11CreateDeviceAndSwapChain: one GL 4.5 core context on the output
// window, shared by the device, its immediate context and the swap chain.
#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/device_context.h"
#include "platform/linux/gfx/dxgi/swap_chain.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/base/no_throw.h"
#include "platform/linux/base/text.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/win32/surface.h"

#include <string>

namespace {

// D3D11_CREATE_DEVICE_* flags that the 11.0 runtime knows; they change nothing here.
constexpr UINT kKnownCreateFlags = 0x1 | 0x2 | 0x8 | 0x20 | 0x40 | 0x80 | 0x100 | 0x800;

// The platform's list when the caller gives none.
const D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                            D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

bool IsKnownLevel(int32_t level) {
    switch (level) {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_3:
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1:
    case D3D_FEATURE_LEVEL_11_0:
    case D3D_FEATURE_LEVEL_11_1:
        return true;
    }
    return false;
}

// GL 4.5 core (geometry shaders included) gives every level up to 11_0;
// 11_1's features are not built.
bool IsSupportedLevel(D3D_FEATURE_LEVEL level, bool gl45Core) {
    return gl45Core && level != D3D_FEATURE_LEVEL_11_1;
}

win32::GlContext CreateContext(win32::Surface* surface, bool* robust) {
    // Lose-context-on-reset robustness is what lets a GPU reset be seen as
    // the platform's hung or reset device.
    gfx::GiveNewThreadsCompileStack();
    win32::GlContext context = win32::CreateGlContext(surface, true);
    if (context == nullptr)
        context = win32::CreateGlContext(surface, false);
    *robust = false;
    if (context != nullptr) {
        GLint strategy = 0;
        glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
        *robust = strategy == GL_LOSE_CONTEXT_ON_RESET;
    }
    return context;
}

// NOTE: a context made for a driver type that the renderer does not fit is
// kept for the next call on the same window rather than destroyed: callers
// fall back from HARDWARE to WARP on the same window at once (the program
// does), and a GL context costs milliseconds to make. A call for another
// window destroys it; SDL unbinds it if its window goes first.
struct SpareContext {
    uint32_t surface = 0; // its serial
    win32::GlContext gl = nullptr;
    bool robust = false;
};
SpareContext spare;

// Called only after TakeContext in the same call, so no other is kept. It
// stays current: making it current again on the same window costs
// milliseconds.
void KeepSpare(win32::Surface* surface, win32::GlContext context, bool robust) {
    spare = SpareContext{win32::SurfaceSerial(surface), context, robust};
}

// The kept context if it was made on this window, else a new one.
win32::GlContext TakeContext(win32::Surface* surface, bool* robust) {
    const SpareContext kept = spare;
    spare = SpareContext{};
    if (kept.gl != nullptr) {
        // It stayed current: making it current again costs milliseconds.
        if (kept.surface == win32::SurfaceSerial(surface) &&
            (win32::CurrentGlContext() == kept.gl ||
             win32::MakeGlContextCurrent(surface, kept.gl))) {
            *robust = kept.robust;
            return kept.gl;
        }
        win32::DeleteGlContext(surface, kept.gl);
    }
    return CreateContext(surface, robust);
}

bool IsGl45Core() {
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    return epoxy_is_desktop_gl() && epoxy_gl_version() >= 45 &&
           (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

// What the layer needs and what the driver offers, on the debug channel as
// the platform's runtime writes its errors there, since nothing else would
// tell the user that it is the driver that falls short. Once a process: the
// program asks again for each driver type.
bool offeredGlReported = false;

void ReportOfferedGl(win32::Surface* surface, win32::GlContext offered) {
    if (offeredGlReported)
        return;
    offeredGlReported = true;
    win32::GlContext context = offered ? offered : win32::CreateOfferedGlContext(surface);
    std::string line = "D3D11 ERROR: D3D11CreateDeviceAndSwapChain: OpenGL 4.5 core is needed; ";
    if (context == nullptr) {
        line += "the driver makes no OpenGL context on this window\n";
    } else {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        line += std::string("the driver offers OpenGL ") + (version ? version : "(no version)") +
                " on " + (renderer ? renderer : "(no renderer)") + "\n";
    }
    OutputDebugStringW(text::WideFromUtf8(line.c_str()).c_str());
    if (context != nullptr && context != offered)
        win32::DeleteGlContext(surface, context);
}

bool DriverTypeFits(D3D_DRIVER_TYPE type, gfx::RendererTier tier) {
    // HARDWARE needs a GPU, as on a machine without one; WARP takes a fast
    // software rasterizer or better; REFERENCE takes anything.
    switch (type) {
    case D3D_DRIVER_TYPE_HARDWARE:
        return tier == gfx::RendererTier::kHardware;
    case D3D_DRIVER_TYPE_WARP:
        return tier != gfx::RendererTier::kReference;
    default:
        return true;
    }
}

HRESULT ValidateArguments(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                          const DXGI_SWAP_CHAIN_DESC* desc) {
    // No IDXGIAdapter objects exist here, and no software rasterizer modules.
    if (adapter != nullptr || software != nullptr)
        return E_INVALIDARG;
    if (type != D3D_DRIVER_TYPE_HARDWARE && type != D3D_DRIVER_TYPE_WARP &&
        type != D3D_DRIVER_TYPE_REFERENCE)
        return E_INVALIDARG;
    if ((flags & ~kKnownCreateFlags) != 0 || sdkVersion != D3D11_SDK_VERSION)
        return E_INVALIDARG;
    if (levels != nullptr) {
        if (levelCount == 0)
            return E_INVALIDARG;
        for (UINT i = 0; i < levelCount; ++i) {
            if (!IsKnownLevel(gfx::StoredValue(levels[i])))
                return E_INVALIDARG;
        }
    }
    // The GL context lives on the output window, so a description is needed
    // even when no swap chain is asked for.
    return gfx::ValidateSwapChainDesc(desc);
}

} // namespace

extern "C" HRESULT WINAPI D3D11CreateDeviceAndSwapChain(
    IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
    const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
    const DXGI_SWAP_CHAIN_DESC* pSwapChainDesc, IDXGISwapChain** ppSwapChain,
    ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
    ID3D11DeviceContext** ppImmediateContext) {
    PROBE_TRACE("D3D11CreateDeviceAndSwapChain", "%p, %d, %p, 0x%x, %p, %u, %u, %p",
                static_cast<void*>(pAdapter), int(DriverType), static_cast<void*>(Software), Flags,
                static_cast<const void*>(pFeatureLevels), FeatureLevels, SDKVersion,
                static_cast<const void*>(pSwapChainDesc));
    if (ppSwapChain != nullptr)
        *ppSwapChain = nullptr;
    if (ppDevice != nullptr)
        *ppDevice = nullptr;
    if (pFeatureLevel != nullptr)
        *pFeatureLevel = D3D_FEATURE_LEVEL(0);
    if (ppImmediateContext != nullptr)
        *ppImmediateContext = nullptr;
    HRESULT hr = S_OK;
    if (probe::hooks::Fault("D3D11CreateDeviceAndSwapChain", &hr))
        return hr;
    hr = ValidateArguments(pAdapter, DriverType, Software, Flags, pFeatureLevels, FeatureLevels,
                           SDKVersion, pSwapChainDesc);
    if (FAILED(hr))
        return hr;
    const D3D_FEATURE_LEVEL* levels = pFeatureLevels != nullptr ? pFeatureLevels : kDefaultLevels;
    const UINT levelCount = pFeatureLevels != nullptr ? FeatureLevels : UINT(6);

    win32::Surface* surface = win32::SurfaceOf(pSwapChainDesc->OutputWindow);
    bool robust = false;
    win32::GlContext gl = TakeContext(surface, &robust);
    if (gl == nullptr) {
        layer::NoThrow([&] {
            ReportOfferedGl(surface, nullptr);
            return S_OK;
        });
        return E_FAIL;
    }
    const char* renderer = probe::hooks::RendererName();
    if (renderer == nullptr)
        renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!DriverTypeFits(DriverType, gfx::TierOfRenderer(renderer))) {
        KeepSpare(surface, gl, robust);
        return DXGI_ERROR_UNSUPPORTED;
    }
    const bool gl45Core = IsGl45Core();
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    for (UINT i = 0; i < levelCount && level == 0; ++i) {
        if (IsSupportedLevel(levels[i], gl45Core))
            level = levels[i];
    }
    if (level == 0) {
        if (!gl45Core)
            layer::NoThrow([&] {
                ReportOfferedGl(surface, gl);
                return S_OK;
            });
        win32::DeleteGlContext(surface, gl);
        return DXGI_ERROR_UNSUPPORTED;
    }

    // Presents never wait for the display unless asked to.
    win32::SetSwapInterval(0);

    gfx::Device* device = nullptr;
    gfx::SwapChain* swapChain = nullptr;
    hr = layer::NoThrow([&] {
        device = new gfx::Device(surface, gl, level, robust);
        if (ppSwapChain != nullptr)
            swapChain = new gfx::SwapChain(device, *pSwapChainDesc);
        return S_OK;
    });
    if (FAILED(hr)) {
        // From its construction on, the device owns the GL context.
        if (device != nullptr)
            device->Release();
        else
            win32::DeleteGlContext(surface, gl);
        return hr;
    }
    gfx::DeviceContext* context = device->immediate();
    if (swapChain != nullptr && !pSwapChainDesc->Windowed)
        swapChain->SetFullscreenState(TRUE, nullptr);

    if (pFeatureLevel != nullptr)
        *pFeatureLevel = level;
    const bool anything =
        ppSwapChain != nullptr || ppDevice != nullptr || ppImmediateContext != nullptr;
    if (ppSwapChain != nullptr)
        *ppSwapChain = swapChain;
    if (ppImmediateContext != nullptr) {
        context->AddRef();
        *ppImmediateContext = context;
    }
    if (ppDevice != nullptr)
        *ppDevice = device;
    else
        device->Release();
    // Nothing asked for: the platform answers whether it would have worked.
    return anything ? S_OK : S_FALSE;
}
