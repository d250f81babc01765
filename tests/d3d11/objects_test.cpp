// Reference counts, interfaces, the references the context holds, argument
// checks of the creation methods, Map, and device loss.
#include "tests/d3d11/fixture.h"

#include "platform/linux/gfx/d3d11/shaders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <functional>

namespace gfxtest {
namespace {

// Drives a freshly made device, context and swap chain through their COM calls and judges the
// layer by the HRESULT, by what is left in the out-pointer and by the number of live objects that
// the probe counts. The fixture prepares only the window, so a test makes its device first, and
// the depth buffer and pipeline after it, since the device creates them. The validation tests are
// tables: a description that is accepted is copied, a field or two are changed, and the answer is
// compared with the row's. TearDown releases what the fixture's members hold and then expects no
// live objects, so whatever a test keeps in a local pointer it must release itself.
class d3d11Objects : public GfxTest {};

// GL's reset statuses (GL_GUILTY_CONTEXT_RESET and its siblings).
constexpr uint32_t kGlGuilty = 0x8253;
// The reset was not this context's doing. DeviceLossIsReported expects it to surface as
// DXGI_ERROR_DEVICE_RESET, where the guilty status surfaces as DXGI_ERROR_DEVICE_HUNG.
constexpr uint32_t kGlInnocent = 0x8254;
// A reset whose cause the driver cannot tell; it is expected to be reported like the innocent one,
// not as a hang.
constexpr uint32_t kGlUnknown = 0x8255;

TEST_F(d3d11Objects, CountsAreRealAndChildrenHoldTheirDevice) {
    ASSERT_EQ(CreateDevice(), S_OK);
    // A baseline and not a fixed number: the context and the swap chain may hold the device as
    // well, and the test only claims how the count moves from here.
    const ULONG deviceRefs = RefCount(device);
    // AddRef returns the count after adding and Release the count that is left, so with a baseline
    // of n the two calls must answer n + 1 and then n.
    EXPECT_EQ(device->AddRef(), deviceRefs + 1);
    EXPECT_EQ(device->Release(), deviceRefs);

    ID3D11Buffer* buffer = MakeConstantBuffer(16);
    ASSERT_NE(buffer, nullptr);
    // The caller has the buffer's only reference, while the buffer itself holds one on the device,
    // which is why the device's count goes up by exactly one.
    EXPECT_EQ(RefCount(buffer), 1u);
    EXPECT_EQ(RefCount(device), deviceRefs + 1);
    const int live = probe::LiveObjects();

    // Releasing the device first leaves it alive for its children, which
    // still work.
    ReleaseAndClear(device);
    // Nothing may have died: the buffer still holds the device. ReleaseAndClear has also nulled
    // the member, so the ReleaseAll in TearDown will not release the device a second time.
    EXPECT_EQ(probe::LiveObjects(), live);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    context->Unmap(buffer, 0);
    EXPECT_EQ(buffer->Release(), 0u);
    // Just the buffer goes. The device does not go with it although the buffer's reference on it
    // is given up, so the context or the swap chain must still be holding it.
    EXPECT_EQ(probe::LiveObjects(), live - 1);
}

// Asks every kind of object that the fixture makes for its own interface and for bases of it. A
// granted request must add one reference and a refused one none, so the count is back at its start
// after each row. All objects have to exist before the table is built, because the rows copy the
// member pointers.
TEST_F(d3d11Objects, QueryInterfaceAnswersTheInterfaceAndItsBases) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    struct Case {
        const char* name;
        IUnknown* object;
        std::vector<const IID*> answers;
    };
    const Case cases[] = {
        {"device", device, {&IID_ID3D11Device, &IID_IUnknown}},
        {"context", context, {&IID_ID3D11DeviceContext, &IID_ID3D11DeviceChild, &IID_IUnknown}},
        {"swap chain",
         swapChain,
         {&IID_IDXGISwapChain, &IID_IDXGIDeviceSubObject, &IID_IDXGIObject, &IID_IUnknown}},
        {"texture",
         depthTexture,
         {&IID_ID3D11Texture2D, &IID_ID3D11Resource, &IID_ID3D11DeviceChild, &IID_IUnknown}},
        {"buffer",
         paramsBuffer,
         {&IID_ID3D11Buffer, &IID_ID3D11Resource, &IID_ID3D11DeviceChild, &IID_IUnknown}},
        {"render-target view",
         renderTarget,
         {&IID_ID3D11RenderTargetView, &IID_ID3D11View, &IID_ID3D11DeviceChild, &IID_IUnknown}},
        {"depth-stencil view",
         depthView,
         {&IID_ID3D11DepthStencilView, &IID_ID3D11View, &IID_ID3D11DeviceChild, &IID_IUnknown}},
        {"vertex shader", vertexShader, {&IID_ID3D11VertexShader, &IID_ID3D11DeviceChild}},
        {"geometry shader", geometryShader, {&IID_ID3D11GeometryShader, &IID_ID3D11DeviceChild}},
        {"pixel shader", pixelShader, {&IID_ID3D11PixelShader, &IID_ID3D11DeviceChild}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ULONG refs = RefCount(c.object);
        for (const IID* iid : c.answers) {
            void* out = nullptr;
            ASSERT_EQ(c.object->QueryInterface(*iid, &out), S_OK);
            // Each interface must be answered with the object's own address, not with that of an
            // inner part. Code that casts between an interface and its bases relies on this.
            EXPECT_EQ(out, static_cast<void*>(c.object));
            EXPECT_EQ(RefCount(c.object), refs + 1);
            static_cast<IUnknown*>(out)->Release();
        }
        // Starts at a value that is not null, so that the null expected below proves that the call
        // cleared it. Starting from null, the check would pass even if the call never wrote to it.
        // The tables further down use the same trick.
        void* out = reinterpret_cast<void*>(uintptr_t(1));
        // The input layout serves as the interface that none of these objects has; the fixture
        // never creates one.
        EXPECT_EQ(c.object->QueryInterface(IID_ID3D11InputLayout, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        // The same unsupported interface now gives E_POINTER and not E_NOINTERFACE, so a null
        // out-pointer takes precedence over the question of whether the interface is known.
        EXPECT_EQ(c.object->QueryInterface(IID_ID3D11InputLayout, nullptr), E_POINTER);
        EXPECT_EQ(RefCount(c.object), refs);
    }
}

// Binding takes a reference of the layer's own: the counts a caller sees do
// not move, as on the platform, yet a bound object outlives the caller's last
// reference until it is unbound, and ClearState lets go of all of them.
TEST_F(d3d11Objects, TheContextHoldsWhatIsBound) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    // Culling is off, so the winding of the triangle drawn below does not matter.
    D3D11_RASTERIZER_DESC raster = {
        D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    // A local pointer that ReleaseAll knows nothing of; the test gives it up itself at the step
    // that checks a bound state object.
    ID3D11RasterizerState* rasterizer = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &rasterizer), S_OK);

    // The order counts: the erasures near the end of the test remove the pixel shader by its index
    // 2 and the rasterizer state by its index 6. These seven are the objects whose counts are
    // watched across the draw that binds them.
    std::vector<IUnknown*> objects = {vertexShader, geometryShader, pixelShader, paramsBuffer,
                                      renderTarget, depthView,      rasterizer};
    std::vector<ULONG> before;
    for (IUnknown* object : objects)
        before.push_back(RefCount(object));
    // Binds all seven objects, the constant buffer even twice, to the vertex and to the pixel
    // stage. Their counts must still equal those taken before, since the context's hold is kept
    // apart from the count that AddRef and Release report.
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1}), depthView, rasterizer);
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(RefCount(objects[i]), before[i]) << i;

    // A bound object outlives the caller's last reference until unbound.
    const int live = probe::LiveObjects();
    // Released directly and not through ReleaseAndClear, because the returned count is what is
    // checked: it reaches 0 for the caller while the context still keeps the object alive. The
    // member is then nulled by hand, or ReleaseAll would release it again.
    EXPECT_EQ(pixelShader->Release(), 0u);
    pixelShader = nullptr;
    EXPECT_EQ(probe::LiveObjects(), live);
    EXPECT_EQ(rasterizer->Release(), 0u);
    EXPECT_EQ(probe::LiveObjects(), live);
    // Unbinding takes away the last hold on the rasterizer state, so exactly one object dies here.
    // The pixel shader is still bound and lives on until ClearState.
    context->RSSetState(nullptr);
    EXPECT_EQ(probe::LiveObjects(), live - 1);
    context->ClearState();
    // Two fewer than before in all: the rasterizer state from the step above and now the pixel
    // shader. The other objects were unbound too, but the fixture's pointers keep them.
    EXPECT_EQ(probe::LiveObjects(), live - 2);
    // The two destroyed objects must leave the list before the last loop, since RefCount would
    // call into them. The higher index goes first: erasing 2 first would move the rasterizer state
    // from 6 to 5. Both vectors are cut alike so that their indices still match.
    objects.erase(objects.begin() + 6);
    objects.erase(objects.begin() + 2);
    before.erase(before.begin() + 6);
    before.erase(before.begin() + 2);
    // The five that remain must show their old counts after ClearState as well, so unbinding takes
    // nothing from the caller's references.
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(RefCount(objects[i]), before[i]) << i;
}

