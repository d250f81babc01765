// D3D11CreateDeviceAndSwapChain: the driver-type mapping, feature levels,
// argument checks and the out-parameters.
#include "tests/d3d11/fixture.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace gfxtest {
namespace {

// A change to the program's swap-chain description and the platform's answer.
struct BadCase {
    const char* name;
    // Applied to a freshly built program description, so a case states only the fields in which it
    // differs.
    std::function<void(DXGI_SWAP_CHAIN_DESC&)> change;
    HRESULT expected = DXGI_ERROR_INVALID_CALL; // the platform's answer to an invalid description
};

// Call writes straight into the fixture's swapChain, device and context without releasing what
// they held, so ReleaseAll has to run between a successful Call and the next one. A refused Call
// also expects no live objects at all, so it fails if something made earlier is still held.
class d3d11CreateDevice : public GfxTest {
  protected:
    // Calls with every out-parameter set to garbage first, so that clearing shows.
    HRESULT Call(D3D_DRIVER_TYPE type, const D3D_FEATURE_LEVEL* levels, UINT count,
                 const DXGI_SWAP_CHAIN_DESC* desc, UINT sdk = D3D11_SDK_VERSION,
                 IDXGIAdapter* adapter = nullptr, HMODULE software = nullptr, UINT flags = 0) {
        // Not null and not an object: a refusal that returns without touching its out-parameters
        // leaves 0x1 behind, and the null checks below catch it. Starting from null, the same
        // omission would go unseen.
        auto* garbage = reinterpret_cast<void*>(uintptr_t(0x1));
        swapChain = static_cast<IDXGISwapChain*>(garbage);
        device = static_cast<ID3D11Device*>(garbage);
        context = static_cast<ID3D11DeviceContext*>(garbage);
        // Not a feature level, and not 0 either, so a refusal has to write the 0 that is checked
        // below.
        featureLevel = D3D_FEATURE_LEVEL(0x1234);
        const HRESULT hr =
            D3D11CreateDeviceAndSwapChain(adapter, type, software, flags, levels, count, sdk, desc,
                                          &swapChain, &device, &featureLevel, &context);
        // S_FALSE is a success code and would skip these checks.
        if (FAILED(hr)) {
            EXPECT_EQ(swapChain, nullptr);
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(context, nullptr);
            EXPECT_EQ(featureLevel, D3D_FEATURE_LEVEL(0));
            // A refused creation leaves nothing behind.
            EXPECT_EQ(probe::LiveObjects(), 0);
        }
        return hr;
    }

    // Each case's description answered as it expects; what a success made is released.
    void ExpectAnswers(std::initializer_list<BadCase> cases) {
        for (const BadCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Built anew for each case, so one case's change cannot leak into the next.
            DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window);
            c.change(desc);
            // WARP with the program's levels is a combination that succeeds with a good
            // description, so the answer depends on the changed field alone.
            EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, &desc), c.expected);
            // Call overwrites the pointers with garbage; objects of an S_OK case left unreleased
            // here would be lost and would upset the live count of the next refusal.
            ReleaseAll();
        }
    }
};

// One driver type asked for on one renderer, and the answer to it.
struct DriverCase {
    D3D_DRIVER_TYPE type;
    const char* renderer; // null: the real one, llvmpipe here
    HRESULT expected;
};

// HARDWARE is refused on both software renderers and taken on the Radeon. WARP is taken on
// llvmpipe and on the Radeon but not on softpipe, while REFERENCE is taken on both software
// renderers. The last three types are wrong arguments, E_INVALIDARG, rather than unsupported ones.
// Those rows also have a null renderer, so the loop ends with no pretended name in force.
const DriverCase kDrivers[] = {
    {D3D_DRIVER_TYPE_HARDWARE, nullptr, DXGI_ERROR_UNSUPPORTED},
    {D3D_DRIVER_TYPE_WARP, nullptr, S_OK},
    {D3D_DRIVER_TYPE_REFERENCE, nullptr, S_OK},
    {D3D_DRIVER_TYPE_HARDWARE, "softpipe", DXGI_ERROR_UNSUPPORTED},
    {D3D_DRIVER_TYPE_WARP, "softpipe", DXGI_ERROR_UNSUPPORTED},
    {D3D_DRIVER_TYPE_REFERENCE, "softpipe", S_OK},
    {D3D_DRIVER_TYPE_HARDWARE, "AMD Radeon RX 6600 (radeonsi, navi23)", S_OK},
    {D3D_DRIVER_TYPE_WARP, "AMD Radeon RX 6600 (radeonsi, navi23)", S_OK},
    {D3D_DRIVER_TYPE_UNKNOWN, nullptr, E_INVALIDARG},
    {D3D_DRIVER_TYPE_NULL, nullptr, E_INVALIDARG},
    {D3D_DRIVER_TYPE_SOFTWARE, nullptr, E_INVALIDARG},
};

