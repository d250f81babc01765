// The renderer's creation, teardown, back-buffer resources and frame, through
// the probe's trace of the real layer.
#include "scene/scene_constants.h"
#include "tests/support/program.h"

#include <cstdlib>
#include <cstring>

namespace {

using testprogram::ProgramTest;
using testprogram::TracedArgs;
using testprogram::TracedCalls;

// Drives the real renderer functions against a real window and checks the process-wide records
// they fill, along with the calls the probe logs. The base fixture makes a fresh window before a
// test and tears everything down after it, so a test starts with no renderer and calls
// InitDirect3D itself or through StartRenderer. Tests that look at calls switch tracing on just
// before the step of interest, so earlier calls stay out of the log. Failure tests arm a fault by
// call name and occurrence, then check the returned code, the fields left filled and the count of
// live layer objects.
class RendererTest : public ProgramTest {};

// The interface fields in the order InitDirect3D fills them.
std::vector<IUnknown*> CreatedObjects() {
    // Copies the pointers as they are now, so a list taken before InitDirect3D or CleanupDirect3D
    // goes stale; callers ask again after each change. The order matters, because the object
    // counts in the failing-step table are positions in this list.
    return {
        renderer.device,           renderer.context,
        renderer.swapChain,        renderer.vertexShader,
        renderer.geometryShader,   renderer.pixelShader,
        renderer.constantBuffer,   renderer.blendState,
        renderer.rasterizerState,  renderer.depthStencilState,
        renderer.renderTargetView, renderer.depthStencilTexture,
        renderer.depthStencilView,
    };
}

// Counts up to the first null only. An object filled after a gap is not counted, so a caller that
// needs the rest to be null must check that itself.
size_t PresentPrefix() {
    size_t present = 0;
    for (IUnknown* object : CreatedObjects()) {
        if (object == nullptr)
            break;
        ++present;
    }
    return present;
}

// Looks at the fields alone: a pointer cleared without a Release would still pass. That is why the
// tests pair it with probe::LiveObjects().
bool AllNull() {
    for (IUnknown* object : CreatedObjects()) {
        if (object != nullptr)
            return false;
    }
    return true;
}

TEST_F(RendererTest, CreatesEverythingInOrder) {
    // Tracing starts after SetUp has made the window, so calls made while creating it cannot
    // appear in the list.
    probe::StartTrace();
    ASSERT_EQ(InitDirect3D(), S_OK);
    const std::vector<std::string> expected = {
        "GetClientRect",
        "D3D11CreateDeviceAndSwapChain", // hardware: there is no GPU here
        "D3D11CreateDeviceAndSwapChain", // WARP
        "D3DX11CompileFromFileW",
        "CreateVertexShader",
        "D3DX11CompileFromFileW",
        "CreateGeometryShader",
        "D3DX11CompileFromFileW",
        "CreatePixelShader",
        "CreateBuffer",
        "CreateBlendState",
        "CreateRasterizerState",
        "CreateDepthStencilState",
        "GetBuffer",
        "GetDesc",
        "CreateRenderTargetView",
        "CreateTexture2D",
        "CreateDepthStencilView",
    };
    // The filter names the same calls as the expected list, so a repeated or misplaced one fails
    // the comparison, while calls outside it, such as Release, are ignored.
    EXPECT_EQ(
        TracedCalls({"GetClientRect", "D3D11CreateDeviceAndSwapChain", "D3DX11CompileFromFileW",
                     "CreateVertexShader", "CreateGeometryShader", "CreatePixelShader",
                     "CreateBuffer", "CreateBlendState", "CreateRasterizerState",
                     "CreateDepthStencilState", "GetBuffer", "GetDesc", "CreateRenderTargetView",
                     "CreateTexture2D", "CreateDepthStencilView"}),
        expected);
    EXPECT_EQ(PresentPrefix(), CreatedObjects().size());
    EXPECT_EQ(renderer.featureLevel, D3D_FEATURE_LEVEL_11_0);

    const std::vector<std::string> compiles = TracedArgs("D3DX11CompileFromFileW");
    // Fatal on a mismatch, because the loop below indexes three entries.
    ASSERT_EQ(compiles.size(), 3u);
    const char* entries[][2] = {{"VS", "vs_4_0"}, {"GS", "gs_4_0"}, {"PS", "ps_4_0"}};
    for (size_t i = 0; i < 3; ++i) {
        // The search is case-sensitive, so "VS" has to come from the entry point and cannot be
        // satisfied by the profile "vs_4_0".
        EXPECT_NE(compiles[i].find(entries[i][0]), std::string::npos) << compiles[i];
        EXPECT_NE(compiles[i].find(entries[i][1]), std::string::npos) << compiles[i];
        EXPECT_NE(compiles[i].find("0x810"), std::string::npos) << compiles[i];
        EXPECT_NE(compiles[i].find("..\\misc\\D3D11Korvex.sh"), std::string::npos) << compiles[i];
    }
}

// The swap chain starts at the client size of the moment, the depth buffer
// matches the back buffer, and nothing is bound yet.
TEST_F(RendererTest, BackBufferResourcesFollowTheClientArea) {
    ASSERT_TRUE(probe::ResizeWindow(app.window, 500, 300));
    MSG msg;
    // Handles the messages of the resize before the renderer exists, so the sizes checked below
    // come from creation and not from a later WM_SIZE.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    StartRenderer();

    ID3D11Texture2D* backBuffer = nullptr;
    ASSERT_EQ(renderer.swapChain->GetBuffer(0, IID_ID3D11Texture2D,
                                            reinterpret_cast<void**>(&backBuffer)),
              S_OK);
    D3D11_TEXTURE2D_DESC back;
    backBuffer->GetDesc(&back);
    // GetBuffer added a reference that the test owns. It must go back, or the back buffer would
    // outlive teardown and fail the live-object check; the description is a plain copy and stays
    // usable.
    ReleaseAndClear(backBuffer);
    D3D11_TEXTURE2D_DESC depth;
    renderer.depthStencilTexture->GetDesc(&depth);

    EXPECT_EQ(back.Width, 500u);
    EXPECT_EQ(back.Height, 300u);
    EXPECT_EQ(back.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Compared with the back buffer, not with literals: Direct3D 11 needs a render target and a
    // depth view bound together to agree in size and sample settings.
    EXPECT_EQ(depth.Width, back.Width);
    EXPECT_EQ(depth.Height, back.Height);
    EXPECT_EQ(depth.SampleDesc.Count, back.SampleDesc.Count);
    EXPECT_EQ(depth.SampleDesc.Quality, back.SampleDesc.Quality);
    EXPECT_EQ(depth.Format, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(depth.MipLevels, 1u);
    EXPECT_EQ(depth.ArraySize, 1u);
    EXPECT_EQ(depth.BindFlags, UINT(D3D11_BIND_DEPTH_STENCIL));
    EXPECT_EQ(renderer.viewport.Width, 500.0f);
    EXPECT_EQ(renderer.viewport.Height, 300.0f);
}

struct FailingStep {
    const char* call;
    // Counts from 1 among calls of the same name. {"D3DX11CompileFromFileW", 2, 4} fails the
    // geometry shader's compile, when device, context, swap chain and vertex shader exist, hence
    // 4.
    unsigned nth;
    size_t objectsLeft; // how many of CreatedObjects() are present afterwards
};

// Each step that fails returns its own code at once and leaves what came
// before it for CleanupDirect3D.
TEST_F(RendererTest, EachFailingStepReturnsItsCodeAndLeavesThePrefix) {
    // GetBuffer and CreateRenderTargetView both leave 10, since the back buffer fetched between
    // them is not one of the listed objects.
    const FailingStep steps[] = {
        {"D3DX11CompileFromFileW", 1, 3},
        {"CreateVertexShader", 1, 3},
        {"D3DX11CompileFromFileW", 2, 4},
        {"CreateGeometryShader", 1, 4},
        {"D3DX11CompileFromFileW", 3, 5},
        {"CreatePixelShader", 1, 5},
        {"CreateBuffer", 1, 6},
        {"CreateBlendState", 1, 7},
        {"CreateRasterizerState", 1, 8},
        {"CreateDepthStencilState", 1, 9},
        {"GetBuffer", 1, 10},
        {"CreateRenderTargetView", 1, 10},
        {"CreateTexture2D", 1, 11},
        {"CreateDepthStencilView", 1, 12},
    };
    const HRESULT injected = E_OUTOFMEMORY;
    for (const FailingStep& step : steps) {
        SCOPED_TRACE(std::string(step.call) + " #" + std::to_string(step.nth));
        probe::ClearFaults();
        probe::FailCall(step.call, step.nth, injected);
        EXPECT_EQ(InitDirect3D(), injected);
        EXPECT_EQ(PresentPrefix(), step.objectsLeft);
        // PresentPrefix() stops at the first null, so this loop is what shows that nothing beyond
        // the failed step was filled.
        for (size_t i = step.objectsLeft; i < CreatedObjects().size(); ++i)
            EXPECT_EQ(CreatedObjects()[i], nullptr) << "object " << i;
        EXPECT_STREQ(rendererFailure.step, step.call);
        EXPECT_EQ(rendererFailure.code, injected);
        probe::ClearFaults();
        // Also readies the next round, which calls InitDirect3D again on the same window and
        // expects to start from empty fields.
        CleanupDirect3D();
        EXPECT_TRUE(AllNull());
        // Covers what the fields cannot show, such as a back-buffer reference still held when
        // CreateRenderTargetView fails.
        EXPECT_EQ(probe::LiveObjects(), 0);
    }
}

// The driver types InitDirect3D tries, in order, on llvmpipe, where HARDWARE
// is refused: 1 HARDWARE, 5 WARP, 2 REFERENCE.
struct DriverFallback {
    const char* name;
    std::vector<std::pair<unsigned, HRESULT>> faults; // the nth creation fails with
    // When every attempt fails this is the last one's code: in the third case E_FAIL and
    // E_OUTOFMEMORY give way to DXGI_ERROR_UNSUPPORTED.
    HRESULT result;
    std::vector<int> tried;
};
// An empty fault list still expects two attempts, because the layer refuses HARDWARE by itself.
// Adding a fault on attempt 2 stops WARP as well and gives 1, 5, 2.
const DriverFallback kDriverFallbacks[] = {
    {"HARDWARE refused, WARP taken", {}, S_OK, {1, 5}},
    {"WARP fails too, REFERENCE taken", {{2, E_FAIL}}, S_OK, {1, 5, 2}},
    {"all fail: the REFERENCE attempt's code",
     {{1, E_FAIL}, {2, E_OUTOFMEMORY}, {3, DXGI_ERROR_UNSUPPORTED}},
     DXGI_ERROR_UNSUPPORTED,
     {1, 5, 2}},
};

// The driver type, the second argument of a traced creation.
int DriverTypeOf(const std::string& args) {
    // Skips the comma and the space, then atoi reads digits up to the next non-digit: "X, 5, Y"
    // gives 5. Without a separator the result is -1, which no case expects.
    const size_t comma = args.find(", ");
    return comma == std::string::npos ? -1 : std::atoi(args.c_str() + comma + 2);
}

TEST_F(RendererTest, FallsBackThroughTheDriverTypes) {
    for (const DriverFallback& fallback : kDriverFallbacks) {
        SCOPED_TRACE(fallback.name);
        // Drops the previous case's creations, which would otherwise be counted among this case's
        // attempts.
        probe::ClearTrace();
        probe::StartTrace();
        for (const auto& [call, hr] : fallback.faults)
            probe::FailCall("D3D11CreateDeviceAndSwapChain", call, hr);
        EXPECT_EQ(InitDirect3D(), fallback.result);
        std::vector<int> tried;
        for (const std::string& args : TracedArgs("D3D11CreateDeviceAndSwapChain"))
            tried.push_back(DriverTypeOf(args));
        EXPECT_EQ(tried, fallback.tried);
        // Unlike a failure in a later step, which leaves the earlier objects in place, a failed
        // device creation leaves every field null.
        if (FAILED(fallback.result)) {
            EXPECT_TRUE(AllNull());
        }
        probe::StopTrace();
        probe::ClearFaults();
        CleanupDirect3D();
        EXPECT_EQ(probe::LiveObjects(), 0);
    }
}

TEST_F(RendererTest, CleanupOnAnEmptyRecordDoesNothing) {
    probe::StartTrace();
    CleanupDirect3D();
    CleanupDirect3D();
    // The whole trace is checked without a name filter, so even a ClearState on an empty record
    // would fail here.
    EXPECT_TRUE(probe::Trace().empty());
}

// Teardown goes windowed first, then releases in its fixed order, keeps the
// depth switch, and can run twice.
TEST_F(RendererTest, CleanupLeavesFullScreenFirstAndReleasesEverything) {
    StartRenderer();
    // Done before tracing starts, so the one SetFullscreenState in the trace is the one made by
    // cleanup.
    ASSERT_EQ(renderer.swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    // The fixture sets this to true, so false can only survive if cleanup leaves the field alone.
    renderer.depthEnabled = false;
    probe::StartTrace();
    CleanupDirect3D();
    const std::vector<std::string> calls = TracedCalls({"ClearState", "SetFullscreenState"});
    EXPECT_EQ(calls, (std::vector<std::string>{"ClearState", "SetFullscreenState"}));
    const std::vector<std::string> fullscreen = TracedArgs("SetFullscreenState");
    ASSERT_EQ(fullscreen.size(), 1u);
    // rfind with position 0 matches only at the start of the string, so this asks that the first
    // argument is 0, that is FALSE.
    EXPECT_EQ(fullscreen[0].rfind("0", 0), 0u) << fullscreen[0];
    // No object goes before the swap chain is windowed, and the renderer's
    // thirteen go after it (the resize that windowing causes releases more).
    const auto& trace = probe::Trace();
    bool windowed = false;
    int releasedAfter = 0;
    for (const probe::TraceCall& call : trace) {
        // Once set the flag stays set, so each Release is judged by whether the switch came
        // earlier in the trace.
        windowed = windowed || call.name == "SetFullscreenState";
        if (call.name == "Release") {
            EXPECT_TRUE(windowed) << "a Release before SetFullscreenState";
            releasedAfter += windowed ? 1 : 0;
        }
    }
    EXPECT_GE(releasedAfter, 13);
    EXPECT_TRUE(AllNull());
    EXPECT_FALSE(renderer.depthEnabled);
    EXPECT_EQ(probe::LiveObjects(), 0);
    CleanupDirect3D();
    EXPECT_EQ(probe::LiveObjects(), 0);
}

// Checks the scales and depth terms as stored in staging; only the x scale depends on the window's
// shape. With 1.0526316 and -1.0526316, and w taking the view depth z, depth 1 maps to 0 and depth
// 20 to (21.052632 - 1.0526316) / 20 = 1.
void ExpectStoredProjectionRow0(float xScale) {
    EXPECT_FLOAT_EQ(staging.Projection[0][0], xScale);
    EXPECT_FLOAT_EQ(staging.Projection[1][1], 3.732051f);
    EXPECT_FLOAT_EQ(staging.Projection[2][2], 1.0526316f);
    EXPECT_FLOAT_EQ(staging.Projection[2][3], -1.0526316f);
    EXPECT_FLOAT_EQ(staging.Projection[3][2], 1.0f);
}

struct ResizeCase {
    int width;
    int height;
    // The fixed y scale times height over width: 3.732051 * 600 / 800 = 2.799038, and 3.732051 *
    // 400 / 1024 = 1.457832.
    float xScale;
};

TEST_F(RendererTest, ResizeRebuildsViewportAndProjection) {
    StartRenderer();
    const ResizeCase cases[] = {
        {800, 600, 2.799038f},
        {1024, 400, 1.457832f},
        {640, 480, 2.799038f},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Calls the window procedure directly, with the width in the low word and the height in
        // the high word, so the handler has run by the time the checks start.
        WindowProc(app.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width, c.height));
        EXPECT_EQ(renderer.viewport.TopLeftX, 0.0f);
        EXPECT_EQ(renderer.viewport.TopLeftY, 0.0f);
        EXPECT_EQ(renderer.viewport.Width, float(c.width));
        EXPECT_EQ(renderer.viewport.Height, float(c.height));
        EXPECT_EQ(renderer.viewport.MinDepth, 0.0f);
        EXPECT_EQ(renderer.viewport.MaxDepth, 1.0f);
        ExpectStoredProjectionRow0(c.xScale);
        D3D11_TEXTURE2D_DESC depth;
        renderer.depthStencilTexture->GetDesc(&depth);
        EXPECT_EQ(depth.Width, UINT(c.width));
        EXPECT_EQ(depth.Height, UINT(c.height));
    }
}

// A frame's calls in their order; the clock is read twice.
const std::vector<std::string> kFrameCalls = {
    "ClearRenderTargetView",
    "ClearDepthStencilView",
    "timeGetTime",
    "timeGetTime",
    "Map",
    "Unmap",
    "IASetInputLayout",
    "IASetPrimitiveTopology",
    "VSSetShader",
    "VSSetConstantBuffers",
    "GSSetShader",
    "GSSetConstantBuffers",
    "RSSetViewports",
    "RSSetState",
    "PSSetShader",
    "PSSetConstantBuffers",
    "OMSetRenderTargets",
    "OMSetBlendState",
    "OMSetDepthStencilState",
    "Draw",
    "Present",
};

TEST_F(RendererTest, FrameCallsInOrder) {
    StartRenderer();
    probe::StartTrace();
    EXPECT_EQ(RenderFrame(), S_OK);
    // The same list serves as filter and expectation, so a listed call that is repeated, missing
    // or out of place fails.
    EXPECT_EQ(TracedCalls(kFrameCalls), kFrameCalls);
    const std::vector<std::string> draw = TracedArgs("Draw");
    ASSERT_EQ(draw.size(), 1u);
    // Vertex count, then first vertex: 36 vertices starting at 0.
    EXPECT_EQ(draw[0], "36, 0");
    // Sync interval 0 and no flags: the frame is presented without waiting for a vertical blank.
    EXPECT_EQ(TracedArgs("Present"), (std::vector<std::string>{"0, 0x0"}));
}

// The depth view is bound only while depth buffering is on; it is cleared either way.
TEST_F(RendererTest, DepthViewIsBoundOnlyWhileEnabled) {
    StartRenderer();
    char view[32];
    // Writes the view's address as text so it can be searched for in the traced arguments; it
    // stays valid through the loop because nothing there recreates the view.
    std::snprintf(view, sizeof view, "%p", static_cast<void*>(renderer.depthStencilView));
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        renderer.depthEnabled = enabled;
        probe::ClearTrace();
        probe::StartTrace();
        EXPECT_EQ(RenderFrame(), S_OK);
        probe::StopTrace();
        const std::vector<std::string> bind = TracedArgs("OMSetRenderTargets");
        ASSERT_EQ(bind.size(), 1u);
        // Comparing with the flag tests both directions: the address must appear when depth is on
        // and be absent when it is off.
        EXPECT_EQ(bind[0].find(view) != std::string::npos, enabled) << bind[0];
        EXPECT_EQ(TracedArgs("ClearDepthStencilView").size(), 1u);
    }
}

TEST_F(RendererTest, FailingMapDrawsAndPresentsNothing) {
    StartRenderer();
    probe::StartTrace();
    probe::FailCall("Map", 1, E_OUTOFMEMORY);
    EXPECT_EQ(RenderFrame(), E_OUTOFMEMORY);
    // Clearing and both clock reads come before the constants are mapped, so they still happen;
    // the list ends at Map, with no Unmap, Draw or Present.
    const std::vector<std::string> expected = {"ClearRenderTargetView", "ClearDepthStencilView",
                                               "timeGetTime", "timeGetTime", "Map"};
    EXPECT_EQ(TracedCalls(kFrameCalls), expected);
}

// After a resize whose views could not be made, frames are skipped (nothing
// reaches the context) until a later resize brings the views back.
TEST_F(RendererTest, FramesAreSkippedUntilAFailedResizeIsMended) {
    StartRenderer();
    // Armed after the renderer has started, so the first creation it meets is the one made by the
    // resize below.
    probe::FailCall("CreateRenderTargetView", 1, E_OUTOFMEMORY);
    WindowProc(app.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(700, 500));
    ASSERT_EQ(renderer.renderTargetView, nullptr);

    probe::StartTrace();
    EXPECT_EQ(RenderFrame(), kFrameSkipped);
    EXPECT_TRUE(TracedCalls(kFrameCalls).empty());

    // The fault was for one call and is used up, so this resize can make its views without the
    // faults being cleared.
    WindowProc(app.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(720, 520));
    // Removes the resize's calls but leaves tracing on, so the Present counted below belongs to
    // the next frame.
    probe::ClearTrace();
    EXPECT_EQ(RenderFrame(), S_OK);
    EXPECT_EQ(TracedArgs("Present").size(), 1u);
    EXPECT_EQ(renderer.viewport.Width, 720.0f);
}

TEST_F(RendererTest, OcclusionIsPassedBackUnchanged) {
    StartRenderer();
    ASSERT_TRUE(probe::MinimizeWindow(app.window));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    // DXGI_STATUS_OCCLUDED is a success code, so a SUCCEEDED check could not tell it from S_OK;
    // the exact value is compared.
    EXPECT_EQ(RenderFrame(), DXGI_STATUS_OCCLUDED);
}

} // namespace