// The program's teardown order ends with no live objects, from a frame that
// bound everything.
TEST_F(d3d11Objects, ProgramTeardownLeavesNothingAlive) {
    CreateDeviceAndTarget();
    CreateDepth();
    CreatePipeline();
    DrawTriangle(Triangle({{-1, 1}, {1, 1}, {-1, -1}}, 0.5f, {1, 1, 1, 1}), depthView);
    EXPECT_EQ(swapChain->Present(0, 0), S_OK);
    // Called here so that the count can be checked inside the test. It unbinds everything before
    // it releases, and it nulls each pointer, so the second call in TearDown finds nothing left to
    // do.
    ReleaseAll();
    EXPECT_EQ(probe::LiveObjects(), 0);
}

// State objects are shared: asking again for an equal description gives the same pointer with one
// more reference. Equality is judged by what the description means and not by its bytes, which the
// second request shows with a field that differs but has no effect.
TEST_F(d3d11Objects, IdenticalStateDescriptionsGiveOneObject) {
    ASSERT_EQ(CreateDevice(), S_OK);
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    ID3D11BlendState* first = nullptr;
    ID3D11BlendState* second = nullptr;
    ID3D11BlendState* other = nullptr;
    ASSERT_EQ(device->CreateBlendState(&blend, &first), S_OK);
    // Factors of a target that does not blend are ignored, so this is the same state.
    blend.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    ASSERT_EQ(device->CreateBlendState(&blend, &second), S_OK);
    // The write mask applies whether or not the target blends, so this change does make a
    // different state.
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_RED;
    ASSERT_EQ(device->CreateBlendState(&blend, &other), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    // One reference for each of the two creation calls that returned this object, which is why
    // both first and second are released below although they are the same pointer.
    EXPECT_EQ(RefCount(first), 2u);
    first->Release();
    second->Release();
    other->Release();
}

// One row of the buffer table. `initialData` says whether the call gets a pointer to initial
// contents, and `expected` is the answer when an out-pointer is given; without one, an expected
// S_OK turns into S_FALSE.
struct BufferCase {
    const char* name;
    D3D11_BUFFER_DESC desc;
    bool initialData;
    HRESULT expected;
};

TEST_F(d3d11Objects, CreateBufferValidatesAsThePlatformDoes) {
    ASSERT_EQ(CreateDevice(), S_OK);
    const UINT cb = D3D11_BIND_CONSTANT_BUFFER;
    const UINT write = D3D11_CPU_ACCESS_WRITE;
    // A constant buffer's size must be a multiple of 16, above 0 and at most 65536. So 208 = 13 x
    // 16 passes, and 200 = 12 x 16 + 8 does not. 65552 is 65536 + 16, still a multiple of 16, so
    // that row can only be refused for passing the limit. The refused rows after it keep a good
    // size and break the rules for usage, CPU access, bind flags and misc flags instead.
    const BufferCase cases[] = {
        {"the program's buffer", {208, D3D11_USAGE_DYNAMIC, cb, write, 0, 0}, false, S_OK},
        {"largest", {65536, D3D11_USAGE_DYNAMIC, cb, write, 0, 0}, false, S_OK},
        {"default usage", {16, D3D11_USAGE_DEFAULT, cb, 0, 0, 0}, false, S_OK},
        {"immutable with data", {16, D3D11_USAGE_IMMUTABLE, cb, 0, 0, 0}, true, S_OK},
        {"empty", {0, D3D11_USAGE_DYNAMIC, cb, write, 0, 0}, false, E_INVALIDARG},
        {"not a multiple of 16", {200, D3D11_USAGE_DYNAMIC, cb, write, 0, 0}, false, E_INVALIDARG},
        {"too large", {65552, D3D11_USAGE_DYNAMIC, cb, write, 0, 0}, false, E_INVALIDARG},
        {"dynamic without write", {16, D3D11_USAGE_DYNAMIC, cb, 0, 0, 0}, false, E_INVALIDARG},
        {"dynamic with read",
         {16, D3D11_USAGE_DYNAMIC, cb, write | D3D11_CPU_ACCESS_READ, 0, 0},
         false,
         E_INVALIDARG},
        {"default with CPU access",
         {16, D3D11_USAGE_DEFAULT, cb, write, 0, 0},
         false,
         E_INVALIDARG},
        {"immutable without data", {16, D3D11_USAGE_IMMUTABLE, cb, 0, 0, 0}, false, E_INVALIDARG},
        {"staging", {16, D3D11_USAGE_STAGING, cb, write, 0, 0}, false, E_INVALIDARG},
        {"constant and vertex",
         {16, D3D11_USAGE_DYNAMIC, cb | D3D11_BIND_VERTEX_BUFFER, write, 0, 0},
         false,
         E_INVALIDARG},
        {"misc flags", {16, D3D11_USAGE_DYNAMIC, cb, write, 0x4, 0}, false, E_INVALIDARG},
        {"unknown usage", {16, D3D11_USAGE(7), cb, write, 0, 0}, false, E_INVALIDARG},
    };
    // Sixteen bytes, the full size of the immutable buffer, which is the one row that passes
    // initial data. The pitches beside it are 0 because they have no meaning for a buffer.
    const float data[4] = {};
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        ID3D11Buffer* buffer = reinterpret_cast<ID3D11Buffer*>(uintptr_t(1));
        EXPECT_EQ(device->CreateBuffer(&c.desc, c.initialData ? &initial : nullptr, &buffer),
                  c.expected);
        if (FAILED(c.expected)) {
            EXPECT_EQ(buffer, nullptr);
        }
        // Frees the buffer of an accepted row and does nothing on a refused one, whose pointer is
        // null by then.
        ReleaseAndClear(buffer);
        // A null out-pointer asks for validation alone.
        EXPECT_EQ(device->CreateBuffer(&c.desc, c.initialData ? &initial : nullptr, nullptr),
                  c.expected == S_OK ? S_FALSE : c.expected);
    }
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(nullptr, nullptr, &buffer), E_INVALIDARG);
    // Initial data that is present but points at nothing is a mistake of its own. It is tried with
    // the first row's description, which was accepted without data, so only the null pointer can
    // be the reason.
    const D3D11_SUBRESOURCE_DATA empty = {nullptr, 0, 0};
    EXPECT_EQ(device->CreateBuffer(&cases[0].desc, &empty, &buffer), E_INVALIDARG);
}