TEST_F(d3d11CreateDevice, DriverTypesMapToTheRenderer) {
    const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window);
    for (const DriverCase& c : kDrivers) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " on " << (c.renderer ? c.renderer : "llvmpipe"));
        // Has to come before Call, since the answer to the driver type depends on the renderer's
        // name at creation.
        probe::PretendRenderer(c.renderer);
        EXPECT_EQ(Call(c.type, kProgramLevels, 3, &desc), c.expected);
        // Only a success has a level to compare; for a refusal Call has already checked that it is
        // 0.
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(featureLevel, D3D_FEATURE_LEVEL_11_0);
        }
        ReleaseAll();
        // For a success this shows that releasing the fixture's pointers frees everything, with no
        // reference left between swap chain, device and context.
        EXPECT_EQ(probe::LiveObjects(), 0);
    }
}

// The program's fallback: hardware is refused on llvmpipe, WARP then works
// in the same window, and it draws.
TEST_F(d3d11CreateDevice, WarpWorksAfterHardwareWasRefused) {
    EXPECT_EQ(CreateDevice(D3D_DRIVER_TYPE_HARDWARE), DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(CreateDevice(D3D_DRIVER_TYPE_WARP), S_OK);
    CreateBackBufferTarget();
    const float color[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(renderTarget, color);
    // The clear covers the whole target, so any pixel would do. Channels of 0 and 1 become exactly
    // 0 and 255 in eight bits, so rounding plays no part.
    EXPECT_EQ(BackBuffer().Pixel(3, 3), Rgba(255, 0, 0, 255));
}

// The context made for a refused driver type is kept for the next call on
// the same window, which the program's fallback makes at once; a call for
// another window makes a context of its own on that window.
TEST_F(d3d11CreateDevice, ARefusedDriverTypesContextServesOnlyItsOwnWindow) {
    EXPECT_EQ(CreateDevice(D3D_DRIVER_TYPE_HARDWARE), DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(CreateDevice(D3D_DRIVER_TYPE_WARP), S_OK);
    // Two creation calls but one context: WARP took over the one made for the refused HARDWARE
    // call.
    EXPECT_EQ(probe::GlContextsMade(), 1u);
    ReleaseAll();

    // Leaves a context kept for the fixture's window again, this time followed by a call for a
    // different window.
    EXPECT_EQ(CreateDevice(D3D_DRIVER_TYPE_HARDWARE), DXGI_ERROR_UNSUPPORTED);
    // 320 by 240 is the outer size, frame and caption included, so the expected picture size is
    // read from GetClientRect further down.
    HWND other = CreateWindowExW(0, L"KorvexGfxTest", L"another window", WS_OVERLAPPEDWINDOW, 0, 0,
                                 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOWNORMAL);
    // The zero width and height make the back buffer take the client size of the other window.
    const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(other, 0, 0);
    ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0,
                                            kProgramLevels, 3, D3D11_SDK_VERSION, &desc, &swapChain,
                                            &device, &featureLevel, &context),
              S_OK);
    // One context for the first pair of calls, one for the second refusal and one for the other
    // window make 3. A total of 2 would mean that a context had been reused where a new one was
    // due.
    EXPECT_EQ(probe::GlContextsMade(), 3u);
    // And it draws into that window.
    CreateBackBufferTarget();
    const float color[4] = {0, 1, 0, 1};
    context->ClearRenderTargetView(renderTarget, color);
    // Switched on before Present, so that the frame is there for LastWindowPicture to return.
    probe::KeepPresentedFrames(true);
    ASSERT_EQ(swapChain->Present(0, 0), S_OK);
    // From here on this name means the picture and hides the fixture's window handle.
    probe::Frame window;
    ASSERT_TRUE(probe::LastWindowPicture(&window));
    RECT client{};
    GetClientRect(other, &client);
    EXPECT_EQ(window.width, client.right);
    EXPECT_EQ(window.height, client.bottom);
    EXPECT_EQ(window.Pixel(3, 3), Rgba(0, 255, 0, 255));
    // The swap chain presents into the other window, so it is released before that window is
    // destroyed.
    ReleaseAll();
    DestroyWindow(other);
}

struct LevelCase {
    const char* name;
    std::vector<D3D_FEATURE_LEVEL> levels;
    // Tells a null pointer from an empty list, as levels is empty in both: null gives the default
    // list and S_OK, a real pointer with a count of 0 gives E_INVALIDARG.
    bool nullList;
    HRESULT expected;
    // Compared only when the call succeeds; the 0 in the refused rows repeats what Call checks
    // itself.
    D3D_FEATURE_LEVEL level;
};

// The order of the list decides, not the highest level: 10_1 before 11_0 gives 10_1. A known level
// that is not offered is passed over, so 11_1 before 10_0 gives 10_0, and 11_1 alone is
// DXGI_ERROR_UNSUPPORTED. A value that is no level at all, such as 0xb200, is a wrong argument
// instead.
const LevelCase kLevels[] = {
    {"null means the default list", {}, true, S_OK, D3D_FEATURE_LEVEL_11_0},
    {"the program's list",
     {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1},
     false,
     S_OK,
     D3D_FEATURE_LEVEL_11_0},
    {"first of the list",
     {D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0},
     false,
     S_OK,
     D3D_FEATURE_LEVEL_10_1},
    {"9_3 alone", {D3D_FEATURE_LEVEL_9_3}, false, S_OK, D3D_FEATURE_LEVEL_9_3},
    {"11_1 is not offered",
     {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_10_0},
     false,
     S_OK,
     D3D_FEATURE_LEVEL_10_0},
    {"nothing supported",
     {D3D_FEATURE_LEVEL_11_1},
     false,
     DXGI_ERROR_UNSUPPORTED,
     D3D_FEATURE_LEVEL(0)},
    {"unknown level", {D3D_FEATURE_LEVEL(0xb200)}, false, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
    {"empty list", {}, false, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
};

TEST_F(d3d11CreateDevice, ReportsTheFirstSupportedLevel) {
    const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window);
    for (const LevelCase& c : kLevels) {
        SCOPED_TRACE(c.name);
        // data() of an empty vector may be null, which would turn the empty-list case into the
        // null-list one. This array lends it a pointer that is not null, while the count passed
        // stays 0.
        static const D3D_FEATURE_LEVEL kNone[1] = {};
        const D3D_FEATURE_LEVEL* list =
            c.nullList ? nullptr : (c.levels.empty() ? kNone : c.levels.data());
        EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, list, UINT(c.levels.size()), &desc), c.expected);
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(featureLevel, c.level);
        }
        ReleaseAll();
    }
}