TEST_F(d3d11Objects, CreateTexture2DValidatesAsThePlatformDoes) {
    ASSERT_EQ(CreateDevice(), S_OK);
    // The accepted description that every row starts from: 640 x 480, one level, one layer,
    // D32_FLOAT, one sample, default usage, bound as depth-stencil.
    const D3D11_TEXTURE2D_DESC depth = {640,
                                        480,
                                        1,
                                        1,
                                        DXGI_FORMAT_D32_FLOAT,
                                        {1, 0},
                                        D3D11_USAGE_DEFAULT,
                                        D3D11_BIND_DEPTH_STENCIL,
                                        0,
                                        0};
    // `change` edits a copy of the accepted description, so a row states only what sets it apart
    // and cannot affect the next one.
    struct Case {
        const char* name;
        std::function<void(D3D11_TEXTURE2D_DESC&)> change;
        HRESULT expected;
    };
    // A 640 x 480 texture has ten levels: the width goes 640, 320, 160, 80, 40, 20, 10, 5, 2, 1.
    // Asking for 11 is thus one too many, while 0 asks for the full chain. In the same way 16384
    // is the largest width taken and 16385 the first refused.
    const Case cases[] = {
        {"the program's depth buffer", [](D3D11_TEXTURE2D_DESC&) {}, S_OK},
        {"depth with stencil",
         [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_D24_UNORM_S8_UINT; }, S_OK},
        {"full mip chain", [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 0; }, S_OK},
        {"largest",
         [](D3D11_TEXTURE2D_DESC& d) {
             // Only the width is put to its limit; a height of 4 keeps the texture small, at 65536
             // texels.
             d.Width = 16384;
             d.Height = 4;
         },
         S_OK},
        {"render target",
         [](D3D11_TEXTURE2D_DESC& d) {
             // Format and bind flag have to change together. A colour format with the depth flag
             // and a depth format with the render-target flag are each refused by rows of their
             // own below.
             d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
             d.BindFlags = D3D11_BIND_RENDER_TARGET;
         },
         S_OK},
        {"zero width", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; }, E_INVALIDARG},
        {"zero height", [](D3D11_TEXTURE2D_DESC& d) { d.Height = 0; }, E_INVALIDARG},
        {"too wide", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 16385; }, E_INVALIDARG},
        {"too many mips", [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 11; }, E_INVALIDARG},
        {"no array", [](D3D11_TEXTURE2D_DESC& d) { d.ArraySize = 0; }, E_INVALIDARG},
        {"unknown format", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_UNKNOWN; },
         E_INVALIDARG},
        {"colour format as depth",
         [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_R32_FLOAT; }, E_INVALIDARG},
        {"depth as render target",
         [](D3D11_TEXTURE2D_DESC& d) { d.BindFlags = D3D11_BIND_RENDER_TARGET; }, E_INVALIDARG},
        {"no bind flags", [](D3D11_TEXTURE2D_DESC& d) { d.BindFlags = 0; }, E_INVALIDARG},
        {"multisampled", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 4; }, E_INVALIDARG},
        {"no samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 0; }, E_INVALIDARG},
        {"dynamic", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_DYNAMIC; }, E_INVALIDARG},
        {"CPU access", [](D3D11_TEXTURE2D_DESC& d) { d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE; },
         E_INVALIDARG},
        {"misc flags", [](D3D11_TEXTURE2D_DESC& d) { d.MiscFlags = 0x4; }, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D11_TEXTURE2D_DESC desc = depth;
        c.change(desc);
        ID3D11Texture2D* texture = reinterpret_cast<ID3D11Texture2D*>(uintptr_t(1));
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), c.expected);
        if (SUCCEEDED(c.expected)) {
            D3D11_TEXTURE2D_DESC got{};
            texture->GetDesc(&got);
            EXPECT_EQ(got.Width, desc.Width);
            EXPECT_EQ(got.Format, desc.Format);
            // The texture reports the levels it really has. For the row that asks for 0 this must
            // be a real count and not the 0 that was passed in.
            EXPECT_GE(got.MipLevels, 1u);
        } else {
            EXPECT_EQ(texture, nullptr);
        }
        ReleaseAndClear(texture);
    }
    float pixels[4] = {};
    const D3D11_SUBRESOURCE_DATA initial = {pixels, 16, 0};
    ID3D11Texture2D* texture = nullptr;
    // The description alone is accepted, so the initial data is what gets refused here. As the
    // call must fail, the four floats need not cover a 640 x 480 texture.
    EXPECT_EQ(device->CreateTexture2D(&depth, &initial, &texture), E_INVALIDARG);
    EXPECT_EQ(device->CreateTexture2D(nullptr, nullptr, &texture), E_INVALIDARG);
    // With a null out-pointer a good description answers S_FALSE: it was checked and nothing was
    // created.
    EXPECT_EQ(device->CreateTexture2D(&depth, nullptr, nullptr), S_FALSE);
}

TEST_F(d3d11Objects, ViewsMustFitTheirResource) {
    CreateDeviceAndTarget();
    CreateDepth();
    // GetBuffer hands out a reference of its own, given back at the end of the test. The back
    // buffer and the constant buffer below must outlive the loop, because the rows use them only
    // when they run.
    ID3D11Texture2D* backBuffer = nullptr;
    ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&backBuffer)),
              S_OK);
    ID3D11Buffer* buffer = MakeConstantBuffer(16);
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    dsv.Format = DXGI_FORMAT_D32_FLOAT;
    dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    D3D11_RENDER_TARGET_VIEW_DESC rtv{};
    rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;

    struct Case {
        const char* name;
        std::function<HRESULT()> create;
        HRESULT expected;
    };
    ID3D11DepthStencilView* d = nullptr;
    ID3D11RenderTargetView* r = nullptr;
    // Makes a view, drops it at once and passes on the result, so no row leaves an object behind.
    // The description is taken by value, which gives the call an address to read. Without
    // `withDesc` the call gets null, and the view takes its format and dimension from the
    // resource.
    auto makeDsv = [&](ID3D11Resource* res, D3D11_DEPTH_STENCIL_VIEW_DESC desc, bool withDesc) {
        const HRESULT hr = device->CreateDepthStencilView(res, withDesc ? &desc : nullptr, &d);
        ReleaseAndClear(d);
        return hr;
    };
    auto makeRtv = [&](ID3D11Resource* res, D3D11_RENDER_TARGET_VIEW_DESC desc, bool withDesc) {
        const HRESULT hr = device->CreateRenderTargetView(res, withDesc ? &desc : nullptr, &r);
        ReleaseAndClear(r);
        return hr;
    };
    // Returns a changed copy and leaves `dsv` as it was, so a row can name the one field it alters
    // inside an expression. The change is `auto` because each lambda has a type of its own.
    auto with = [](D3D11_DEPTH_STENCIL_VIEW_DESC desc, auto change) {
        change(desc);
        return desc;
    };
    // The rows capture the locals by reference and do nothing until the loop calls `create`;
    // building the table creates no views.
    const Case cases[] = {
        {"depth view, no description", [&] { return makeDsv(depthTexture, dsv, false); }, S_OK},
        {"depth view, UNKNOWN format",
         [&] {
             // DXGI_FORMAT_UNKNOWN in a view's description stands for the resource's own format,
             // so it fits the D32_FLOAT texture.
             return makeDsv(depthTexture,
                            with(dsv, [](auto& v) { v.Format = DXGI_FORMAT_UNKNOWN; }), true);
         },
         S_OK},
        {"depth view of the back buffer", [&] { return makeDsv(backBuffer, dsv, true); },
         E_INVALIDARG},
        {"depth view of a buffer", [&] { return makeDsv(buffer, dsv, true); }, E_INVALIDARG},
        {"depth view of nothing", [&] { return makeDsv(nullptr, dsv, true); }, E_INVALIDARG},
        {"depth view, other format",
         [&] {
             // Being a depth format is not enough: the texture is D32_FLOAT, and a D16_UNORM view
             // of it is refused.
             return makeDsv(depthTexture,
                            with(dsv, [](auto& v) { v.Format = DXGI_FORMAT_D16_UNORM; }), true);
         },
         E_INVALIDARG},
        {"depth view, array dimension",
         [&] {
             // The dimension must be the plain 2D one, although the texture could be seen as an
             // array of one layer.
             return makeDsv(
                 depthTexture,
                 with(dsv, [](auto& v) { v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY; }),
                 true);
         },
         E_INVALIDARG},
        {"depth view, missing mip",
         [&] {
             // The depth texture was made with a single level, so slice 0 is the only one there
             // is.
             return makeDsv(depthTexture, with(dsv, [](auto& v) { v.Texture2D.MipSlice = 1; }),
                            true);
         },
         E_INVALIDARG},
        {"depth view, read-only",
         [&] { return makeDsv(depthTexture, with(dsv, [](auto& v) { v.Flags = 1; }), true); },
         E_INVALIDARG},
        {"target view with description", [&] { return makeRtv(backBuffer, rtv, true); }, S_OK},
        {"target view of the depth buffer", [&] { return makeRtv(depthTexture, rtv, false); },
         E_INVALIDARG},
        {"target view of a buffer", [&] { return makeRtv(buffer, rtv, false); }, E_INVALIDARG},
        {"target view, other format",
         [&] {
             // BGRA has the same four 8-bit channels as the back buffer's RGBA in another order,
             // and the view is still refused. The copy is changed by hand because `with` takes
             // only depth-view descriptions.
             D3D11_RENDER_TARGET_VIEW_DESC desc = rtv;
             desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
             return makeRtv(backBuffer, desc, true);
         },
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.create(), c.expected);
    }
    EXPECT_EQ(device->CreateRenderTargetView(backBuffer, nullptr, nullptr), S_FALSE);
    backBuffer->Release();
    buffer->Release();
}