// Cases that name no answer expect DXGI_ERROR_INVALID_CALL, the default in BadCase. Several sit
// just past a limit: 0 and 17 buffers around the range of 1 to 16, and a width of 16385 over the
// 16384 limit.
TEST_F(d3d11CreateDevice, RefusesBadSwapChainDescriptions) {
    ExpectAnswers({
        {"no buffers", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferCount = 0; }},
        {"17 buffers", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferCount = 17; }},
        {"flip model with one buffer",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             // The flip model needs at least two buffers; the same effect with two is accepted in
             // the next test.
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
             d.BufferCount = 1;
         }},
        {"flip model multisampled",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             // Four samples with the flip model are an invalid call. Without it they are valid but
             // not built, so the "multisampled" case below expects DXGI_ERROR_UNSUPPORTED. This
             // combination therefore has to be recognised before the general refusal of
             // multisampling.
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
             d.SampleDesc.Count = 4;
         }},
        {"flip model in sRGB",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             // The same split as for multisampling: sRGB with the flip model is invalid, while
             // sRGB by itself is unsupported.
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
             d.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
         }},
        // A format that cannot be displayed is a wrong argument, not an invalid call.
        {"unknown format",
         [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT_UNKNOWN; }, E_INVALIDARG},
        {"depth format",
         [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT_D32_FLOAT; },
         E_INVALIDARG},
        {"scanline order",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             // The scanline orders end at 3, so 4 is the first value outside. The scaling modes
             // end at 2, hence the 3 below, and swap effect 2 is the gap between SEQUENTIAL (1)
             // and FLIP_SEQUENTIAL (3).
             d.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER(4);
         }},
        {"scaling", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Scaling = DXGI_MODE_SCALING(3); }},
        {"no samples", [](DXGI_SWAP_CHAIN_DESC& d) { d.SampleDesc.Count = 0; }},
        {"quality without samples", [](DXGI_SWAP_CHAIN_DESC& d) { d.SampleDesc.Quality = 1; }},
        {"unknown usage", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage |= 0x1; }},
        {"swap effect", [](DXGI_SWAP_CHAIN_DESC& d) { d.SwapEffect = DXGI_SWAP_EFFECT(2); }},
        {"unknown flag", [](DXGI_SWAP_CHAIN_DESC& d) { d.Flags = 0x10000; }},
        {"no window", [](DXGI_SWAP_CHAIN_DESC& d) { d.OutputWindow = nullptr; }},
        {"dead window",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             // Not null, so unlike the case before it this one is refused only if the handle is
             // checked for being a real window.
             d.OutputWindow = reinterpret_cast<HWND>(uintptr_t(0x777));
         }},
        {"too wide", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Width = 16385; }},
        // Valid, but not built here: refused at creation, never half made.
        {"sequential, three buffers",
         [](DXGI_SWAP_CHAIN_DESC& d) { d.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL; },
         DXGI_ERROR_UNSUPPORTED},
        {"flip sequential",
         [](DXGI_SWAP_CHAIN_DESC& d) { d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL; },
         DXGI_ERROR_UNSUPPORTED},
        {"multisampled", [](DXGI_SWAP_CHAIN_DESC& d) { d.SampleDesc.Count = 4; },
         DXGI_ERROR_UNSUPPORTED},
        {"sRGB",
         [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB; },
         DXGI_ERROR_UNSUPPORTED},
        {"half-float display format",
         [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT(10); },
         DXGI_ERROR_UNSUPPORTED},
        {"shared", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage |= 0x80; }, DXGI_ERROR_UNSUPPORTED},
        {"unordered access", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage |= 0x400; },
         DXGI_ERROR_UNSUPPORTED},
    });
}