// Covers the three kinds of state in turn. They differ in how they treat fields that are switched
// off: blend factors are looked at only when the target blends, while stencil operations and
// functions are checked even with the stencil test disabled.
TEST_F(d3d11Objects, StateDescriptionsAreChecked) {
    ASSERT_EQ(CreateDevice(), S_OK);
    // Blending is off and its factors and operations stay 0, which is no valid value for them. The
    // first row expects this to be accepted, so a check that looked at unused factors would refuse
    // it.
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    // A complete and valid blending target. The rows below spoil one field of it at a time, so a
    // refusal can come only from that field.
    const D3D11_RENDER_TARGET_BLEND_DESC alpha = {TRUE,
                                                  D3D11_BLEND_SRC_ALPHA,
                                                  D3D11_BLEND_INV_SRC_ALPHA,
                                                  D3D11_BLEND_OP_ADD,
                                                  D3D11_BLEND_ONE,
                                                  D3D11_BLEND_ZERO,
                                                  D3D11_BLEND_OP_ADD,
                                                  D3D11_COLOR_WRITE_ENABLE_ALL};
    struct BlendCase {
        const char* name;
        std::function<void(D3D11_BLEND_DESC&)> change;
        HRESULT expected;
    };
    // The write mask has four bits, one for each channel, so 0x10 is the first value beyond them.
    // It is refused although that row does not blend.
    const BlendCase blends[] = {
        {"the program's all-zero state", [](D3D11_BLEND_DESC&) {}, S_OK},
        {"alpha blending", [&](D3D11_BLEND_DESC& d) { d.RenderTarget[0] = alpha; }, S_OK},
        {"write mask too wide",
         [](D3D11_BLEND_DESC& d) { d.RenderTarget[0].RenderTargetWriteMask = 0x10; }, E_INVALIDARG},
        {"blending with factor 0",
         [&](D3D11_BLEND_DESC& d) {
             d.RenderTarget[0] = alpha;
             // The same 0 is accepted in the base state; it is wrong here because `alpha` turns
             // blending on.
             d.RenderTarget[0].SrcBlend = D3D11_BLEND(0);
         },
         E_INVALIDARG},
        {"colour factor for alpha",
         [&](D3D11_BLEND_DESC& d) {
             d.RenderTarget[0] = alpha;
             // A valid factor for the colour channels, but the alpha channel may not use a colour
             // factor.
             d.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_SRC_COLOR;
         },
         E_INVALIDARG},
        {"blending with op 0",
         [&](D3D11_BLEND_DESC& d) {
             d.RenderTarget[0] = alpha;
             d.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP(0);
         },
         E_INVALIDARG},
        {"bad target 3 ignored without independent blending",
         [&](D3D11_BLEND_DESC& d) {
             // Without IndependentBlendEnable the settings of target 0 serve for all targets, so
             // the invalid operation in target 3 is never used and must not cause a refusal.
             d.RenderTarget[3] = alpha;
             d.RenderTarget[3].BlendOp = D3D11_BLEND_OP(9);
         },
         S_OK},
        {"bad target 3 with independent blending",
         [&](D3D11_BLEND_DESC& d) {
             // The same bad target as in the row above; this flag alone makes it count. The
             // targets left at zero do not blend, so they cannot be what is refused.
             d.IndependentBlendEnable = TRUE;
             d.RenderTarget[3] = alpha;
             d.RenderTarget[3].BlendOp = D3D11_BLEND_OP(9);
         },
         E_INVALIDARG},
    };
    for (const BlendCase& c : blends) {
        SCOPED_TRACE(c.name);
        D3D11_BLEND_DESC desc = blend;
        c.change(desc);
        ID3D11BlendState* state = nullptr;
        EXPECT_EQ(device->CreateBlendState(&desc, &state), c.expected);
        ReleaseAndClear(state);
    }

    const D3D11_RASTERIZER_DESC raster = {
        D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    struct RasterCase {
        int fill; // as ints: values outside the enums cannot be loaded as them
        int cull;
        HRESULT expected;
    };
    // The valid fill modes are 2 and 3 and the valid cull modes 1 to 3. The refused rows therefore
    // take the value just below the fill modes and the values on either side of the cull modes.
    for (const RasterCase& c : {RasterCase{D3D11_FILL_WIREFRAME, D3D11_CULL_BACK, S_OK},
                                RasterCase{D3D11_FILL_MODE(1), D3D11_CULL_NONE, E_INVALIDARG},
                                RasterCase{D3D11_FILL_SOLID, D3D11_CULL_MODE(0), E_INVALIDARG},
                                RasterCase{D3D11_FILL_SOLID, D3D11_CULL_MODE(4), E_INVALIDARG}}) {
        D3D11_RASTERIZER_DESC desc = raster;
        desc.FillMode = D3D11_FILL_MODE(c.fill);
        desc.CullMode = D3D11_CULL_MODE(c.cull);
        ID3D11RasterizerState* state = nullptr;
        EXPECT_EQ(device->CreateRasterizerState(&desc, &state), c.expected)
            << c.fill << " " << c.cull;
        ReleaseAndClear(state);
    }

    // StencilEnable stays FALSE, yet both faces get valid operations and functions, because the
    // layer checks them all the same; left at 0 they would fail the first row. The two faces
    // differ in their function only, NEVER in front and ALWAYS behind.
    D3D11_DEPTH_STENCIL_DESC depth{};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS;
    depth.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                       D3D11_COMPARISON_NEVER};
    depth.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                      D3D11_COMPARISON_ALWAYS};
    struct DepthCase {
        const char* name;
        std::function<void(D3D11_DEPTH_STENCIL_DESC&)> change;
        HRESULT expected;
    };
    // Each bad value lies just outside its enum: a write mask is 0 or 1, and a comparison function
    // is 1 to 8, so 2, 0 and 9 are tried. The two stencil rows spoil one face each, which shows
    // that front and back are both checked.
    const DepthCase depths[] = {
        {"the program's state", [](D3D11_DEPTH_STENCIL_DESC&) {}, S_OK},
        {"write mask 2",
         [](D3D11_DEPTH_STENCIL_DESC& d) { d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK(2); },
         E_INVALIDARG},
        {"depth function 0",
         [](D3D11_DEPTH_STENCIL_DESC& d) { d.DepthFunc = D3D11_COMPARISON_FUNC(0); }, E_INVALIDARG},
        {"depth function 9",
         [](D3D11_DEPTH_STENCIL_DESC& d) { d.DepthFunc = D3D11_COMPARISON_FUNC(9); }, E_INVALIDARG},
        {"stencil op 0",
         [](D3D11_DEPTH_STENCIL_DESC& d) { d.BackFace.StencilPassOp = D3D11_STENCIL_OP(0); },
         E_INVALIDARG},
        {"stencil function 0",
         [](D3D11_DEPTH_STENCIL_DESC& d) { d.FrontFace.StencilFunc = D3D11_COMPARISON_FUNC(0); },
         E_INVALIDARG},
    };
    for (const DepthCase& c : depths) {
        SCOPED_TRACE(c.name);
        D3D11_DEPTH_STENCIL_DESC desc = depth;
        c.change(desc);
        ID3D11DepthStencilState* state = nullptr;
        EXPECT_EQ(device->CreateDepthStencilState(&desc, &state), c.expected);
        ReleaseAndClear(state);
    }
    ID3D11BlendState* b = nullptr;
    ID3D11RasterizerState* r = nullptr;
    ID3D11DepthStencilState* s = nullptr;
    // A missing description is refused by each of the three methods before anything is made, so
    // there is nothing to release afterwards.
    EXPECT_EQ(device->CreateBlendState(nullptr, &b), E_INVALIDARG);
    EXPECT_EQ(device->CreateRasterizerState(nullptr, &r), E_INVALIDARG);
    EXPECT_EQ(device->CreateDepthStencilState(nullptr, &s), E_INVALIDARG);
    EXPECT_EQ(device->CreateDepthStencilState(&depth, nullptr), S_FALSE);
}

// The room that the driver reports for varyings at a stage's input or
// output, in locations of four components.
unsigned RoomAt(GLenum stageComponents) {
    // Needs a current GL context, so it may be called only after the device is created. Both
    // values start at 0, which a failed query leaves in place; the room then comes out as 0 and
    // the caller's assertion catches it.
    GLint stage = 0, varying = 0;
    glGetIntegerv(stageComponents, &stage);
    glGetIntegerv(GL_MAX_VARYING_COMPONENTS, &varying);
    // Both limits hold at once, so the smaller one decides. A stage that offers 128 components
    // under a general limit of 124 has room for 124 / 4 = 31 locations.
    return unsigned(std::min(stage, varying) / 4);
}