// What the platform takes although it looks odd: a rate over zero (60/0),
// a flip model with two buffers, and a sequential one with a single buffer.
TEST_F(d3d11CreateDevice, TakesOddButValidSwapChainDescriptions) {
    // S_OK is spelled out in each case, because BadCase expects a refusal by default.
    ExpectAnswers({
        {"rate over zero",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             // A denominator of 0 is accepted, so code that reads the rate cannot divide by it
             // unchecked.
             d.BufferDesc.RefreshRate = {60, 0};
         },
         S_OK},
        {"flip discard, two buffers",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
             d.BufferCount = 2;
         },
         S_OK},
        {"sequential, one buffer",
         [](DXGI_SWAP_CHAIN_DESC& d) {
             // Both fields matter: with the buffer count left as the program has it, this effect
             // is the "sequential, three buffers" refusal above.
             d.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL;
             d.BufferCount = 1;
         },
         S_OK},
    });
}

// Each call spoils one argument of a call that otherwise succeeds, so the refusal can only come
// from that argument.
TEST_F(d3d11CreateDevice, RefusesBadArguments) {
    const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window);
    // Points at no object, so the adapter has to be refused without calling through it.
    auto* fake = reinterpret_cast<IDXGIAdapter*>(uintptr_t(0x10));
    EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, &desc, 6), E_INVALIDARG);
    EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, &desc, D3D11_SDK_VERSION, fake),
              E_INVALIDARG);
    // A software module goes only with D3D_DRIVER_TYPE_SOFTWARE, so any module given with WARP is
    // refused.
    EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, &desc, D3D11_SDK_VERSION, nullptr,
                   reinterpret_cast<HMODULE>(uintptr_t(0x20))),
              E_INVALIDARG);
    EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, &desc, D3D11_SDK_VERSION, nullptr,
                   nullptr, 0x40000000),
              E_INVALIDARG);
    // The platform allows a null description and makes a device without a swap chain. Here it is
    // refused on purpose, as the device-needs-a-window entry in tests/conformance/suite.h
    // explains.
    EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, nullptr), E_INVALIDARG);
}