// A vertex shader as the compiler writes one, whose output is an array of
// `count` vec4 starting at the register `first`.
std::vector<uint8_t> VertexBlobWithOutputs(const std::string& first, unsigned count) {
    // The varyings line names the first register and the count for the layer. The GLSL itself
    // never defines the KORVEX_LOCATION_ name, so the location is open until the shader is
    // created. With "TEXCOORD0" and 2 the line ends in "out TEXCOORD0 2", and the shader declares
    // v[2] at KORVEX_LOCATION_TEXCOORD0. The loop writes every element, so the whole array is in
    // use.
    const std::string n = std::to_string(count);
    return MakeBlob(shaderblob::kVertex,
                    "#version 450\n// korvex varyings out " + first + " " + n +
                        "\nout gl_PerVertex { vec4 gl_Position; };\n"
                        "layout(location = KORVEX_LOCATION_" +
                        first + ") out vec4 v[" + n +
                        "];\n"
                        "void main() { gl_Position = vec4(0.0); for (int i = 0; i < " +
                        n + "; ++i) v[i] = vec4(float(i)); }\n");
}

// A pixel shader reading one vec4 at the register `input`.
std::vector<uint8_t> PixelBlobWithInput(const std::string& input) {
    // The counterpart of the vertex blob, with the word "in" and a fixed count of 1. The input
    // goes straight to the colour output, so the shader really uses it.
    return MakeBlob(shaderblob::kPixel, "#version 450\n// korvex varyings in " + input +
                                            " 1\nlayout(location = KORVEX_LOCATION_" + input +
                                            ") in vec4 v;\n"
                                            "layout(location = 0) out vec4 o;\n"
                                            "void main() { o = v; }\n");
}

// A stage takes only the locations of the registers its device has met, and
// fails where one would pass the room the driver reports; the reason goes to
// the debug channel in the platform's debug-layer form, one line.
TEST_F(d3d11Objects, VaryingsPastTheDriversRoomFailTheirShaderAndSayWhy) {
    ASSERT_EQ(CreateDevice(), S_OK);
    const unsigned room = RoomAt(GL_MAX_VERTEX_OUTPUT_COMPONENTS);
    const unsigned pixelRoom = RoomAt(GL_MAX_FRAGMENT_INPUT_COMPONENTS);
    ASSERT_GE(room, 15u); // what GL 4.5 guarantees
    // The last register of the first row's array that the pixel stage can also reach. With room
    // for 16 in both stages this is TEXCOORD15; if the pixel stage had less room, a higher
    // register would fail there for another reason than the one tested.
    const std::string last = "TEXCOORD" + std::to_string(std::min(room, pixelRoom) - 1);
    const std::string roomText = std::to_string(room);
    const std::string lastText = std::to_string(room - 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        HRESULT expected;
        std::string debugLine; // what the debug channel gets, whole or its start
    };
    // The rows share one device and build on each other, so their order matters. The first fills
    // every location. The pixel shader then reuses a register that already has its place, while
    // NORMAL0 is new and finds none. With room for 16, NORMAL0 would need location 16 where the
    // driver offers 0 to 15, and so would the array of 17.
    const std::vector<Case> cases = {
        {"an output that fills the room", VertexBlobWithOutputs("TEXCOORD0", room), S_OK, ""},
        {"an output one past the room", VertexBlobWithOutputs("TEXCOORD0", room + 1), E_INVALIDARG,
         "D3D11 ERROR: ID3D11Device::CreateVertexShader: output TEXCOORD0 needs locations up to " +
             roomText + ", and the driver offers 0 to " + lastText + " here\n"},
        {"a register the device placed last", PixelBlobWithInput(last), S_OK, ""},
        {"a new register on a full device", VertexBlobWithOutputs("NORMAL0", 1), E_INVALIDARG,
         "D3D11 ERROR: ID3D11Device::CreateVertexShader: output NORMAL0 needs locations up to " +
             roomText + ", and the driver offers 0 to " + lastText + " here\n"},
        {"GLSL that the driver refuses",
         MakeBlob(shaderblob::kVertex, "#version 450\nvoid main() { nonsense; }\n"), E_INVALIDARG,
         "D3D11 ERROR: ID3D11Device::CreateVertexShader: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The debug channel is read from stderr. Capturing starts right before the one creation
        // call, so nothing that was written earlier can get into the comparison.
        testing::internal::CaptureStderr();
        HRESULT hr = E_FAIL;
        // The blob's own header tells which creation method fits, so the table needs no field for
        // the stage.
        if (c.blob[offsetof(shaderblob::Header, stage)] == shaderblob::kPixel) {
            ID3D11PixelShader* shader = nullptr;
            hr = device->CreatePixelShader(c.blob.data(), c.blob.size(), nullptr, &shader);
            ReleaseAndClear(shader);
        } else {
            ID3D11VertexShader* shader = nullptr;
            hr = device->CreateVertexShader(c.blob.data(), c.blob.size(), nullptr, &shader);
            ReleaseAndClear(shader);
        }
        const std::string debug = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hr, c.expected) << probe::LastShaderLog();
        // An accepted shader must leave the debug channel silent, and the checks of the message
        // below would make no sense for it.
        if (c.debugLine.empty()) {
            EXPECT_EQ(debug, "");
            continue;
        }
        // Compares only as many characters as the row gives, since the driver's own words on bad
        // GLSL cannot be known here.
        EXPECT_EQ(debug.compare(0, c.debugLine.size(), c.debugLine), 0) << debug;
        // Where the row ends in a newline this allows equal length; where it gives only a start,
        // the message must be longer, so some reason has to follow. Together with the single
        // newline at the very end, a row that gives the whole line is then matched exactly.
        EXPECT_GT(debug.size(), c.debugLine.size() - (c.debugLine.back() == '\n' ? 1 : 0)) << debug;
        EXPECT_EQ(std::count(debug.begin(), debug.end(), '\n'), 1) << debug;
        EXPECT_EQ(debug.back(), '\n');
    }
}

// A geometry shader declares more vertices to GL than its source does, for
// llvmpipe's sake (the compiler's line in blob_format.h), but only as many as
// the driver's limits leave room for: a count that the platform takes is
// never refused, and the driver gets the declared count at the least.
TEST_F(d3d11Objects, GeometryOutputIsDeclaredWithinTheDriversLimits) {
    ASSERT_EQ(CreateDevice(), S_OK);
    GLint vertices = 0, components = 0;
    glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES, &vertices);
    glGetIntegerv(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, &components);
    // GL 4.5 guarantees 256 and 1024.
    ASSERT_GE(vertices, 256);
    ASSERT_GE(components, 1024);
    // How many vertices of four components fit in the total; with the guaranteed 1024 components
    // that is 256.
    const int byComponents = components / 4;
    const struct {
        const char* name;
        // `declared` is what the source asks for, `wanted` the padded count, `perVertex` the
        // components of a vertex, and `inGl` what GL must end up with: the wanted count cut to the
        // driver's limits, but never below the declared one. With limits of 256 vertices and 1024
        // components, 255 padded to 257 at one component each stops at 256 by the vertex limit; at
        // four components, 1024 / 4 = 256 stops it too.
        int declared, wanted, perVertex, inGl;
    } cases[] = {
        {"room for the padding", 3, 5, 4, 5},
        {"the vertex limit, 1 component a vertex", vertices - 1, vertices + 1, 1, vertices},
        {"the component limit, 4 a vertex", byComponents - 1, byComponents + 1, 4, byComponents},
        {"declared at the limit: no padding", byComponents, byComponents + 2, 4, byComponents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The one output holds just the components that the line gives.
        const std::string glsl =
            "#version 450\nlayout(triangles) in;\n" + std::string(shaderblob::kGeometryOutputLine) +
            " " + std::to_string(c.declared) + " " + std::to_string(c.wanted) + " " +
            std::to_string(c.perVertex) +
            "\nlayout(max_vertices = " + shaderblob::kGeometryOutputDefine +
            ", triangle_strip) out;\nlayout(location = 0) out " +
            (c.perVertex == 1 ? "float" : "vec4") +
            " value;\nvoid main() { value = " + (c.perVertex == 1 ? "1.0" : "vec4(1.0)") +
            "; EmitVertex(); EndPrimitive(); }\n";
        const auto blob = MakeBlob(shaderblob::kGeometry, glsl);
        ID3D11GeometryShader* shader = nullptr;
        // An assertion and not an expectation, because the shader is used through a cast right
        // after it.
        ASSERT_EQ(device->CreateGeometryShader(blob.data(), blob.size(), nullptr, &shader), S_OK)
            << probe::LastShaderLog();
        GLint out = 0;
        // Goes past the interface to the layer's own class to get at the GL program. GL then
        // reports the max_vertices of the linked program, which is the count the layer chose and
        // not the one in the blob's line.
        glGetProgramiv(static_cast<gfx::GeometryShader*>(shader)->program(),
                       GL_GEOMETRY_VERTICES_OUT, &out);
        EXPECT_EQ(out, c.inGl);
        shader->Release();
    }
}

TEST_F(d3d11Objects, ShaderCreationRefusesWrongOrDamagedBlobs) {
    ASSERT_EQ(CreateDevice(), S_OK);
    const auto vs = MakeBlob(shaderblob::kVertex, kVertexGlsl);
    const auto ps = MakeBlob(shaderblob::kPixel, kPixelGlsl);
    auto damaged = ps;
    // Flips one bit in the GLSL, 20 bytes after the header, which turns the "b" of "binding" into
    // "B". The header still has the checksum of the undamaged text, so the two no longer agree.
    damaged[sizeof(shaderblob::Header) + 20] ^= 0x20;
    auto badMagic = ps;
    badMagic[0] ^= 1;
    // A well-formed blob whose GLSL does not compile.
    const auto broken = MakeBlob(shaderblob::kPixel, "#version 450\nvoid main() { nonsense; }\n");
    // A well-formed blob whose stage disagrees with its GLSL.
    const auto lying = MakeBlob(shaderblob::kPixel, kGeometryGlsl);
    // Not null, but nothing lives at this address. The call has to refuse class linkage because a
    // pointer was given at all, without reading through it.
    auto* linkage = reinterpret_cast<ID3D11ClassLinkage*>(uintptr_t(0x10));
    struct Case {
        const char* name;
        const void* code;
        size_t size;
        ID3D11ClassLinkage* linkage;
    };
    // All rows go through CreatePixelShader. The first is a sound blob for the wrong stage; the
    // truncated one lacks only its last byte, so its payload is shorter than the header says; and
    // the row without bytecode gives a believable size, so that the null pointer alone is at
    // fault.
    const Case cases[] = {
        {"vertex blob", vs.data(), vs.size(), nullptr},
        {"damaged payload", damaged.data(), damaged.size(), nullptr},
        {"bad magic", badMagic.data(), badMagic.size(), nullptr},
        {"truncated", ps.data(), ps.size() - 1, nullptr},
        {"shorter than a header", ps.data(), 10, nullptr},
        {"no bytecode", nullptr, ps.size(), nullptr},
        {"class linkage", ps.data(), ps.size(), linkage},
        {"GLSL that does not compile", broken.data(), broken.size(), nullptr},
        {"geometry GLSL in a pixel blob", lying.data(), lying.size(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3D11PixelShader* shader = reinterpret_cast<ID3D11PixelShader*>(uintptr_t(1));
        EXPECT_EQ(device->CreatePixelShader(c.code, c.size, c.linkage, &shader), E_INVALIDARG);
        EXPECT_EQ(shader, nullptr);
    }
    ID3D11VertexShader* vertex = nullptr;
    ID3D11GeometryShader* geometry = nullptr;
    // The stage is checked by the other two methods as well, each given a blob that is good for a
    // different stage.
    EXPECT_EQ(device->CreateVertexShader(ps.data(), ps.size(), nullptr, &vertex), E_INVALIDARG);
    EXPECT_EQ(device->CreateGeometryShader(vs.data(), vs.size(), nullptr, &geometry), E_INVALIDARG);
    EXPECT_EQ(device->CreatePixelShader(ps.data(), ps.size(), nullptr, nullptr), S_FALSE);
    // No refused blob and no validation-only call may have left an object behind, so the count is
    // that of a bare device.
    EXPECT_EQ(probe::LiveObjects(), 4); // device, context, swap chain, back buffer
}

TEST_F(d3d11Objects, MapTakesDynamicBuffersWithDiscardOnly) {
    CreateDeviceAndTarget();
    CreateDepth();
    // 208 bytes, a multiple of 16; the row pitch expected from a successful map is this same
    // number.
    ID3D11Buffer* dynamic = MakeConstantBuffer(208);
    // Default usage without CPU access: a valid buffer that the CPU may not map.
    D3D11_BUFFER_DESC defaultDesc = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    ID3D11Buffer* gpuOnly = nullptr;
    ASSERT_EQ(device->CreateBuffer(&defaultDesc, nullptr, &gpuOnly), S_OK);
    struct Case {
        const char* name;
        ID3D11Resource* resource;
        UINT subresource;
        D3D11_MAP type;
        UINT flags;
        HRESULT expected;
    };
    const Case cases[] = {
        {"discard", dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, S_OK},
        {"do not wait", dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0x100000, S_OK},
        {"write", dynamic, 0, D3D11_MAP_WRITE, 0, E_INVALIDARG},
        {"read", dynamic, 0, D3D11_MAP_READ, 0, E_INVALIDARG},
        {"no overwrite on a constant buffer", dynamic, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0,
         E_INVALIDARG},
        {"subresource 1", dynamic, 1, D3D11_MAP_WRITE_DISCARD, 0, E_INVALIDARG},
        {"unknown flag", dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0x1, E_INVALIDARG},
        {"default usage", gpuOnly, 0, D3D11_MAP_WRITE_DISCARD, 0, E_INVALIDARG},
        {"depth texture", depthTexture, 0, D3D11_MAP_WRITE_DISCARD, 0, E_INVALIDARG},
        {"nothing", nullptr, 0, D3D11_MAP_WRITE_DISCARD, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recognisable values in all three fields, so that a refused call shows which of them it
        // touched.
        D3D11_MAPPED_SUBRESOURCE mapped = {reinterpret_cast<void*>(uintptr_t(1)), 7, 7};
        EXPECT_EQ(context->Map(c.resource, c.subresource, c.type, c.flags, &mapped), c.expected);
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(mapped.pData, nullptr);
            // The memory is aligned to 16 bytes, so a caller may fill it with aligned four-float
            // writes.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(mapped.pData) % 16, 0u);
            EXPECT_EQ(mapped.RowPitch, 208u);
            // Mapped twice is refused until unmapped.
            D3D11_MAPPED_SUBRESOURCE again{};
            EXPECT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &again), E_INVALIDARG);
            // Ends the mapping before the next row. Otherwise the later rows on this buffer would
            // be refused for being mapped already and would prove nothing about their own
            // arguments.
            context->Unmap(dynamic, 0);
        } else {
            // The pointer is cleared; the pitches are left as they were.
            EXPECT_EQ(mapped.pData, nullptr);
            EXPECT_EQ(mapped.RowPitch, 7u);
            EXPECT_EQ(mapped.DepthPitch, 7u);
        }
    }
    EXPECT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, nullptr), E_INVALIDARG);
    dynamic->Release();
    gpuOnly->Release();
}