// The out-parameters are optional, as on the platform; a call that asks for
// nothing answers S_FALSE, and whatever is not handed out is not kept alive.
TEST_F(d3d11CreateDevice, OutParametersAreOptional) {
    const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window);
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, &desc, nullptr, nullptr, &level,
                                            nullptr),
              S_FALSE);
    // The level is written even though the answer is S_FALSE; asking for it alone does not count
    // as asking for an object.
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    EXPECT_EQ(probe::LiveObjects(), 0);

    // A context alone keeps its device alive for its own use.
    ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, &desc, nullptr, nullptr, nullptr,
                                            &context),
              S_OK);
    EXPECT_EQ(probe::LiveObjects(), 2); // the context and its device
    // The context held the last reference to its device, so this one release takes the count from
    // 2 to 0.
    ReleaseAndClear(context);
    EXPECT_EQ(probe::LiveObjects(), 0);
}

// A zero width or height stands for the client area's at the time of the call.
TEST_F(d3d11CreateDevice, ZeroSizeMeansTheClientSize) {
    ASSERT_TRUE(probe::ResizeWindow(window, 500, 300));
    struct Case {
        UINT width, height;
        UINT expectedWidth, expectedHeight;
    };
    // Each dimension is filled in on its own: 0 by 100 becomes 500 by 100, and 64 by 0 becomes 64
    // by 300.
    for (const Case& c : {Case{0, 0, 500, 300}, Case{0, 100, 500, 100}, Case{64, 0, 64, 300}}) {
        DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window, c.width, c.height);
        ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr,
                                                0, D3D11_SDK_VERSION, &desc, &swapChain, &device,
                                                nullptr, &context),
                  S_OK);
        // The size is read from the back buffer itself, which shows what was really made rather
        // than what was asked for.
        ID3D11Texture2D* backBuffer = nullptr;
        ASSERT_EQ(
            swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&backBuffer)),
            S_OK);
        D3D11_TEXTURE2D_DESC texture{};
        backBuffer->GetDesc(&texture);
        EXPECT_EQ(texture.Width, c.expectedWidth);
        EXPECT_EQ(texture.Height, c.expectedHeight);
        // GetBuffer handed out a reference of its own, which ReleaseAll does not know about.
        backBuffer->Release();
        ReleaseAll();
    }
}

TEST_F(d3d11CreateDevice, InjectedFaultIsReturnedWithNothingMade) {
    probe::FailCall("D3D11CreateDeviceAndSwapChain", 1, E_OUTOFMEMORY);
    const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(window);
    // Call also checks the cleared out-parameters and the live count, which is what shows that
    // nothing was made. The second call, with the same arguments, then succeeds: the fault strikes
    // once and leaves the window usable.
    EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, &desc), E_OUTOFMEMORY);
    EXPECT_EQ(Call(D3D_DRIVER_TYPE_WARP, kProgramLevels, 3, &desc), S_OK);
}

// `make test` runs the suite once on each driver it names here: a run that
// asked for zink must not pass on llvmpipe by a fallback.
TEST_F(d3d11CreateDevice, DrawsOnTheDriverTheRunAskedFor) {
    const char* wanted = std::getenv("KORVEX_TEST_RENDERER");
    // An empty name is skipped like a missing one; as a prefix of length 0 it would match every
    // renderer.
    if (wanted == nullptr || *wanted == '\0')
        GTEST_SKIP() << "KORVEX_TEST_RENDERER names no driver";
    ASSERT_EQ(CreateDevice(), S_OK);
    // glGetString needs a current GL context, so the device has to be created first.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    // Only the beginning is compared, since the renderer string may go on with further details:
    // "zink" accepts any string that starts with it, and case matters.
    EXPECT_EQ(std::strncmp(renderer, wanted, std::strlen(wanted)), 0) << renderer;
}

} // namespace
} // namespace gfxtest