// A loss, injected as the probe or as the GL reset status a driver reports,
// is what GetDeviceRemovedReason answers afterwards; Present reports it as
// removal, Map and creation fail with it.
TEST_F(d3d11Objects, DeviceLossIsReported) {
    struct Case {
        const char* name;
        int32_t lost;         // through probe::LoseDevice, or 0
        uint32_t resetStatus; // through the GL reset status, or 0
        HRESULT reason;
    };
    // A hang is blamed on this device only when GL calls the context guilty; the innocent and the
    // unknown status both become a reset. Each row sets one of the two ways of losing the device
    // and leaves the other at 0.
    const Case cases[] = {
        {"hung", DXGI_ERROR_DEVICE_HUNG, 0, DXGI_ERROR_DEVICE_HUNG},
        {"reset", DXGI_ERROR_DEVICE_RESET, 0, DXGI_ERROR_DEVICE_RESET},
        {"removed", DXGI_ERROR_DEVICE_REMOVED, 0, DXGI_ERROR_DEVICE_REMOVED},
        {"GL guilty", 0, kGlGuilty, DXGI_ERROR_DEVICE_HUNG},
        {"GL innocent", 0, kGlInnocent, DXGI_ERROR_DEVICE_RESET},
        {"GL unknown", 0, kGlUnknown, DXGI_ERROR_DEVICE_RESET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for every row, because a lost device stays lost. The buffer is made while
        // the device still works, so that Map has something to fail on later.
        CreateDeviceAndTarget();
        ID3D11Buffer* buffer = MakeConstantBuffer(16);
        EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
        if (c.lost != 0) {
            probe::LoseDevice(c.lost);
        } else {
            probe::InjectResetStatus(c.resetStatus);
            // GL is asked only by Present, once per call.
            EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
            // This Present finds the reset. It answers with removal, and the cause is available
            // only from GetDeviceRemovedReason from then on.
            EXPECT_EQ(swapChain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
        }
        EXPECT_EQ(device->GetDeviceRemovedReason(), c.reason);
        // The answer is removal whatever the reason was, also for the rows that lost the device as
        // hung or reset, and also for a present that only tests.
        EXPECT_EQ(swapChain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
        EXPECT_EQ(swapChain->Present(0, DXGI_PRESENT_TEST), DXGI_ERROR_DEVICE_REMOVED);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
                  DXGI_ERROR_DEVICE_REMOVED);
        ID3D11Buffer* another = nullptr;
        D3D11_BUFFER_DESC desc = {
            16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &another), DXGI_ERROR_DEVICE_REMOVED);
        // The lost device still comes apart completely.
        buffer->Release();
        // Has to happen in the loop: the next row's creation writes new pointers into the same
        // members, and references still there would be lost.
        ReleaseAll();
        EXPECT_EQ(probe::LiveObjects(), 0);
    }
}

// A new device in the same window after a loss works, as the program's
// re-creation needs.
TEST_F(d3d11Objects, NewDeviceAfterALossDraws) {
    CreateDeviceAndTarget();
    probe::LoseDevice(DXGI_ERROR_DEVICE_HUNG);
    // The old swap chain is given up before the new one is made for the same window.
    ReleaseAll();
    CreateDeviceAndTarget();
    // The loss belongs to the device it happened to; a new one starts without it.
    EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
    const float color[4] = {0, 0, 1, 1};
    // Full blue and full alpha, which read back as 0xFFFF0000, since blue lies in bits 16 to 23
    // and alpha above it. The clear reaching the back buffer shows that the new device really
    // renders.
    context->ClearRenderTargetView(renderTarget, color);
    // Before the present, which discards a DISCARD swap chain's picture.
    EXPECT_EQ(BackBuffer().Pixel(1, 1), Rgba(0, 0, 255, 255));
    EXPECT_EQ(swapChain->Present(0, 0), S_OK);
}

TEST_F(d3d11Objects, InjectedFaultsReachTheCaller) {
    CreateDeviceAndTarget();
    // The number counts calls from here on: the second Present fails and the ones around it
    // succeed. For CreateBuffer it is 1, so the very next call fails.
    probe::FailCall("Present", 2, DXGI_ERROR_DEVICE_RESET);
    probe::FailCall("CreateBuffer", 1, E_OUTOFMEMORY);
    EXPECT_EQ(swapChain->Present(0, 0), S_OK);
    EXPECT_EQ(swapChain->Present(0, 0), DXGI_ERROR_DEVICE_RESET);
    // The injected error is returned once and is not a loss of the device, although its code
    // speaks of a reset, so presenting goes on as before.
    EXPECT_EQ(swapChain->Present(0, 0), S_OK);
    D3D11_BUFFER_DESC desc = {
        16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* buffer = reinterpret_cast<ID3D11Buffer*>(uintptr_t(1));
    EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), E_OUTOFMEMORY);
    // A failure that is injected clears the out-pointer just as a refused description does, so
    // callers can treat both alike.
    EXPECT_EQ(buffer, nullptr);
}

} // namespace
} // namespace gfxtest
