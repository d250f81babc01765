// The layer's answers against the platform's documented ones, a table per
// interface. Values that are not HRESULTs: reference counts as Release and
// AddRef report them, pitches, and 1 for "yes" where a row asks a question.
#include "tests/conformance/suite.h"

#include "platform/linux/probe/probe_window.h"

namespace conformance {
namespace {

using gfxtest::kHeight;
using gfxtest::kWidth;
using gfxtest::ProgramDesc;
using gfxtest::Rgba;
using gfxtest::TextureDesc;

// Where each row's answer comes from: a page of the platform's documentation
// or, where it is silent on the code, a test of Wine's conformance suite,
// whose expectations were checked on Windows: its file, line and test. The
// lines are those of the versions read: dlls/d3d11/tests/d3d11.c at
// 00dbc36f66e02711ebff106d01fcb95504f16ab4 and dlls/dxgi/tests/dxgi.c at
// 020cbce1a9272618c1c638cf57c82e11cde5b21d. A test named without a line does
// not check the row's own case at that version: what a failed Map leaves in
// its result, where test_resource_map maps staging resources only and no page
// says; those answers still want a source.
#define KORVEX_DOC "learn.microsoft.com/windows/win32/"
// KORVEX_DOC is a string literal, so the compiler joins it to the page's path in each of these
// constants. They are complete once defined, which is why the macro can be undefined after the
// last of them while the rows go on using the constants.
constexpr const char* kDocCreateDevice =
    KORVEX_DOC "api/d3d11/nf-d3d11-d3d11createdeviceandswapchain";
constexpr const char* kDocSwapEffect = KORVEX_DOC "api/dxgi/ne-dxgi-dxgi_swap_effect";
constexpr const char* kDocRelease = KORVEX_DOC "api/unknwn/nf-unknwn-iunknown-release";
constexpr const char* kDocQueryInterface =
    KORVEX_DOC "api/unknwn/nf-unknwn-iunknown-queryinterface(refiid_void)";
constexpr const char* kDocCreateBuffer = KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createbuffer";
constexpr const char* kDocRemovedReason =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-getdeviceremovedreason";
constexpr const char* kDocMap = KORVEX_DOC "api/d3d11/nf-d3d11-id3d11devicecontext-map";
constexpr const char* kDocGetBuffer = KORVEX_DOC "api/dxgi/nf-dxgi-idxgiswapchain-getbuffer";
constexpr const char* kDocPresent = KORVEX_DOC "api/dxgi/nf-dxgi-idxgiswapchain-present";
constexpr const char* kDocResizeBuffers =
    KORVEX_DOC "api/dxgi/nf-dxgi-idxgiswapchain-resizebuffers";
constexpr const char* kDocSwapChainDesc = KORVEX_DOC "api/dxgi/ns-dxgi-dxgi_swap_chain_desc";
constexpr const char* kDocUsage = KORVEX_DOC "api/d3d11/ne-d3d11-d3d11_usage";
constexpr const char* kDocMiscFlags = KORVEX_DOC "api/d3d11/ne-d3d11-d3d11_resource_misc_flag";
constexpr const char* kDocBindFlags = KORVEX_DOC "api/d3d11/ne-d3d11-d3d11_bind_flag";
// The flags CreateSwapChain takes in BufferUsage, READ_ONLY among them.
constexpr const char* kDocUsageFlags = KORVEX_DOC "direct3ddxgi/dxgi-usage";
constexpr const char* kDocTextureDesc = KORVEX_DOC "api/d3d11/ns-d3d11-d3d11_texture2d_desc";
constexpr const char* kDocDepthTest =
    KORVEX_DOC "direct3d11/d3d10-graphics-programming-guide-depth-stencil";
constexpr const char* kDocRasterizerDesc = KORVEX_DOC "api/d3d11/ns-d3d11-d3d11_rasterizer_desc";
// The state a context rasterizes with until one is set: back faces culled, clockwise in front.
constexpr const char* kDocDefaultRasterizer =
    KORVEX_DOC "api/d3d11/nf-d3d11-cd3d11_rasterizer_desc-cd3d11_rasterizer_desc(cd3d11_default)";
constexpr const char* kDocGetFullscreenState =
    KORVEX_DOC "api/dxgi/nf-dxgi-idxgiswapchain-getfullscreenstate";
constexpr const char* kDocCreateSwapChain =
    KORVEX_DOC "api/dxgi/nf-dxgi-idxgifactory-createswapchain";
// A swap chain holds a reference to its device, so the device outlives the
// caller's own references.
constexpr const char* kDocSwapChainHold =
    KORVEX_DOC "api/windows.ui.xaml.media.dxinterop/"
               "nf-windows-ui-xaml-media-dxinterop-iswapchainpanelnative-setswapchain";
constexpr const char* kDocSwapChainInterface = KORVEX_DOC "api/dxgi/nn-dxgi-idxgiswapchain";
constexpr const char* kDocFormatSupport =
    KORVEX_DOC "direct3ddxgi/format-support-for-direct3d-11-0-feature-level-hardware";
// The creation methods' pages: a null out-pointer validates the rest, S_FALSE if it passes.
// A view's page names the bind flag its resource needs; the texture's page
// limits initial data only for multisampled textures.
constexpr const char* kDocCreateTexture2D =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createtexture2d";
constexpr const char* kDocCreateRenderTargetView =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createrendertargetview";
constexpr const char* kDocCreateDepthStencilView =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createdepthstencilview";
constexpr const char* kDocDsvFlag = KORVEX_DOC "api/d3d11/ne-d3d11-d3d11_dsv_flag";
constexpr const char* kDocCreateRasterizerState =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createrasterizerstate";
constexpr const char* kDocCreateVertexShader =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createvertexshader";
constexpr const char* kDocCreateBlendState =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createblendstate";
constexpr const char* kDocCreateDepthStencilState =
    KORVEX_DOC "api/d3d11/nf-d3d11-id3d11device-createdepthstencilstate";
// Tearing needs the creation flag; the debug layer names the fault
// DXGI_MSG_IDXGISwapChain_Present_AllowTearingRequiresCreationFlag.
constexpr const char* kDocPresentAllowTearing =
    KORVEX_DOC "direct3ddxgi/dxgi-present, AllowTearingRequiresCreationFlag";
// A call the runtime refuses, by its message in the debug layer's list.
#define KORVEX_DEBUG_MESSAGE                                                                       \
    "learn.microsoft.com/windows/win32/api/d3d11sdklayers/ne-d3d11sdklayers-d3d11_message_id, "    \
    "D3D11_MESSAGE_ID_"
#undef KORVEX_DOC
// These prefixes are macros because a row completes them by literal concatenation, which a
// constexpr pointer can't take part in. WINE_DXGI "1809 test_create_swapchain" becomes one string
// ending in "dxgi.c:1809 test_create_swapchain", so the colon at the end here and the missing
// space are deliberate.
#define WINE_DXGI "wine dlls/dxgi/tests/dxgi.c:"
#define WINE_D3D11 "wine dlls/d3d11/tests/d3d11.c:"
// Ends in a comma and a space in place of the colon, because a test name follows directly with no
// line number before it.
#define WINE_D3D11_UNLINED "wine dlls/d3d11/tests/d3d11.c, "

constexpr UINT kReadOnlyDepth = 0x1; // D3D11_DSV_READ_ONLY_DEPTH
// Formats the headers leave out, for the rows that the platform refuses.
constexpr DXGI_FORMAT kR8G8B8A8Typeless = DXGI_FORMAT(27);
constexpr DXGI_FORMAT kBC5Unorm = DXGI_FORMAT(83);
constexpr DXGI_FORMAT kR24G8Typeless = DXGI_FORMAT(44);
// Passed to TargetView by the row that asks for a multisampled view of a texture with a single
// sample.
constexpr D3D11_RTV_DIMENSION kRtvTexture2DMS = D3D11_RTV_DIMENSION(6);
constexpr UINT kPresentAllowTearing = 0x200;   // DXGI_PRESENT_ALLOW_TEARING
constexpr UINT kUsageReadOnly = 0x100;         // DXGI_USAGE_READ_ONLY
// Used through BufferBindFlags, where the question isn't whether creation succeeds but whether
// this usage adds anything to the buffer's bind flags.
constexpr UINT kUsageDiscardOnPresent = 0x200; // DXGI_USAGE_DISCARD_ON_PRESENT

// The device triple as the program makes it, for every table but the first.
class WithDevice : public Suite {
  protected:
    // The base class sets up first, because CreateDevice needs what it prepares, the window among
    // it. A fatal failure in SetUp makes GoogleTest skip the test body, so no row runs with a null
    // device, context or swap chain after a failed creation.
    void SetUp() override {
        Suite::SetUp();
        ASSERT_EQ(CreateDevice(), S_OK);
    }
};

// ---- helpers the rows share ------------------------------------------------

// Minimises the window and lets the layer see it, as a message loop would.
void Minimise(HWND window) {
    // EXPECT rather than ASSERT: a failure is recorded against the row and the helper still drains
    // the queue and returns to its caller.
    EXPECT_TRUE(probe::MinimizeWindow(window));
    MSG msg{};
    // A null window handle takes the messages of every window of this thread, and PM_REMOVE takes
    // each one off the queue, without which the loop would keep finding the same message.
    // TranslateMessage is left out because it only matters for keyboard input.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Makes a separate device, context and swap chain from the program's description after `change`
// has edited it, so a row states only the fields that matter to it. The result code comes back
// unchecked, since many rows expect a refusal. `made` receives a borrowed pointer: the reference
// has gone to Keep, and callers must not release it.
HRESULT CreateWith(Suite& c, const std::function<void(DXGI_SWAP_CHAIN_DESC&)>& change,
                   IDXGISwapChain** made = nullptr) {
    DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(c.window);
    // The edit comes after the defaults are filled in, so a row can overwrite a field or, as the
    // usage rows do with |=, add to it.
    change(desc);
    // The pointers start as null because all three are passed to Keep below whatever the call
    // returns, including after a refusal.
    IDXGISwapChain* swapChain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    // The software driver type keeps the rows independent of the graphics hardware. The 3 is the
    // number of entries the call reads from kProgramLevels, so the two have to change together.
    const HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0,
                                                     gfxtest::kProgramLevels, 3, D3D11_SDK_VERSION,
                                                     &desc, &swapChain, &device, nullptr, &context);
    c.Keep(device);
    c.Keep(context);
    c.Keep(swapChain);
    // Written after failures too, so a row that goes on to use the swap chain compares the pointer
    // with null first.
    if (made != nullptr)
        *made = swapChain;
    return hr;
}

// The braces zero the fields that have no parameter here, MiscFlags and StructureByteStride. Rows
// that need those set them afterwards, through WithMisc or directly.
D3D11_BUFFER_DESC BufferDesc(UINT bytes, D3D11_USAGE usage, UINT bind, UINT cpu = 0) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = bytes;
    desc.Usage = usage;
    desc.BindFlags = bind;
    desc.CPUAccessFlags = cpu;
    return desc;
}

// Takes the description by value so that a row can pass Target() or an edited copy directly. The
// texture's reference goes to Keep; what `out` receives is borrowed, so a row that calls AddRef on
// it must balance that with one Release.
HRESULT CreateTexture(Suite& c, D3D11_TEXTURE2D_DESC desc, ID3D11Texture2D** out = nullptr) {
    ID3D11Texture2D* texture = nullptr;
    const HRESULT hr = c.device->CreateTexture2D(&desc, nullptr, &texture);
    c.Keep(texture);
    if (out != nullptr)
        *out = texture;
    return hr;
}

// The common starting point of the texture rows, which then spoil or extend one field. At 64 x 64
// a full mip chain has 7 levels: 64, 32, 16, 8, 4, 2 and 1.
D3D11_TEXTURE2D_DESC Target(DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
    return TextureDesc(format, D3D11_BIND_RENDER_TARGET, 64, 64);
}

// D32_FLOAT carries depth without stencil, and the row with initial data relies on one texel being
// one 4-byte float.
D3D11_TEXTURE2D_DESC Depth() {
    return TextureDesc(DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL, 64, 64);
}

// Unlike the Create helpers that return an HRESULT, this one hands its reference to the caller.
// The reference-count rows need that, since they release it themselves and look at the number
// returned; other rows pass the result to Keep.
ID3D11RasterizerState* Rasterizer(Suite& c) {
    // Solid fill, back faces culled, clockwise in front, no depth bias, and depth clipping as the
    // one switch that is on. The row about one description made twice relies on these values being
    // the same at each call.
    const D3D11_RASTERIZER_DESC desc = {
        D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    ID3D11RasterizerState* state = nullptr;
    EXPECT_EQ(c.device->CreateRasterizerState(&desc, &state), S_OK);
    return state;
}

// GetBuffer adds a reference, and the caller owns it: each row has to release the texture or hand
// it to Keep. Leaving one open would matter to ResizeBuffers, which refuses while the buffer is
// still referenced. This is not the fixture's own BackBuffer(), which Centre uses to read pixels.
ID3D11Texture2D* BackBuffer(Suite& c) {
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(c.swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)),
              S_OK);
    return texture;
}

// A swap chain's back buffer size as one value, Width << 16 | Height, which
// the rows show in hex: 0x00080008 is 8 x 8.
int64_t BufferSize(IDXGISwapChain* swapChain) {
    ID3D11Texture2D* texture = nullptr;
    // The order of the two tests matters: a creation that failed leaves a null swap chain, and the
    // short circuit avoids calling through it. The -1 can't be confused with a size, because a
    // packed width and height is never negative here.
    if (swapChain == nullptr ||
        swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)) != S_OK)
        return -1;
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // Released before returning so that measuring leaves no reference on the back buffer.
    texture->Release();
    // The width is widened before the shift, so the shift happens in 64 bits, and << binds tighter
    // than |. A buffer of 32 x 16 gives 0x00200000 | 0x10 = 0x00200010. Heights must stay below
    // 65536 to keep out of the width's half.
    return int64_t(desc.Width) << 16 | desc.Height;
}

// The back buffer's BindFlags of a swap chain made with the program's usage and `more`.
int64_t BufferBindFlags(Suite& c, UINT more) {
    // Starts as null so that the check below catches a creation that failed; EXPECT_EQ records the
    // failure but does not leave the function.
    IDXGISwapChain* made = nullptr;
    // `more` is captured by value and added with |=, so the program's own usage stays in place.
    // With `more` 0 the description is unchanged, which gives the plain case to compare the
    // DISCARD_ON_PRESENT row with.
    EXPECT_EQ(CreateWith(
                  c, [more](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage |= more; }, &made),
              S_OK);
    ID3D11Texture2D* texture = nullptr;
    // As in BufferSize, -1 stands for no answer. It differs from D3D11_BIND_RENDER_TARGET, the
    // value both rows expect, so a failure can't pass as a match.
    if (made == nullptr ||
        made->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)) != S_OK)
        return -1;
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    texture->Release();
    return desc.BindFlags;
}

// A view of the back buffer, bound, and the caller's references to both given up.
void BindBackBufferViewOnly(Suite& c) {
    // Shared by two ResizeBuffers rows that differ only in whether the view is unbound before the
    // resize.
    ID3D11Texture2D* texture = BackBuffer(c);
    ID3D11RenderTargetView* view = nullptr;
    EXPECT_EQ(c.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
    // Binding has to come before the releases. The context then holds the view and the view holds
    // the texture; released first, the view would be gone and there would be nothing left to bind.
    c.context->OMSetRenderTargets(1, &view, nullptr);
    view->Release();
    texture->Release();
}

// A failed Map's effect on a structure filled beforehand.
D3D11_MAPPED_SUBRESOURCE FailedMap(Suite& c) {
    // Default usage is what makes the Map below fail: WRITE_DISCARD needs a dynamic buffer. The
    // size is a valid 16 bytes, so creation itself succeeds.
    const D3D11_BUFFER_DESC desc = BufferDesc(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER);
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(c.device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
    c.Keep(buffer);
    // The marks are values a failed call would not write by chance: a pointer of 1, which is never
    // dereferenced, and pitches of 7. The rows can then tell a field that was cleared from one
    // that was left alone: they expect pData to become null and both pitches to stay 7.
    D3D11_MAPPED_SUBRESOURCE mapped = {reinterpret_cast<void*>(uintptr_t(1)), 7, 7};
    // The failure is checked here, so the three rows that use this helper can each report a single
    // field of the structure.
    EXPECT_EQ(c.context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG);
    return mapped;
}

// Maps a buffer that is set up correctly for CPU writes, so `type` alone decides the answer:
// WRITE_DISCARD succeeds and READ is refused, since the buffer was made without read access.
HRESULT MapDynamic(Suite& c, D3D11_MAP type) {
    const D3D11_BUFFER_DESC desc =
        BufferDesc(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(c.device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
    c.Keep(buffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT hr = c.context->Map(buffer, 0, type, 0, &mapped);
    // Only a Map that succeeded may be paired with Unmap; the row that expects E_INVALIDARG skips
    // it.
    if (SUCCEEDED(hr))
        c.context->Unmap(buffer, 0);
    return hr;
}

// Creates a buffer, leaves its reference with Keep and returns the bare result, for rows that are
// only interested in the code.
HRESULT CreateBuffer(Suite& c, const D3D11_BUFFER_DESC& desc, const void* data = nullptr) {
    // The two pitches are 0 because they have no meaning for a buffer.
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    // Without data the call gets a null pointer, not a structure whose pSysMem is null. These are
    // different requests: the row for an immutable buffer without initial data means the first,
    // and a texture row tests the second separately.
    const HRESULT hr = c.device->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, &buffer);
    c.Keep(buffer);
    return hr;
}

// Works on its own copy and returns it, so it can wrap Target() or BufferDesc(...) inside a call.
// The overload below does the same for buffers. The flags are replaced, not added to those already
// there.
D3D11_TEXTURE2D_DESC WithMisc(D3D11_TEXTURE2D_DESC desc, UINT misc) {
    desc.MiscFlags = misc;
    return desc;
}

D3D11_BUFFER_DESC WithMisc(D3D11_BUFFER_DESC desc, UINT misc) {
    desc.MiscFlags = misc;
    return desc;
}

constexpr UINT kMiscGenerateMips = 0x1;   // D3D11_RESOURCE_MISC_GENERATE_MIPS
constexpr UINT kMiscTextureCube = 0x4;    // D3D11_RESOURCE_MISC_TEXTURECUBE
constexpr UINT kMiscShared = 0x2;         // D3D11_RESOURCE_MISC_SHARED
constexpr UINT kMiscDrawIndirect = 0x10;  // D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS
constexpr UINT kMiscAllowRawViews = 0x20; // D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS
constexpr UINT kMiscStructured = 0x40;    // D3D11_RESOURCE_MISC_BUFFER_STRUCTURED

// Makes the texture, then the view, and returns the view's result. The texture must succeed, which
// is checked here, so that a refusal reported by a row can only come from the view. A null `desc`
// leaves the view's format and mip level to be taken from the texture.
HRESULT RenderTargetViewOf(Suite& c, const D3D11_TEXTURE2D_DESC& texture,
                           const D3D11_RENDER_TARGET_VIEW_DESC* desc) {
    ID3D11Texture2D* made = nullptr;
    EXPECT_EQ(CreateTexture(c, texture, &made), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    const HRESULT hr = c.device->CreateRenderTargetView(made, desc, &view);
    c.Keep(view);
    return hr;
}

// The depth counterpart of RenderTargetViewOf, with the same rule: an error in the texture fails
// the EXPECT and is not mistaken for the refusal the row is waiting for.
HRESULT DepthStencilViewOf(Suite& c, const D3D11_TEXTURE2D_DESC& texture,
                           const D3D11_DEPTH_STENCIL_VIEW_DESC* desc) {
    ID3D11Texture2D* made = nullptr;
    EXPECT_EQ(CreateTexture(c, texture, &made), S_OK);
    ID3D11DepthStencilView* view = nullptr;
    const HRESULT hr = c.device->CreateDepthStencilView(made, desc, &view);
    c.Keep(view);
    return hr;
}

// The format matches the default one of Target(), so a row that passes only a dimension or a mip
// level has just that one thing out of line. For the same reason the typeless row changes Format
// after this call.
D3D11_RENDER_TARGET_VIEW_DESC TargetView(D3D11_RTV_DIMENSION dimension, UINT mip = 0) {
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.ViewDimension = dimension;
    // The per-dimension members share a union, so this write also lands there when `dimension` is
    // not a plain 2D one. The rows that ask for another dimension leave `mip` at 0.
    desc.Texture2D.MipSlice = mip;
    return desc;
}

// Flags stays 0 from the braces, which means a writable view; the read-only row sets it
// afterwards, and the multisample row replaces ViewDimension.
D3D11_DEPTH_STENCIL_VIEW_DESC DepthView(DXGI_FORMAT format, UINT mip = 0) {
    D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = mip;
    return desc;
}

// The blob is built at the first call and kept until the program ends. Returning a reference
// matters: rows call VertexBlob().data() and VertexBlob().size() separately, and both have to
// speak of the same vector, which must still exist while the shader is being created.
const std::vector<uint8_t>& VertexBlob() {
    static const std::vector<uint8_t> blob =
        gfxtest::MakeBlob(shaderblob::kVertex, gfxtest::kVertexGlsl);
    return blob;
}

// The size is a parameter of its own so that a row can understate it and leave the bytes
// untouched.
HRESULT VertexShaderFrom(Suite& c, const void* code, SIZE_T size) {
    ID3D11VertexShader* shader = nullptr;
    const HRESULT hr = c.device->CreateVertexShader(code, size, nullptr, &shader);
    c.Keep(shader);
    return hr;
}

// Opaque means source times one plus destination times zero, with blending switched off. The
// factors and operations are filled in all the same, so a row can enable blending and spoil
// exactly one field with the others valid.
D3D11_BLEND_DESC OpaqueBlend() {
    D3D11_BLEND_DESC desc{};
    // Every target is filled, not just the first, because zero is not a valid blend factor or
    // operation and the braces above leave zeros. The rows then alter RenderTarget[0] alone.
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget)
        target = {
            FALSE,           D3D11_BLEND_ONE,  D3D11_BLEND_ZERO,   D3D11_BLEND_OP_ADD,
            D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    return desc;
}

// For rows that want only the result. The row that compares two states calls the device directly,
// because this helper doesn't give the pointer out.
HRESULT CreateBlend(Suite& c, const D3D11_BLEND_DESC& desc) {
    ID3D11BlendState* state = nullptr;
    const HRESULT hr = c.device->CreateBlendState(&desc, &state);
    c.Keep(state);
    return hr;
}

// D3D11's default depth-stencil state, as its documentation gives it.
D3D11_DEPTH_STENCIL_DESC DefaultDepth() {
    // Keep on every outcome with a comparison that always passes, so the stencil part has no
    // effect even when a row enables it. It is used for both the front and the back face.
    const D3D11_DEPTH_STENCILOP_DESC keep = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                             D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    // In field order: depth test on, depth writes on, LESS, stencil off, both stencil masks 0xFF,
    // then the two faces. LESS is what the picture rows rely on: a fragment at 0.2 passes against
    // a stored 1.0, one at 0.8 fails against a stored 0.2.
    return {TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xFF, 0xFF, keep, keep};
}

HRESULT CreateDepthState(Suite& c, const D3D11_DEPTH_STENCIL_DESC& desc) {
    ID3D11DepthStencilState* state = nullptr;
    const HRESULT hr = c.device->CreateDepthStencilState(&desc, &state);
    c.Keep(state);
    return hr;
}

// ---- D3D11CreateDeviceAndSwapChain: the swap-chain description -------------

const Row kCreateRows[] = {
    {"D3D11CreateDeviceAndSwapChain", "the program's description", S_OK, kDocCreateDevice,
     [](Suite& c) -> int64_t { return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC&) {}); }},
    {"D3D11CreateDeviceAndSwapChain", "OutputWindow null", DXGI_ERROR_INVALID_CALL,
     WINE_DXGI "1809 test_create_swapchain",
     [](Suite& c) -> int64_t {
         // The rest of the description stays valid, so the missing window is the only reason to
         // refuse.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) { d.OutputWindow = nullptr; });
     }},
    {"D3D11CreateDeviceAndSwapChain", "SwapEffect 2, undefined", DXGI_ERROR_INVALID_CALL,
     WINE_DXGI "4801 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // The cast is needed because the enumeration has no name for 2: SEQUENTIAL is 1 and
         // FLIP_SEQUENTIAL is 3.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) { d.SwapEffect = DXGI_SWAP_EFFECT(2); });
     }},
    {"D3D11CreateDeviceAndSwapChain", "FLIP_SEQUENTIAL, BufferCount 1", DXGI_ERROR_INVALID_CALL,
     WINE_DXGI "4803 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // Flip-model chains need between 2 and 16 buffers. This row is one below the range, the
         // row with 17 buffers one above it, and the accepted FLIP rows sit on its lower edge.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
             d.BufferCount = 1;
         });
     }},
    {"D3D11CreateDeviceAndSwapChain", "FLIP_DISCARD, 4 samples", DXGI_ERROR_INVALID_CALL,
     WINE_DXGI "5052 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // Flip-model buffers can't be multisampled. A later row asks for the same 4 samples with
         // the program's own DISCARD effect and expects success, so the refusal belongs to the
         // pair of values and not to the count.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
             d.SampleDesc.Count = 4;
         });
     }},
    {"D3D11CreateDeviceAndSwapChain", "FLIP_DISCARD, R8G8B8A8_UNORM_SRGB", DXGI_ERROR_INVALID_CALL,
     WINE_DXGI "5527 test_swapchain_formats",
     [](Suite& c) -> int64_t {
         // Flip-model chains don't take an sRGB buffer format, whereas the DISCARD row further
         // down expects the same format to be accepted. Both fields therefore have to be set here.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
             d.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
         });
     }},
    {"D3D11CreateDeviceAndSwapChain", "FLIP_SEQUENTIAL, BufferCount 17", DXGI_ERROR_INVALID_CALL,
     WINE_DXGI "4819 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // One more than the 16 buffers a swap chain may have.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
             d.BufferCount = 17;
         });
     }},
    {"D3D11CreateDeviceAndSwapChain", "SampleDesc.Count 0", DXGI_ERROR_INVALID_CALL,
     kDocCreateSwapChain,
     [](Suite& c) -> int64_t {
         // A buffer without multisampling has a count of 1, so 0 is not a way of asking for none.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) { d.SampleDesc.Count = 0; });
     }},
    {"D3D11CreateDeviceAndSwapChain", "RefreshRate 60/0", S_OK,
     WINE_DXGI "1887 test_create_swapchain",
     [](Suite& c) -> int64_t {
         // A denominator of 0 is accepted: the refresh rate is not validated as a fraction, so
         // nothing may divide by it unchecked.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.RefreshRate = {60, 0}; });
     }},
    {"D3D11CreateDeviceAndSwapChain", "FLIP_DISCARD, BufferCount 2", S_OK,
     WINE_DXGI "4809 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
             d.BufferCount = 2;
         });
     }},
    {"D3D11CreateDeviceAndSwapChain", "SEQUENTIAL, BufferCount 1", S_OK,
     WINE_DXGI "4795 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // The lower limit of two buffers belongs to the flip model; this older effect takes a
         // single one.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL;
             d.BufferCount = 1;
         });
     }},
    {"Present", "SEQUENTIAL, one buffer: its picture after the present", Rgba(255, 0, 0, 255),
     kDocSwapEffect,
     [](Suite& c) -> int64_t {
         // Written out in place of CreateWith because what follows needs the device, context and
         // swap chain together, and BackBuffer looks for them in the suite. CreateTable's SetUp
         // makes no device, so these members are free to receive them.
         DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(c.window);
         // The effect under test: SEQUENTIAL keeps a buffer's contents through Present, while
         // DISCARD leaves them undefined, and a read afterwards would prove nothing.
         desc.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL;
         desc.BufferCount = 1;
         EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr,
                                                 0, D3D11_SDK_VERSION, &desc, &c.swapChain,
                                                 &c.device, nullptr, &c.context),
                   S_OK);
         ID3D11Texture2D* texture = BackBuffer(c);
         ID3D11RenderTargetView* view = nullptr;
         EXPECT_EQ(c.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
         // The view holds its own reference to the texture, so the buffer can still be cleared
         // through it.
         texture->Release();
         const float red[4] = {1, 0, 0, 1};
         c.context->ClearRenderTargetView(view, red);
         view->Release();
         // The picture is read only after this call, since the row asks what presenting leaves
         // behind, not what the clear wrote.
         EXPECT_EQ(c.swapChain->Present(0, 0), S_OK);
         probe::Frame frame;
         EXPECT_TRUE(probe::ReadBackBuffer(&frame, c.swapChain));
         // A clear fills the whole target, so any pixel would do; the centre is clear of any edge.
         return frame.Pixel(kWidth / 2, kHeight / 2);
     }},
    {"Present", "to a window that was never shown", S_OK, WINE_DXGI "5116 test_swapchain_present",
     [](Suite& c) -> int64_t {
         // WS_OVERLAPPEDWINDOW doesn't include WS_VISIBLE and ShowWindow is never called, so the
         // window stays hidden. The class name has to be registered before this line, or there is
         // no window for the swap chain to use.
         const HWND hidden = CreateWindowExW(0, L"KorvexGfxTest", L"never shown",
                                             WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                             kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
         IDXGISwapChain* made = nullptr;
         EXPECT_EQ(CreateWith(
                       c, [hidden](DXGI_SWAP_CHAIN_DESC& d) { d.OutputWindow = hidden; }, &made),
                   S_OK);
         // -1 is an answer that can't equal S_OK, so a swap chain that could not be made fails the
         // row without a call through null.
         return made != nullptr ? made->Present(0, 0) : -1;
     }},
    {"D3D11CreateDeviceAndSwapChain", "BufferDesc.Format BC5_UNORM", E_INVALIDARG,
     WINE_D3D11 "1561 test_create_device",
     [](Suite& c) -> int64_t {
         // A block-compressed format can be sampled but not rendered to, so it can't be a back
         // buffer.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = kBC5Unorm; });
     }},
    {"D3D11CreateDeviceAndSwapChain", "BufferDesc.Format R8G8B8A8_TYPELESS", E_INVALIDARG,
     WINE_D3D11 "10328 test_swapchain_formats",
     [](Suite& c) -> int64_t {
         // Typeless formats leave the meaning of their bits to a view, and a swap chain needs one
         // that can be shown. A texture may have this format: a row in the device table expects
         // S_OK for it.
         return CreateWith(
             c, [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = kR8G8B8A8Typeless; });
     }},
    {"D3D11CreateDeviceAndSwapChain", "BufferDesc.Format UNKNOWN", E_INVALIDARG,
     WINE_DXGI "2057 test_create_swapchain",
     [](Suite& c) -> int64_t {
         return CreateWith(
             c, [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT_UNKNOWN; });
     }},
    {"D3D11CreateDeviceAndSwapChain", "BufferUsage RENDER_TARGET_OUTPUT | SHADER_INPUT", S_OK,
     WINE_DXGI "4876 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // The string after this lambda is the row's deviation key. Rows may share a key, as this
         // one and the next do, and Shows looks for it when the list of deviations is checked. The
         // usage is added with |= so that the buffer remains a render target.
         return CreateWith(
             c, [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage |= DXGI_USAGE_SHADER_INPUT; });
     },
     "swap-chain-usages"},
    {"D3D11CreateDeviceAndSwapChain", "BufferUsage RENDER_TARGET_OUTPUT | READ_ONLY", S_OK,
     kDocUsageFlags,
     [](Suite& c) -> int64_t {
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage |= kUsageReadOnly; });
     },
     "swap-chain-usages"},
    {"D3D11CreateDeviceAndSwapChain",
     "BufferUsage RENDER_TARGET_OUTPUT | DISCARD_ON_PRESENT: the buffer's BindFlags",
     D3D11_BIND_RENDER_TARGET, WINE_DXGI "5020 test_swapchain_parameters",
     [](Suite& c) -> int64_t { return BufferBindFlags(c, kUsageDiscardOnPresent); }},
    {"D3D11CreateDeviceAndSwapChain", "SEQUENTIAL, BufferCount 3", S_OK,
     WINE_DXGI "4797 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // Only the effect changes; the three buffers in the row's name are the program's own
         // count.
         return CreateWith(
             c, [](DXGI_SWAP_CHAIN_DESC& d) { d.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL; });
     },
     "sequential-swap-effects"},
    {"D3D11CreateDeviceAndSwapChain", "FLIP_SEQUENTIAL, BufferCount 2", S_OK,
     WINE_DXGI "4805 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
             d.BufferCount = 2;
         });
     },
     "sequential-swap-effects"},
    {"D3D11CreateDeviceAndSwapChain", "DISCARD, R8G8B8A8_UNORM_SRGB", S_OK,
     WINE_DXGI "5524 test_swapchain_formats",
     [](Suite& c) -> int64_t {
         // The counterpart of the FLIP_DISCARD row with this format: here the effect stays the
         // program's DISCARD, and the format is acceptable.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) {
             d.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
         });
     },
     "srgb-swap-chain"},
    {"D3D11CreateDeviceAndSwapChain", "DISCARD, 4 samples", S_OK,
     WINE_DXGI "5057 test_swapchain_parameters",
     [](Suite& c) -> int64_t {
         // The counterpart of the FLIP_DISCARD row with 4 samples; with the program's DISCARD
         // effect multisampling is allowed.
         return CreateWith(c, [](DXGI_SWAP_CHAIN_DESC& d) { d.SampleDesc.Count = 4; });
     },
     "multisampled-swap-chain"},
    {"D3D11CreateDeviceAndSwapChain", "no description, no swap chain asked for", S_OK,
     WINE_D3D11 "1504 test_create_device",
     [](Suite& c) -> int64_t {
         // Asks for a device alone: both the description and the swap-chain pointer are null, so
         // no window is involved. CreateWith can't express this, as it always passes both.
         ID3D11Device* device = nullptr;
         const HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0,
                                                          nullptr, 0, D3D11_SDK_VERSION, nullptr,
                                                          nullptr, &device, nullptr, nullptr);
         c.Keep(device);
         return hr;
     },
     "device-needs-a-window"},
    {"D3D11CreateDeviceAndSwapChain", "Width and Height 0, the window minimised: the buffer's size",
     0x00080008, WINE_DXGI "2136 test_create_swapchain",
     [](Suite& c) -> int64_t {
         // Has to come before the creation, because a size of 0 is taken from the client area at
         // that moment. A minimised window has none, and the platform then uses 8 x 8, which
         // BufferSize packs as 8 << 16 | 8 = 0x00080008.
         Minimise(c.window);
         IDXGISwapChain* made = nullptr;
         EXPECT_EQ(CreateWith(
                       c,
                       [](DXGI_SWAP_CHAIN_DESC& d) {
                           // Zero in both fields asks for the size of the window's client area in
                           // place of a fixed one.
                           d.BufferDesc.Width = 0;
                           d.BufferDesc.Height = 0;
                       },
                       &made),
                   S_OK);
         return BufferSize(made);
     }},
    {"D3D11CreateDeviceAndSwapChain", "Width and Height 0, a shown window: the buffer's size",
     int64_t(kWidth) << 16 | kHeight, WINE_DXGI "2089 test_create_swapchain",
     [](Suite& c) -> int64_t {
         // The same request as in the row before with the window left as it was, so the expected
         // size is the window's own, packed the way BufferSize does it.
         IDXGISwapChain* made = nullptr;
         EXPECT_EQ(CreateWith(
                       c,
                       [](DXGI_SWAP_CHAIN_DESC& d) {
                           d.BufferDesc.Width = 0;
                           d.BufferDesc.Height = 0;
                       },
                       &made),
                   S_OK);
         return BufferSize(made);
     }},
    {"D3D11CreateDeviceAndSwapChain", "Windowed FALSE: full screen, as GetFullscreenState says?", 1,
     kDocSwapChainDesc,
     [](Suite& c) -> int64_t {
         IDXGISwapChain* made = nullptr;
         EXPECT_EQ(CreateWith(
                       c, [](DXGI_SWAP_CHAIN_DESC& d) { d.Windowed = FALSE; }, &made),
                   S_OK);
         if (made == nullptr)
             return -1;
         // Starts at the opposite of the expected answer, so a call that succeeds without writing
         // its result fails the row.
         BOOL fullscreen = FALSE;
         EXPECT_EQ(made->GetFullscreenState(&fullscreen, nullptr), S_OK);
         // The platform wants a swap chain windowed before its release.
         EXPECT_EQ(made->SetFullscreenState(FALSE, nullptr), S_OK);
         // Returns the state read above, before the switch back to a window; TRUE is 1, the row's
         // expected value. Asking after the switch would always give 0.
         return fullscreen;
     }},
    {"D3D11CreateDeviceAndSwapChain", "BufferUsage RENDER_TARGET_OUTPUT: the buffer's BindFlags",
     D3D11_BIND_RENDER_TARGET, kDocBindFlags,
     [](Suite& c) -> int64_t { return BufferBindFlags(c, 0); }},
    {"D3D11CreateDeviceAndSwapChain", "every out-pointer null", S_FALSE,
     WINE_D3D11 "1444 test_create_device",
     [](Suite& c) -> int64_t {
         // CreateWith always passes out-pointers, so this row calls directly. With nowhere to put
         // a result the call only validates its arguments, and S_FALSE says that they passed.
         const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(c.window);
         return D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0,
                                              D3D11_SDK_VERSION, &desc, nullptr, nullptr, nullptr,
                                              nullptr);
     }},
    {"D3D11CreateDeviceAndSwapChain", "DriverType UNKNOWN without an adapter", E_INVALIDARG,
     WINE_D3D11 "1419 test_create_device",
     [](Suite& c) -> int64_t {
         // UNKNOWN is the driver type that goes with an adapter chosen by the caller. The adapter
         // argument is null here, so nothing says which device to make.
         const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(c.window);
         IDXGISwapChain* swapChain = nullptr;
         ID3D11Device* device = nullptr;
         const HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                                          0, nullptr, 0, D3D11_SDK_VERSION, &desc,
                                                          &swapChain, &device, nullptr, nullptr);
         // Called after the expected refusal too; both pointers started as null, so there is
         // nothing to free unless creation went through unexpectedly.
         c.Keep(device);
         c.Keep(swapChain);
         return hr;
     }},
    {"D3D11CreateDeviceAndSwapChain", "BufferDesc.Format BC5_UNORM: every out-parameter cleared?",
     1, WINE_D3D11 "1562 test_create_device",
     [](Suite& c) -> int64_t {
         // CreateWith would hide the answer, because its pointers start as null and would look
         // cleared even if the call had never touched them. This row starts from values that are
         // visibly not cleared.
         DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(c.window);
         desc.BufferDesc.Format = kBC5Unorm;
         // An address that is never followed. If the call left it in place, the comparison below
         // fails; the pointers are not passed to Keep, which might try to release them.
         auto* garbage = reinterpret_cast<void*>(uintptr_t(0x1));
         auto* swapChain = static_cast<IDXGISwapChain*>(garbage);
         auto* device = static_cast<ID3D11Device*>(garbage);
         auto* context = static_cast<ID3D11DeviceContext*>(garbage);
         // Any level other than 0 would do, since the check below expects 0 after the refusal.
         D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
         EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr,
                                                 0, D3D11_SDK_VERSION, &desc, &swapChain, &device,
                                                 &level, &context),
                   E_INVALIDARG);
         // Four answers folded into one: a single output left unwritten turns the result from 1
         // into 0.
         return swapChain == nullptr && device == nullptr && context == nullptr && level == 0;
     }},
    {"D3D11CreateDeviceAndSwapChain", "SDKVersion 6", E_INVALIDARG, kDocCreateDevice,
     [](Suite& c) -> int64_t {
         const DXGI_SWAP_CHAIN_DESC desc = ProgramDesc(c.window);
         IDXGISwapChain* swapChain = nullptr;
         // The 6 stands where the headers' D3D11_SDK_VERSION, which is 7, normally goes. A caller
         // built against another version is refused whatever else it asks for.
         const HRESULT hr =
             D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, 6,
                                           &desc, &swapChain, nullptr, nullptr, nullptr);
         c.Keep(swapChain);
         return hr;
     }},
};

// ---- IUnknown: the counts a caller sees ------------------------------------

const Row kUnknownRows[] = {
    {"Release", "a bound rasterizer state's only caller reference", 0,
     WINE_D3D11 "5382 test_state_refcounting",
     [](Suite& c) -> int64_t {
         // The state arrives with one reference, the caller's. The context's hold while the state
         // is bound is not part of the number a caller sees, so Release reports 0 although the
         // object is still in use.
         ID3D11RasterizerState* state = Rasterizer(c);
         c.context->RSSetState(state);
         return state->Release();
     }},
    {"Release", "a bound rasterizer state: does it live until unbound?", 1, kDocRelease,
     [](Suite& c) -> int64_t {
         ID3D11RasterizerState* state = Rasterizer(c);
         c.context->RSSetState(state);
         // Counted after binding, with the state already included. If there are n objects here,
         // there must still be n after the caller's Release and n - 1 once the state is unbound.
         const int live = probe::LiveObjects();
         state->Release();
         // The pointer must not be used after the Release above, even to ask whether the object
         // lives, so the row compares object counts instead.
         const bool kept = probe::LiveObjects() == live;
         // Has to come after `kept` is worked out, because unbinding is what finally ends the
         // object.
         c.context->RSSetState(nullptr);
         return kept && probe::LiveObjects() == live - 1;
     }},
    {"AddRef", "a texture with a render-target view of it", 2,
     WINE_D3D11 "3151 test_create_rendertarget_view",
     [](Suite& c) -> int64_t {
         // The answer 2 is the reference from creation plus the AddRef below. A view keeps its
         // texture alive, but its hold is not counted here; if it were, the answer would be 3.
         ID3D11Texture2D* texture = nullptr;
         EXPECT_EQ(CreateTexture(c, Target(), &texture), S_OK);
         ID3D11RenderTargetView* view = nullptr;
         EXPECT_EQ(c.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
         c.Keep(view);
         const ULONG refs = texture->AddRef();
         // Undoes the AddRef, leaving the single reference that CreateTexture gave to Keep.
         texture->Release();
         return refs;
     }},
    {"AddRef", "a depth texture with a depth-stencil view of it", 2,
     WINE_D3D11 "2792 test_create_depthstencil_view",
     [](Suite& c) -> int64_t {
         // The same sum as for the render target: one reference from creation and one from AddRef,
         // with the depth-stencil view's hold left out.
         ID3D11Texture2D* texture = nullptr;
         EXPECT_EQ(CreateTexture(c, Depth(), &texture), S_OK);
         ID3D11DepthStencilView* view = nullptr;
         EXPECT_EQ(c.device->CreateDepthStencilView(texture, nullptr, &view), S_OK);
         c.Keep(view);
         const ULONG refs = texture->AddRef();
         texture->Release();
         return refs;
     }},
    {"Release", "the back buffer, with a bound view of it", 0,
     WINE_D3D11 "10409 test_swapchain_views",
     [](Suite& c) -> int64_t {
         // BackBuffer gives the caller one reference. Neither the swap chain's ownership nor the
         // bound view shows in the count, so giving that one up reports 0 while the buffer stays
         // in use.
         ID3D11Texture2D* texture = BackBuffer(c);
         ID3D11RenderTargetView* view = nullptr;
         EXPECT_EQ(c.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
         c.context->OMSetRenderTargets(1, &view, nullptr);
         view->Release();
         return texture->Release();
     }},
    {"Release", "a render-target view bound to the context", 0,
     WINE_D3D11 "5423 test_state_refcounting",
     [](Suite& c) -> int64_t {
         // Keep returns the pointer it is given, which lets the call be wrapped like this. The
         // texture stays referenced so that the row measures the view's count alone.
         ID3D11Texture2D* texture = c.Keep(BackBuffer(c));
         ID3D11RenderTargetView* view = nullptr;
         EXPECT_EQ(c.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
         c.context->OMSetRenderTargets(1, &view, nullptr);
         return view->Release();
     }},
    {"AddRef", "the device, with its swap chain alive and the context released", 3,
     WINE_DXGI "1832 test_create_swapchain",
     [](Suite& c) -> int64_t {
         // The context goes first so that it plays no part in the device's count. What remains is
         // the caller's reference and the swap chain's, and the AddRef below makes 3.
         gfxtest::ReleaseAndClear(c.context);
         const ULONG refs = c.device->AddRef();
         // Balances the AddRef, so the suite still owns exactly one reference to the device.
         c.device->Release();
         return refs;
     }},
    {"Release", "the device, with its swap chain alive and the context released", 1,
     WINE_DXGI "1832 test_create_swapchain",
     [](Suite& c) -> int64_t {
         gfxtest::ReleaseAndClear(c.context);
         const ULONG refs = c.device->Release();
         // The caller's reference has just been given up, so the suite's pointer has to be cleared
         // or it would be released a second time. The 1 reported is the swap chain's hold on the
         // device.
         c.device = nullptr;
         return refs;
     }},
    {"Present", "after the caller released the device and the context", S_OK, kDocSwapChainHold,
     [](Suite& c) -> int64_t {
         // ReleaseAndClear also sets the pointers to null, so the suite doesn't release them
         // again. From here the swap chain is the only thing keeping the device alive, and Present
         // needs a live device.
         gfxtest::ReleaseAndClear(c.context);
         gfxtest::ReleaseAndClear(c.device);
         return c.swapChain->Present(0, 0);
     }},
    {"QueryInterface", "a texture for ID3D11Texture2D, then AddRef", 3, kDocQueryInterface,
     [](Suite& c) -> int64_t {
         ID3D11Texture2D* texture = nullptr;
         EXPECT_EQ(CreateTexture(c, Target(), &texture), S_OK);
         void* same = nullptr;
         // A successful QueryInterface adds a reference of its own even when it returns the
         // interface it was called on. With the one from creation and the AddRef below that makes
         // 3.
         EXPECT_EQ(texture->QueryInterface(IID_ID3D11Texture2D, &same), S_OK);
         c.Keep(static_cast<ID3D11Texture2D*>(same));
         const ULONG refs = texture->AddRef();
         texture->Release();
         return refs;
     }},
};

// ---- ID3D11Device ------------------------------------------------------------

const Row kDeviceRows[] = {
    {"QueryInterface", "IID_IDXGIObject", S_OK, WINE_D3D11 "1589 test_device_interfaces",
     [](Suite& c) -> int64_t {
         void* object = nullptr;
         const HRESULT hr = c.device->QueryInterface(IID_IDXGIObject, &object);
         // QueryInterface reports through a void pointer. IUnknown is the base of every COM
         // interface, so the cast is enough to release the object later.
         c.Keep(static_cast<IUnknown*>(object));
         return hr;
     }},
    {"QueryInterface", "IID_IDXGIObject, then IID_IUnknown: the device's identity?", 1,
     kDocQueryInterface,
     [](Suite& c) -> int64_t {
         void* dxgi = nullptr;
         EXPECT_EQ(c.device->QueryInterface(IID_IDXGIObject, &dxgi), S_OK);
         c.Keep(static_cast<IUnknown*>(dxgi));
         void* fromDxgi = nullptr;
         void* fromDevice = nullptr;
         // COM requires that asking any interface of an object for IUnknown gives the same
         // pointer. The device is asked through two routes here, and comparing the raw pointers
         // tells whether both lead to one object. Each successful query added a reference, hence
         // three calls of Keep.
         EXPECT_EQ(static_cast<IUnknown*>(dxgi)->QueryInterface(IID_IUnknown, &fromDxgi), S_OK);
         c.Keep(static_cast<IUnknown*>(fromDxgi));
         EXPECT_EQ(c.device->QueryInterface(IID_IUnknown, &fromDevice), S_OK);
         c.Keep(static_cast<IUnknown*>(fromDevice));
         return fromDxgi == fromDevice;
     }},
    {"QueryInterface", "IID_IDXGISwapChain", E_NOINTERFACE, kDocQueryInterface,
     [](Suite& c) -> int64_t {
         void* object = nullptr;
         // A device is not a swap chain. Nothing is passed to Keep, since a refused query hands
         // out no reference.
         return c.device->QueryInterface(IID_IDXGISwapChain, &object);
     }},
    {"QueryInterface", "IID_ID3D11Device, null out-pointer", E_POINTER, kDocQueryInterface,
     [](Suite& c) -> int64_t { return c.device->QueryInterface(IID_ID3D11Device, nullptr); }},
    {"CreateBuffer", "null description", E_INVALIDARG, KORVEX_DEBUG_MESSAGE "CREATEBUFFER_NULLDESC",
     [](Suite& c) -> int64_t {
         ID3D11Buffer* buffer = nullptr;
         // The out-pointer is a real one, so the missing description is the only fault the call
         // can answer.
         return c.device->CreateBuffer(nullptr, nullptr, &buffer);
     }},
    {"CreateBuffer", "16-byte constant buffer, null out-pointer", S_FALSE, kDocCreateBuffer,
     [](Suite& c) -> int64_t {
         const D3D11_BUFFER_DESC desc =
             BufferDesc(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER);
         // The description is valid; with no place for the buffer, success is reported as S_FALSE
         // and nothing is made that would need releasing.
         return c.device->CreateBuffer(&desc, nullptr, nullptr);
     }},
    {"CreateBuffer", "15-byte constant buffer", E_INVALIDARG, WINE_D3D11 "2614 test_create_buffer",
     [](Suite& c) -> int64_t {
         // A constant buffer's size has to be a multiple of 16 bytes, and 15 is one short; the row
         // above uses 16.
         const D3D11_BUFFER_DESC desc =
             BufferDesc(15, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER);
         ID3D11Buffer* buffer = nullptr;
         return c.device->CreateBuffer(&desc, nullptr, &buffer);
     }},
    {"CreateBuffer", "dynamic constant buffer with CPU read access", E_INVALIDARG, kDocUsage,
     [](Suite& c) -> int64_t {
         // A dynamic buffer is written by the CPU and read by the GPU. Write access is what it
         // needs, so it is the added read flag that makes this invalid.
         const D3D11_BUFFER_DESC desc =
             BufferDesc(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER,
                        D3D11_CPU_ACCESS_WRITE | D3D11_CPU_ACCESS_READ);
         ID3D11Buffer* buffer = nullptr;
         return c.device->CreateBuffer(&desc, nullptr, &buffer);
     }},
    {"CreateBuffer", "64-byte vertex buffer", S_OK, kDocCreateBuffer,
     [](Suite& c) -> int64_t {
         const D3D11_BUFFER_DESC desc =
             BufferDesc(64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
         ID3D11Buffer* buffer = nullptr;
         const HRESULT hr = c.device->CreateBuffer(&desc, nullptr, &buffer);
         c.Keep(buffer);
         return hr;
     },
     "vertex-buffers"},
    {"CreateBuffer", "16-byte staging buffer, CPU read and write, bound to nothing", S_OK,
     kDocUsage,
     [](Suite& c) -> int64_t {
         // Staging is the usage for copying to and from the CPU: it may have both kinds of access
         // but must not be bound to the pipeline, hence the 0 for the bind flags.
         const D3D11_BUFFER_DESC desc =
             BufferDesc(16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
         ID3D11Buffer* buffer = nullptr;
         const HRESULT hr = c.device->CreateBuffer(&desc, nullptr, &buffer);
         c.Keep(buffer);
         return hr;
     },
     "staging-resources"},
    {"CreateTexture2D", "D32_FLOAT depth texture with initial data", S_OK, kDocCreateTexture2D,
     [](Suite& c) -> int64_t {
         // Static, so the 64 * 64 * 4 = 16384 bytes are not put on the stack.
         static const float kDepths[64 * 64] = {};
         // The second value is the distance between rows in bytes: 64 texels of one float each,
         // 256. The third separates the slices of a 3D texture and has no use here.
         const D3D11_SUBRESOURCE_DATA data = {kDepths, 64 * sizeof(float), 0};
         const D3D11_TEXTURE2D_DESC desc = Depth();
         ID3D11Texture2D* texture = nullptr;
         const HRESULT hr = c.device->CreateTexture2D(&desc, &data, &texture);
         c.Keep(texture);
         return hr;
     },
     "depth-initial-data"},
    {"CreateBuffer", "0 bytes", E_INVALIDARG, WINE_D3D11 "2614 test_create_buffer",
     [](Suite& c) -> int64_t {
         // 0 is a multiple of 16, so this is a rule about empty buffers and not the alignment rule
         // the 15-byte row checks.
         return CreateBuffer(c, BufferDesc(0, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER));
     }},
    {"CreateBuffer", "DEFAULT constant buffer, no CPU access", S_OK, kDocUsage,
     [](Suite& c) -> int64_t {
         return CreateBuffer(c, BufferDesc(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER));
     }},
    {"CreateBuffer", "DEFAULT constant buffer, CPU write access", E_INVALIDARG, kDocUsage,
     [](Suite& c) -> int64_t {
         // Differs from the row above by the access flag alone: the CPU can't be given direct
         // access to memory of default usage.
         return CreateBuffer(c, BufferDesc(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER,
                                           D3D11_CPU_ACCESS_WRITE));
     }},
    {"CreateBuffer", "IMMUTABLE constant buffer with initial data", S_OK, kDocUsage,
     [](Suite& c) -> int64_t {
         // Four floats are the 16 bytes the description asks for; the call reads that many from
         // here.
         static const float kData[4] = {};
         return CreateBuffer(c, BufferDesc(16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER),
                             kData);
     }},
    {"CreateBuffer", "IMMUTABLE constant buffer without initial data", E_INVALIDARG, kDocUsage,
     [](Suite& c) -> int64_t {
         // An immutable buffer can't be written after creation, so one made without data could
         // never hold anything useful. The helper passes a null pointer for the data here.
         return CreateBuffer(c, BufferDesc(16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER));
     }},
    {"CreateBuffer", "DYNAMIC constant buffer without CPU access", E_INVALIDARG, kDocUsage,
     [](Suite& c) -> int64_t {
         // Being written by the CPU is what dynamic usage is for, so the access flag can't be left
         // at 0.
         return CreateBuffer(c, BufferDesc(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER));
     }},
    {"CreateBuffer", "constant buffer, MiscFlags GENERATE_MIPS", E_INVALIDARG, kDocMiscFlags,
     [](Suite& c) -> int64_t {
         // This flag and the cube flag in the next row describe textures, so a buffer is refused
         // even though its size, usage and binding are valid.
         return CreateBuffer(
             c, WithMisc(BufferDesc(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER),
                         kMiscGenerateMips));
     }},
    {"CreateBuffer", "constant buffer, MiscFlags TEXTURECUBE", E_INVALIDARG, kDocMiscFlags,
     [](Suite& c) -> int64_t {
         return CreateBuffer(
             c, WithMisc(BufferDesc(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER),
                         kMiscTextureCube));
     }},
    {"CreateBuffer", "constant buffer, MiscFlags BUFFER_ALLOW_RAW_VIEWS", E_INVALIDARG,
     WINE_D3D11 "2397 test_create_buffer",
     [](Suite& c) -> int64_t {
         return CreateBuffer(
             c, WithMisc(BufferDesc(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER),
                         kMiscAllowRawViews));
     }},
    {"CreateBuffer", "bound to nothing, MiscFlags SHARED", S_OK,
     WINE_D3D11 "2379 test_create_buffer",
     [](Suite& c) -> int64_t {
         // Bound to nothing, so the rule of 16-byte multiples for constant buffers doesn't come
         // into play, though 1024 would meet it.
         return CreateBuffer(c, WithMisc(BufferDesc(1024, D3D11_USAGE_DEFAULT, 0), kMiscShared));
     },
     "other-buffers"},
    {"CreateBuffer", "bound to nothing, MiscFlags DRAWINDIRECT_ARGS", S_OK,
     WINE_D3D11 "2384 test_create_buffer",
     [](Suite& c) -> int64_t {
         return CreateBuffer(c,
                             WithMisc(BufferDesc(1024, D3D11_USAGE_DEFAULT, 0), kMiscDrawIndirect));
     },
     "other-buffers"},
    {"CreateBuffer", "bound to nothing, MiscFlags BUFFER_STRUCTURED, 16-byte stride", S_OK,
     WINE_D3D11 "2424 test_create_buffer",
     [](Suite& c) -> int64_t {
         D3D11_BUFFER_DESC desc =
             WithMisc(BufferDesc(1024, D3D11_USAGE_DEFAULT, 0), kMiscStructured);
         // A structured buffer needs to know the size of its elements: 1024 bytes at a stride of
         // 16 make 64 of them. BufferDesc leaves the stride at 0, so it is set here.
         desc.StructureByteStride = 16;
         return CreateBuffer(c, desc);
     },
     "other-buffers"},
    {"CreateTexture2D", "64x64 R8G8B8A8_UNORM render target", S_OK,
     WINE_D3D11 "1760 test_create_texture2d",
     [](Suite& c) -> int64_t { return CreateTexture(c, Target()); }},
    {"CreateTexture2D", "64x64 render target, null out-pointer", S_FALSE, kDocCreateTexture2D,
     [](Suite& c) -> int64_t {
         const D3D11_TEXTURE2D_DESC desc = Target();
         // The helper always passes an out-pointer, so this row calls the device itself.
         return c.device->CreateTexture2D(&desc, nullptr, nullptr);
     }},
    {"CreateTexture2D", "Width 0", E_INVALIDARG, kDocTextureDesc,
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         desc.Width = 0;
         return CreateTexture(c, desc);
     }},
    {"CreateTexture2D", "64x64 with 8 mip levels (a full chain is 7)", E_INVALIDARG,
     kDocTextureDesc,
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         // One more than the 64 x 64 chain can have: its seventh level is already 1 x 1.
         desc.MipLevels = 8;
         return CreateTexture(c, desc);
     }},
    {"CreateTexture2D", "R8G8B8A8_UNORM bound as a depth stencil", E_INVALIDARG,
     WINE_D3D11 "1761 test_create_texture2d",
     [](Suite& c) -> int64_t {
         // A colour format has no depth to test against, so this binding can't be met. The size
         // matches the other texture rows to leave the format as the only difference.
         return CreateTexture(
             c, TextureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_DEPTH_STENCIL, 64, 64));
     }},
    {"CreateTexture2D", "R8G8B8A8_UNORM_SRGB render target", S_OK, kDocFormatSupport,
     [](Suite& c) -> int64_t { return CreateTexture(c, Target(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)); },
     "srgb-textures"},
    {"CreateTexture2D", "R32G32B32A32_FLOAT render target", S_OK, kDocFormatSupport,
     [](Suite& c) -> int64_t { return CreateTexture(c, Target(DXGI_FORMAT_R32G32B32A32_FLOAT)); },
     "float-textures"},
    {"CreateTexture2D", "render target, ArraySize 2", S_OK, WINE_D3D11 "1849 test_create_texture2d",
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         desc.ArraySize = 2;
         return CreateTexture(c, desc);
     },
     "texture-arrays"},
    {"CreateTexture2D", "render target, 4 samples", S_OK, kDocFormatSupport,
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         desc.SampleDesc.Count = 4;
         return CreateTexture(c, desc);
     },
     "multisampled-textures"},
    {"CreateTexture2D", "render target and shader resource", S_OK, kDocFormatSupport,
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         // Added with |=, so the texture can be drawn to first and sampled later.
         desc.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
         return CreateTexture(c, desc);
     },
     "shader-resources"},
    {"CreateTexture2D", "render target, 15 samples", E_INVALIDARG,
     WINE_D3D11 "1871 test_create_texture2d",
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         // Sample counts that devices offer are powers of two, and 15 is not; the row with 4
         // samples is the accepted counterpart.
         desc.SampleDesc.Count = 15;
         return CreateTexture(c, desc);
     }},
    {"CreateTexture2D", "R8G8B8A8_TYPELESS render target", S_OK,
     WINE_D3D11 "2939 test_create_rendertarget_view",
     [](Suite& c) -> int64_t { return CreateTexture(c, Target(kR8G8B8A8Typeless)); },
     "typeless-textures"},
    {"CreateTexture2D", "BC5_UNORM render target", E_INVALIDARG, kDocFormatSupport,
     [](Suite& c) -> int64_t { return CreateTexture(c, Target(kBC5Unorm)); }},
    {"CreateTexture2D", "UNKNOWN render target", E_INVALIDARG, kDocFormatSupport,
     [](Suite& c) -> int64_t { return CreateTexture(c, Target(DXGI_FORMAT_UNKNOWN)); }},
    {"CreateTexture2D", "D24_UNORM_S8_UINT bound as a render target", E_INVALIDARG,
     WINE_D3D11 "1766 test_create_texture2d",
     [](Suite& c) -> int64_t { return CreateTexture(c, Target(DXGI_FORMAT_D24_UNORM_S8_UINT)); }},
    {"CreateTexture2D", "D32_FLOAT bound as depth stencil and shader resource", E_INVALIDARG,
     WINE_D3D11 "1768 test_create_texture2d",
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Depth();
         // D32_FLOAT fixes the texel's meaning as depth. A texture that is to be sampled as well
         // has to be made with a typeless format and given its meaning by its views.
         desc.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
         return CreateTexture(c, desc);
     }},
    {"CreateTexture2D", "render target with initial data", S_OK, kDocCreateTexture2D,
     [](Suite& c) -> int64_t {
         static const uint32_t kTexels[64 * 64] = {};
         // The row pitch is 64 texels of 4 bytes, 256, and the array above holds 64 such rows.
         const D3D11_SUBRESOURCE_DATA data = {kTexels, 64 * 4, 0};
         const D3D11_TEXTURE2D_DESC desc = Target();
         ID3D11Texture2D* texture = nullptr;
         const HRESULT hr = c.device->CreateTexture2D(&desc, &data, &texture);
         c.Keep(texture);
         return hr;
     }},
    {"CreateTexture2D", "render target with initial data of a null pSysMem", E_INVALIDARG,
     WINE_D3D11 "1798 test_create_texture2d",
     [](Suite& c) -> int64_t {
         // The structure is there but points at nothing, which is not the same as passing no
         // initial data: the latter is valid, this is refused.
         const D3D11_SUBRESOURCE_DATA data = {nullptr, 64 * 4, 0};
         const D3D11_TEXTURE2D_DESC desc = Target();
         ID3D11Texture2D* texture = nullptr;
         const HRESULT hr = c.device->CreateTexture2D(&desc, &data, &texture);
         c.Keep(texture);
         return hr;
     }},
    {"CreateTexture2D", "DYNAMIC render target, CPU write access", E_INVALIDARG, kDocUsage,
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         desc.Usage = D3D11_USAGE_DYNAMIC;
         // Write access is set because dynamic usage requires it. That leaves the render-target
         // binding as the only conflict: the GPU can't write to a dynamic resource.
         desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
         return CreateTexture(c, desc);
     }},
    {"CreateTexture2D", "render target, MiscFlags GENERATE_MIPS without shader-resource binding",
     E_INVALIDARG, kDocMiscFlags,
     [](Suite& c) -> int64_t { return CreateTexture(c, WithMisc(Target(), kMiscGenerateMips)); }},
    {"GetDesc", "64x64 render target made with MipLevels 0: its MipLevels", 7,
     WINE_D3D11 "1833 test_create_texture2d",
     [](Suite& c) -> int64_t {
         D3D11_TEXTURE2D_DESC desc = Target();
         // 0 asks for the full chain, and GetDesc must report the number actually made and not the
         // 0 given: 64, 32, 16, 8, 4, 2, 1 are 7 levels.
         desc.MipLevels = 0;
         ID3D11Texture2D* texture = nullptr;
         EXPECT_EQ(CreateTexture(c, desc, &texture), S_OK);
         D3D11_TEXTURE2D_DESC got{};
         texture->GetDesc(&got);
         return got.MipLevels;
     }},
    {"CreateRenderTargetView", "null resource", E_INVALIDARG,
     WINE_D3D11 "3075 test_create_rendertarget_view",
     [](Suite& c) -> int64_t {
         ID3D11RenderTargetView* view = nullptr;
         return c.device->CreateRenderTargetView(nullptr, nullptr, &view);
     }},
    {"CreateRenderTargetView", "MipSlice 1 of a one-level texture", E_INVALIDARG,
     WINE_D3D11 "3000 test_create_rendertarget_view",
     [](Suite& c) -> int64_t {
         // Mip slices count from 0, so a texture with one level has no slice 1.
         const D3D11_RENDER_TARGET_VIEW_DESC desc = TargetView(D3D11_RTV_DIMENSION_TEXTURE2D, 1);
         return RenderTargetViewOf(c, Target(), &desc);
     }},
    {"CreateRenderTargetView", "ViewDimension TEXTURE1D of a 2D texture", E_INVALIDARG,
     WINE_D3D11 "2994 test_create_rendertarget_view",
     [](Suite& c) -> int64_t {
         const D3D11_RENDER_TARGET_VIEW_DESC desc = TargetView(D3D11_RTV_DIMENSION_TEXTURE1D);
         return RenderTargetViewOf(c, Target(), &desc);
     }},
    {"CreateRenderTargetView", "ViewDimension UNKNOWN", E_INVALIDARG,
     WINE_D3D11 "2992 test_create_rendertarget_view",
     [](Suite& c) -> int64_t {
         const D3D11_RENDER_TARGET_VIEW_DESC desc = TargetView(D3D11_RTV_DIMENSION_UNKNOWN);
         return RenderTargetViewOf(c, Target(), &desc);
     }},
    {"CreateDepthStencilView", "of a render-target texture", E_INVALIDARG,
     kDocCreateDepthStencilView,
     [](Suite& c) -> int64_t { return DepthStencilViewOf(c, Target(), nullptr); }},
    {"CreateDepthStencilView", "R24G8_TYPELESS view of a D24_UNORM_S8_UINT texture", E_INVALIDARG,
     WINE_D3D11 "2701 test_create_depthstencil_view",
     [](Suite& c) -> int64_t {
         // A view has to say how the bits are read, and a typeless format doesn't. The texture is
         // built here and not by Depth(), because the two formats must belong to the same family
         // for the typeless one to be the only fault.
         const D3D11_DEPTH_STENCIL_VIEW_DESC desc = DepthView(kR24G8Typeless);
         return DepthStencilViewOf(
             c, TextureDesc(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL, 64, 64),
             &desc);
     }},
    {"CreateDepthStencilView", "MipSlice 1 of a one-level texture", E_INVALIDARG,
     WINE_D3D11 "2703 test_create_depthstencil_view",
     [](Suite& c) -> int64_t {
         const D3D11_DEPTH_STENCIL_VIEW_DESC desc = DepthView(DXGI_FORMAT_D32_FLOAT, 1);
         return DepthStencilViewOf(c, Depth(), &desc);
     }},
    {"CreateDepthStencilView", "of a depth texture, null out-pointer", S_FALSE,
     kDocCreateDepthStencilView,
     [](Suite& c) -> int64_t {
         ID3D11Texture2D* texture = nullptr;
         EXPECT_EQ(CreateTexture(c, Depth(), &texture), S_OK);
         // The texture has to be real, because the call still validates the resource before it
         // answers S_FALSE. No view is made, so there is nothing to keep.
         return c.device->CreateDepthStencilView(texture, nullptr, nullptr);
     }},
    {"CreateDepthStencilView", "of a depth texture, no description", S_OK,
     WINE_D3D11 "2745 test_create_depthstencil_view",
     [](Suite& c) -> int64_t { return DepthStencilViewOf(c, Depth(), nullptr); }},
    {"CreateRenderTargetView", "of a render-target texture, null out-pointer", S_FALSE,
     kDocCreateRenderTargetView,
     [](Suite& c) -> int64_t {
         ID3D11Texture2D* texture = nullptr;
         EXPECT_EQ(CreateTexture(c, Target(), &texture), S_OK);
         return c.device->CreateRenderTargetView(texture, nullptr, nullptr);
     }},
    {"CreateRenderTargetView", "of a depth texture", E_INVALIDARG, kDocCreateRenderTargetView,
     [](Suite& c) -> int64_t { return RenderTargetViewOf(c, Depth(), nullptr); }},
    {"CreateRenderTargetView", "R8G8B8A8_TYPELESS view of an R8G8B8A8_UNORM texture", E_INVALIDARG,
     WINE_D3D11 "2998 test_create_rendertarget_view",
     [](Suite& c) -> int64_t {
         D3D11_RENDER_TARGET_VIEW_DESC desc = TargetView(D3D11_RTV_DIMENSION_TEXTURE2D);
         // The texture's format is fully typed, and a typeless view would take that meaning away
         // again. TargetView has already filled in the matching dimension and mip level.
         desc.Format = kR8G8B8A8Typeless;
         return RenderTargetViewOf(c, Target(), &desc);
     }},
    {"CreateRenderTargetView", "TEXTURE2DMS of a single-sampled texture", S_OK,
     WINE_D3D11 "2951 test_create_rendertarget_view",
     [](Suite& c) -> int64_t {
         const D3D11_RENDER_TARGET_VIEW_DESC desc = TargetView(kRtvTexture2DMS);
         return RenderTargetViewOf(c, Target(), &desc);
     },
     "multisample-views"},
    {"CreateDepthStencilView", "TEXTURE2DMS of a single-sampled texture", S_OK,
     WINE_D3D11 "2674 test_create_depthstencil_view",
     [](Suite& c) -> int64_t {
         D3D11_DEPTH_STENCIL_VIEW_DESC desc = DepthView(DXGI_FORMAT_D32_FLOAT);
         // Everything else describes an ordinary view of the texture, so the row asks only whether
         // one sample may be treated as a multisampled case.
         desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
         return DepthStencilViewOf(c, Depth(), &desc);
     },
     "multisample-views"},
    {"CreateDepthStencilView", "read-only depth", S_OK, kDocDsvFlag,
     [](Suite& c) -> int64_t {
         D3D11_DEPTH_STENCIL_VIEW_DESC desc = DepthView(DXGI_FORMAT_D32_FLOAT);
         desc.Flags = kReadOnlyDepth;
         return DepthStencilViewOf(c, Depth(), &desc);
     },
     "read-only-depth-views"},
    {"CreateRasterizerState", "null description", E_INVALIDARG,
     WINE_D3D11 "4522 test_create_rasterizer_state",
     [](Suite& c) -> int64_t {
         ID3D11RasterizerState* state = nullptr;
         return c.device->CreateRasterizerState(nullptr, &state);
     }},
    {"CreateRasterizerState", "a valid description, null out-pointer", S_FALSE,
     kDocCreateRasterizerState,
     [](Suite& c) -> int64_t {
         // The same values as in Rasterizer(), repeated because that helper always asks for the
         // object.
         const D3D11_RASTERIZER_DESC desc = {
             D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
         return c.device->CreateRasterizerState(&desc, nullptr);
     }},
    {"CreateRasterizerState", "one description twice: the same object?", 1,
     WINE_D3D11 "4540 test_create_rasterizer_state",
     [](Suite& c) -> int64_t {
         // Equal descriptions yield one shared object, but each creation adds a reference to it,
         // so both pointers go to Keep even when they are equal.
         ID3D11RasterizerState* first = c.Keep(Rasterizer(c));
         ID3D11RasterizerState* second = c.Keep(Rasterizer(c));
         return first == second;
     }},
    {"CreateVertexShader", "null bytecode", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEVERTEXSHADER_INVALIDSHADERBYTECODE",
     [](Suite& c) -> int64_t {
         ID3D11VertexShader* shader = nullptr;
         return c.device->CreateVertexShader(nullptr, 0, nullptr, &shader);
     }},
    {"CreateVertexShader", "valid bytecode", S_OK, WINE_D3D11 "3854 test_create_shader",
     [](Suite& c) -> int64_t {
         return VertexShaderFrom(c, VertexBlob().data(), VertexBlob().size());
     }},
    {"CreateVertexShader", "valid bytecode, null out-pointer", S_FALSE, kDocCreateVertexShader,
     [](Suite& c) -> int64_t {
         // Two separate calls of VertexBlob are fine because each returns the same static vector.
         return c.device->CreateVertexShader(VertexBlob().data(), VertexBlob().size(), nullptr,
                                             nullptr);
     }},
    {"CreateVertexShader", "16 bytes that are no bytecode", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEVERTEXSHADER_INVALIDSHADERBYTECODE",
     [](Suite& c) -> int64_t {
         // Four bytes are given and the other twelve are zero. The length is real, so the call can
         // examine all 16 before it refuses them.
         static const uint8_t kJunk[16] = {0xDE, 0xAD, 0xBE, 0xEF};
         return VertexShaderFrom(c, kJunk, sizeof kJunk);
     }},
    {"CreateVertexShader", "valid bytecode cut one byte short", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEVERTEXSHADER_INVALIDSHADERBYTECODE",
     [](Suite& c) -> int64_t {
         // The pointer and the bytes are the valid ones; only the length is understated. The blob
         // therefore begins correctly and has to be refused for its end.
         return VertexShaderFrom(c, VertexBlob().data(), VertexBlob().size() - 1);
     }},
    {"CreatePixelShader", "a vertex shader's bytecode", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEPIXELSHADER_INVALIDSHADERTYPE",
     [](Suite& c) -> int64_t {
         ID3D11PixelShader* shader = nullptr;
         // The bytecode is intact and the vertex rows accept it, so the refusal comes from the
         // shader's stage not matching the method. The next row asks the same of the geometry
         // stage.
         const HRESULT hr = c.device->CreatePixelShader(VertexBlob().data(), VertexBlob().size(),
                                                        nullptr, &shader);
         c.Keep(shader);
         return hr;
     }},
    {"CreateGeometryShader", "a vertex shader's bytecode", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEGEOMETRYSHADER_INVALIDSHADERTYPE",
     [](Suite& c) -> int64_t {
         ID3D11GeometryShader* shader = nullptr;
         const HRESULT hr = c.device->CreateGeometryShader(VertexBlob().data(), VertexBlob().size(),
                                                           nullptr, &shader);
         c.Keep(shader);
         return hr;
     }},
    {"CreatePixelShader", "null bytecode", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEPIXELSHADER_INVALIDSHADERBYTECODE",
     [](Suite& c) -> int64_t {
         ID3D11PixelShader* shader = nullptr;
         return c.device->CreatePixelShader(nullptr, 0, nullptr, &shader);
     }},
    {"CreateGeometryShader", "null bytecode", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEGEOMETRYSHADER_INVALIDSHADERBYTECODE",
     [](Suite& c) -> int64_t {
         ID3D11GeometryShader* shader = nullptr;
         return c.device->CreateGeometryShader(nullptr, 0, nullptr, &shader);
     }},
    {"CreateBlendState", "null description", E_INVALIDARG,
     WINE_D3D11 "4274 test_create_blend_state",
     [](Suite& c) -> int64_t {
         ID3D11BlendState* state = nullptr;
         return c.device->CreateBlendState(nullptr, &state);
     }},
    {"CreateBlendState", "opaque, null out-pointer", S_FALSE, kDocCreateBlendState,
     [](Suite& c) -> int64_t {
         const D3D11_BLEND_DESC desc = OpaqueBlend();
         return c.device->CreateBlendState(&desc, nullptr);
     }},
    {"CreateBlendState", "one description twice: the same object?", 1,
     WINE_D3D11 "4293 test_create_blend_state",
     [](Suite& c) -> int64_t {
         const D3D11_BLEND_DESC desc = OpaqueBlend();
         ID3D11BlendState* first = nullptr;
         ID3D11BlendState* second = nullptr;
         EXPECT_EQ(c.device->CreateBlendState(&desc, &first), S_OK);
         // Kept straight after its creation, so the first reference is taken care of whatever the
         // second call does.
         c.Keep(first);
         EXPECT_EQ(c.device->CreateBlendState(&desc, &second), S_OK);
         c.Keep(second);
         return first == second;
     }},
    {"CreateBlendState", "blending on, SrcBlend 0", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEBLENDSTATE_INVALIDSRCBLEND",
     [](Suite& c) -> int64_t {
         D3D11_BLEND_DESC desc = OpaqueBlend();
         // Blending has to be on for the factor to be in use. 0 lies below the first valid value,
         // which is 1, and that is also why OpaqueBlend can't leave its targets zeroed.
         desc.RenderTarget[0].BlendEnable = TRUE;
         desc.RenderTarget[0].SrcBlend = D3D11_BLEND(0);
         return CreateBlend(c, desc);
     }},
    {"CreateBlendState", "blending on, BlendOp 6", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEBLENDSTATE_INVALIDBLENDOP",
     [](Suite& c) -> int64_t {
         D3D11_BLEND_DESC desc = OpaqueBlend();
         desc.RenderTarget[0].BlendEnable = TRUE;
         // The operations run from 1 to 5, so 6 is the first value past the end.
         desc.RenderTarget[0].BlendOp = D3D11_BLEND_OP(6);
         return CreateBlend(c, desc);
     }},
    {"CreateBlendState", "RenderTargetWriteMask 0x10", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEBLENDSTATE_INVALIDRENDERTARGETWRITEMASK",
     [](Suite& c) -> int64_t {
         D3D11_BLEND_DESC desc = OpaqueBlend();
         // The four colour channels take bits 0x1 to 0x8, together 0xF; 0x10 is the first bit that
         // names no channel. Blending stays off, so the mask is checked in either case.
         desc.RenderTarget[0].RenderTargetWriteMask = 0x10;
         return CreateBlend(c, desc);
     }},
    {"CreateDepthStencilState", "null description", E_INVALIDARG,
     WINE_D3D11 "4415 test_create_depthstencil_state",
     [](Suite& c) -> int64_t {
         ID3D11DepthStencilState* state = nullptr;
         return c.device->CreateDepthStencilState(nullptr, &state);
     }},
    {"CreateDepthStencilState", "the default description, null out-pointer", S_FALSE,
     kDocCreateDepthStencilState,
     [](Suite& c) -> int64_t {
         const D3D11_DEPTH_STENCIL_DESC desc = DefaultDepth();
         return c.device->CreateDepthStencilState(&desc, nullptr);
     }},
    {"CreateDepthStencilState", "DepthFunc 0", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEDEPTHSTENCILSTATE_INVALIDDEPTHFUNC",
     [](Suite& c) -> int64_t {
         D3D11_DEPTH_STENCIL_DESC desc = DefaultDepth();
         // Comparison functions start at 1. The default description has the depth test on, so the
         // function is in use.
         desc.DepthFunc = D3D11_COMPARISON_FUNC(0);
         return CreateDepthState(c, desc);
     }},
    {"CreateDepthStencilState", "DepthWriteMask 2", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEDEPTHSTENCILSTATE_INVALIDDEPTHWRITEMASK",
     [](Suite& c) -> int64_t {
         D3D11_DEPTH_STENCIL_DESC desc = DefaultDepth();
         // The mask is a choice between 0, no writes, and 1, all writes; 2 is neither.
         desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK(2);
         return CreateDepthState(c, desc);
     }},
    {"CreateDepthStencilState", "stencil on, StencilPassOp 0", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "CREATEDEPTHSTENCILSTATE_INVALIDFRONTFACESTENCILPASSOP",
     [](Suite& c) -> int64_t {
         D3D11_DEPTH_STENCIL_DESC desc = DefaultDepth();
         // Needed for the stencil operations to count, as the default description has stencil off.
         // Only the front face is then spoiled, which is the face the expected message names.
         desc.StencilEnable = TRUE;
         desc.FrontFace.StencilPassOp = D3D11_STENCIL_OP(0);
         return CreateDepthState(c, desc);
     }},
    {"GetDeviceRemovedReason", "a healthy device", S_OK, kDocRemovedReason,
     [](Suite& c) -> int64_t { return c.device->GetDeviceRemovedReason(); }},
};

// ---- ID3D11DeviceContext -----------------------------------------------------

const Row kContextRows[] = {
    {"Map", "null resource", E_INVALIDARG, kDocMap,
     [](Suite& c) -> int64_t {
         D3D11_MAPPED_SUBRESOURCE mapped{};
         return c.context->Map(nullptr, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
     }},
    {"Map", "a dynamic constant buffer, WRITE_DISCARD", S_OK, kDocMap,
     [](Suite& c) -> int64_t { return MapDynamic(c, D3D11_MAP_WRITE_DISCARD); }},
    {"Map", "a dynamic constant buffer, subresource 1", E_INVALIDARG, kDocMap,
     [](Suite& c) -> int64_t {
         const D3D11_BUFFER_DESC desc = BufferDesc(
             16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
         ID3D11Buffer* buffer = nullptr;
         EXPECT_EQ(c.device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
         c.Keep(buffer);
         D3D11_MAPPED_SUBRESOURCE mapped{};
         // A buffer has a single subresource, number 0. The mapping type is the one this buffer
         // accepts, so the index is what gets refused, and with no mapping there is nothing to
         // unmap.
         return c.context->Map(buffer, 1, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
     }},
    {"Map", "a dynamic constant buffer, READ", E_INVALIDARG,
     KORVEX_DEBUG_MESSAGE "RESOURCE_MAP_INVALIDMAPTYPE",
     [](Suite& c) -> int64_t { return MapDynamic(c, D3D11_MAP_READ); }},
    {"Map", "a default-usage buffer: the result's pData after the failure", 0,
     WINE_D3D11_UNLINED "test_resource_map",
     [](Suite& c) -> int64_t { return int64_t(reinterpret_cast<uintptr_t>(FailedMap(c).pData)); }},
    {"Map", "a default-usage buffer: the result's RowPitch (7 before)", 7,
     WINE_D3D11_UNLINED "test_resource_map",
     [](Suite& c) -> int64_t { return FailedMap(c).RowPitch; }},
    {"Map", "a default-usage buffer: the result's DepthPitch (7 before)", 7,
     WINE_D3D11_UNLINED "test_resource_map",
     [](Suite& c) -> int64_t { return FailedMap(c).DepthPitch; }},
};

// ---- IDXGISwapChain ----------------------------------------------------------

const Row kSwapChainRows[] = {
    {"GetBuffer", "0, IID_ID3D11Texture2D", S_OK, kDocGetBuffer,
     [](Suite& c) -> int64_t {
         void* texture = nullptr;
         const HRESULT hr = c.swapChain->GetBuffer(0, IID_ID3D11Texture2D, &texture);
         // GetBuffer added a reference, which must not stay open, since it would block a later
         // resize.
         c.Keep(static_cast<ID3D11Texture2D*>(texture));
         return hr;
     }},
    {"GetBuffer", "1 of a DISCARD swap chain", DXGI_ERROR_INVALID_CALL, kDocGetBuffer,
     [](Suite& c) -> int64_t {
         void* texture = nullptr;
         // With a DISCARD chain only buffer 0 can be reached, however many the description asked
         // for.
         return c.swapChain->GetBuffer(1, IID_ID3D11Texture2D, &texture);
     }},
    {"QueryInterface", "IID_IDXGIObject", S_OK, kDocSwapChainInterface,
     [](Suite& c) -> int64_t {
         void* object = nullptr;
         const HRESULT hr = c.swapChain->QueryInterface(IID_IDXGIObject, &object);
         c.Keep(static_cast<IUnknown*>(object));
         return hr;
     }},
    {"GetBuffer", "0, IID_IDXGISwapChain", E_NOINTERFACE, kDocGetBuffer,
     [](Suite& c) -> int64_t {
         void* object = nullptr;
         return c.swapChain->GetBuffer(0, IID_IDXGISwapChain, &object);
     }},
    {"Present", "DXGI_PRESENT_ALLOW_TEARING, made without ALLOW_TEARING", DXGI_ERROR_INVALID_CALL,
     kDocPresentAllowTearing,
     [](Suite& c) -> int64_t { return c.swapChain->Present(0, kPresentAllowTearing); }},
    {"Present", "SyncInterval 1, DXGI_PRESENT_TEST", S_OK, kDocPresent,
     [](Suite& c) -> int64_t { return c.swapChain->Present(1, DXGI_PRESENT_TEST); }},
    {"Present", "the window hidden by the program", S_OK, WINE_DXGI "5136 test_swapchain_present",
     [](Suite& c) -> int64_t {
         // Hiding is not the same as minimising: a hidden window still presents with S_OK, while
         // the minimised rows expect the occluded status.
         ShowWindow(c.window, SW_HIDE);
         return c.swapChain->Present(0, 0);
     }},
    {"Present", "DXGI_PRESENT_TEST, the window minimised", DXGI_STATUS_OCCLUDED,
     WINE_DXGI "5130 test_swapchain_present",
     [](Suite& c) -> int64_t {
         // Minimise also dispatches the pending messages, so the window's new state is known
         // before the test presentation asks about it.
         Minimise(c.window);
         return c.swapChain->Present(0, DXGI_PRESENT_TEST);
     }},
    {"Present", "SyncInterval 5", DXGI_ERROR_INVALID_CALL, WINE_DXGI "5112 test_swapchain_present",
     [](Suite& c) -> int64_t { return c.swapChain->Present(5, 0); }},
    {"Present", "DXGI_PRESENT_TEST on a shown window", S_OK, kDocPresent,
     [](Suite& c) -> int64_t { return c.swapChain->Present(0, DXGI_PRESENT_TEST); }},
    {"Present", "DISCARD, the window minimised", DXGI_STATUS_OCCLUDED,
     WINE_DXGI "5130 test_swapchain_present",
     [](Suite& c) -> int64_t {
         Minimise(c.window);
         return c.swapChain->Present(0, 0);
     }},
    {"Present", "FLIP_DISCARD, the window minimised", S_OK,
     WINE_DXGI "5130 test_swapchain_present, its flip-model chain",
     [](Suite& c) -> int64_t {
         // The suite's own swap chain uses DISCARD, so this row makes a second one for the same
         // window. The contrast with the row above is the point: minimised, the flip model answers
         // S_OK and DISCARD answers DXGI_STATUS_OCCLUDED.
         IDXGISwapChain* flip = nullptr;
         EXPECT_EQ(CreateWith(
                       c,
                       [](DXGI_SWAP_CHAIN_DESC& d) {
                           d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
                           d.BufferCount = 2;
                       },
                       &flip),
                   S_OK);
         // Comes after the creation, so the chain is made for a window that is still shown.
         Minimise(c.window);
         return flip->Present(0, 0);
     }},
    {"ResizeBuffers", "while the caller holds a view of the back buffer", DXGI_ERROR_INVALID_CALL,
     WINE_DXGI "4535 test_swapchain_resize",
     [](Suite& c) -> int64_t {
         ID3D11Texture2D* texture = BackBuffer(c);
         ID3D11RenderTargetView* view = nullptr;
         EXPECT_EQ(c.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
         // Keep holds the view past the end of the row, so its reference is still open during the
         // resize. The texture's own reference is released below, which leaves the view as the
         // only obstacle.
         c.Keep(view);
         texture->Release();
         // The zeros keep the number of buffers and take the size from the window, and UNKNOWN
         // keeps the format. Nothing in the arguments can be at fault, so the answer depends on
         // the references alone.
         return c.swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
     }},
    {"ResizeBuffers", "while only the context holds a view of the back buffer",
     DXGI_ERROR_INVALID_CALL, kDocResizeBuffers,
     [](Suite& c) -> int64_t {
         BindBackBufferViewOnly(c);
         return c.swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
     }},
    {"ResizeBuffers", "after that view is unbound", S_OK, kDocResizeBuffers,
     [](Suite& c) -> int64_t {
         BindBackBufferViewOnly(c);
         // Binding no targets drops the context's hold on the view, the last one on it, and with
         // the view goes its hold on the buffer. That is the only step that separates this row
         // from the one before.
         c.context->OMSetRenderTargets(0, nullptr, nullptr);
         return c.swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
     }},
    {"ResizeBuffers", "0 x 0, the window minimised: the buffer's size", 0x00080008,
     WINE_DXGI "2136 test_create_swapchain",
     [](Suite& c) -> int64_t {
         Minimise(c.window);
         EXPECT_EQ(c.swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
         // The buffer is fetched afresh after the resize; a texture obtained earlier would have
         // made the resize fail.
         return BufferSize(c.swapChain);
     }},
    {"ResizeBuffers", "to 32 x 16: the buffer's size", 32 << 16 | 16,
     WINE_DXGI "4597 test_swapchain_resize",
     [](Suite& c) -> int64_t {
         // The packed result is 32 << 16 | 16 = 0x00200010. The window isn't resized, so this also
         // shows that the sizes given win over the client area.
         EXPECT_EQ(c.swapChain->ResizeBuffers(0, 32, 16, DXGI_FORMAT_UNKNOWN, 0), S_OK);
         return BufferSize(c.swapChain);
     }},
    {"ResizeBuffers", "to B8G8R8A8_UNORM: the buffer's format", DXGI_FORMAT_B8G8R8A8_UNORM,
     WINE_DXGI "4597 test_swapchain_resize",
     [](Suite& c) -> int64_t {
         EXPECT_EQ(c.swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_B8G8R8A8_UNORM, 0), S_OK);
         // Fetched only now, since a reference taken before the resize would block it.
         ID3D11Texture2D* texture = BackBuffer(c);
         D3D11_TEXTURE2D_DESC desc{};
         texture->GetDesc(&desc);
         texture->Release();
         return desc.Format;
     }},
    {"ResizeBuffers", "to BC5_UNORM", E_INVALIDARG,
     WINE_D3D11 "1561 test_create_device, the formats creation takes",
     [](Suite& c) -> int64_t { return c.swapChain->ResizeBuffers(0, 0, 0, kBC5Unorm, 0); }},
    {"ResizeBuffers", "DISCARD, to R8G8B8A8_UNORM_SRGB", S_OK,
     WINE_DXGI "5524 test_swapchain_formats, the formats creation takes",
     [](Suite& c) -> int64_t {
         return c.swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0);
     },
     "srgb-swap-chain"},
    {"SetFullscreenState", "FALSE, after the window was destroyed", S_OK,
     WINE_DXGI "3015 test_set_fullscreen",
     [](Suite& c) -> int64_t {
         // The swap chain outlives its window. Going windowed asks nothing of the window and
         // succeeds; the next row asks for full screen, which needs one.
         DestroyWindow(c.window);
         return c.swapChain->SetFullscreenState(FALSE, nullptr);
     }},
    {"SetFullscreenState", "TRUE, after the window was destroyed",
     DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, WINE_DXGI "3020 test_set_fullscreen",
     [](Suite& c) -> int64_t {
         DestroyWindow(c.window);
         return c.swapChain->SetFullscreenState(TRUE, nullptr);
     }},
    {"SetFullscreenState", "TRUE, then GetFullscreenState: full screen?", 1, kDocGetFullscreenState,
     [](Suite& c) -> int64_t {
         EXPECT_EQ(c.swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
         // Starts as FALSE so that the expected 1 can only come from the call.
         BOOL fullscreen = FALSE;
         EXPECT_EQ(c.swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
         return fullscreen;
     }},
    {"SetFullscreenState", "TRUE, FALSE, then GetFullscreenState: full screen?", 0,
     kDocGetFullscreenState,
     [](Suite& c) -> int64_t {
         EXPECT_EQ(c.swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
         EXPECT_EQ(c.swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
         // Starts as TRUE, the opposite of the expected 0, so an unwritten result can't pass.
         BOOL fullscreen = TRUE;
         EXPECT_EQ(c.swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
         return fullscreen;
     }},
    {"GetFullscreenState", "after the window was destroyed: full screen?", 0,
     WINE_DXGI "3018 test_set_fullscreen",
     [](Suite& c) -> int64_t {
         DestroyWindow(c.window);
         // Again the opposite of what is expected: with its window gone the chain must report that
         // it is not full screen.
         BOOL fullscreen = TRUE;
         EXPECT_EQ(c.swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
         return fullscreen;
     }},
    {"Release", "the swap chain's last reference, after the window was destroyed", 0,
     WINE_DXGI "3027 test_set_fullscreen",
     [](Suite& c) -> int64_t {
         DestroyWindow(c.window);
         const ULONG refs = c.swapChain->Release();
         // The last reference is gone, so the pointer is cleared to keep the suite from releasing
         // the swap chain again.
         c.swapChain = nullptr;
         return refs;
     }},
    {"GetFullscreenState", "null, null", S_OK, WINE_DXGI "1911 test_create_swapchain",
     [](Suite& c) -> int64_t { return c.swapChain->GetFullscreenState(nullptr, nullptr); }},
};

// ---- pictures: clears, draws and depth tests, read back ----------------------

constexpr uint32_t kRed = Rgba(255, 0, 0, 255);
constexpr uint32_t kGreen = Rgba(0, 255, 0, 255);
constexpr uint32_t kBlue = Rgba(0, 0, 255, 255);
// The same colour as kRed, in the form a clear takes; kRed is what the pixel reads back as with 8
// bits per channel.
constexpr float kRedClear[4] = {1, 0, 0, 1};

// Covers the whole target, clockwise on screen; the other way round, counter-clockwise.
constexpr float kCovering[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};
// The same corners with the last two exchanged, which reverses the winding and nothing else. The
// long side in both runs along x - y = 2, so it just passes through the target's lower right
// corner (1, -1), and the other three corners lie inside or on the edges.
constexpr float kCoveringBackwards[3][2] = {{-1, 1}, {-1, -3}, {3, 1}};

// This BackBuffer() is the suite's method, which returns a readable picture, and not the helper
// above that returns a texture to release.
int64_t Centre(Suite& c) {
    return c.BackBuffer().Pixel(kWidth / 2, kHeight / 2);
}

// A red target and a depth buffer cleared to `depth`, then two covering
// triangles, green at `firstZ` and blue at `secondZ`, through `state`.
int64_t DepthTested(Suite& c, float depth, float firstZ, float secondZ,
                    const D3D11_DEPTH_STENCIL_DESC& desc) {
    // Comes first because it provides the depth view that the clear and both draws use.
    c.CreateDepth();
    ID3D11DepthStencilState* state = nullptr;
    EXPECT_EQ(c.device->CreateDepthStencilState(&desc, &state), S_OK);
    c.Keep(state);
    // Red is the colour that neither triangle has, so a red centre means that both were rejected.
    c.context->ClearRenderTargetView(c.renderTarget, kRedClear);
    // Only the depth part is cleared; the last argument is a stencil value, which has no effect
    // without its flag.
    c.context->ClearDepthStencilView(c.depthView, D3D11_CLEAR_DEPTH, depth, 0);
    c.DrawTriangle(c.Triangle(kCovering, firstZ, {0, 1, 0, 1}), c.depthView, nullptr, state);
    // Drawn second, so it is tested against the depth the first triangle left. Cleared to 1, with
    // green at 0.2 and blue at 0.8: 0.2 < 1 passes and stores 0.2, then 0.8 < 0.2 fails, and the
    // centre stays green. With the depths exchanged both pass and blue is on top.
    c.DrawTriangle(c.Triangle(kCovering, secondZ, {0, 0, 1, 1}), c.depthView, nullptr, state);
    return Centre(c);
}

// Without the depth test depth isn't written either, so the drawing order alone decides: blue at
// 0.8 covers green at 0.2 because it comes later.
D3D11_DEPTH_STENCIL_DESC DepthOff() {
    D3D11_DEPTH_STENCIL_DESC desc = DefaultDepth();
    desc.DepthEnable = FALSE;
    return desc;
}

// The expected values are pixels as Rgba packs them. These rows carry no deviation key, and the
// check at the end doesn't search this table, so a key added here would not be found by it.
const Row kPictureRows[] = {
    {"ClearRenderTargetView", "red: a pixel", kRed,
     WINE_D3D11 "10720 test_clear_render_target_view",
     [](Suite& c) -> int64_t {
         c.context->ClearRenderTargetView(c.renderTarget, kRedClear);
         // The last pixel, bottom right, where a clear that stopped short of the edge would show.
         return c.BackBuffer().Pixel(kWidth - 1, kHeight - 1);
     }},
    {"Draw", "a green triangle over the whole target: the centre", kGreen, kDocRasterizerDesc,
     [](Suite& c) -> int64_t {
         // Clearing to red first separates a triangle that was not drawn from one that was: the
         // centre would be red and not green.
         c.context->ClearRenderTargetView(c.renderTarget, kRedClear);
         c.DrawTriangle(c.Triangle(kCovering, 0.5f, {0, 1, 0, 1}));
         return Centre(c);
     }},
    {"Draw", "that triangle counter-clockwise, the default state culling back faces", kRed,
     kDocDefaultRasterizer,
     [](Suite& c) -> int64_t {
         c.context->ClearRenderTargetView(c.renderTarget, kRedClear);
         // No rasterizer state is passed, so the context's default applies. It culls the reversed
         // triangle, and the red from the clear remains.
         c.DrawTriangle(c.Triangle(kCoveringBackwards, 0.5f, {0, 1, 0, 1}));
         return Centre(c);
     }},
    {"Draw", "depth LESS, cleared to 1: green at 0.2, then blue at 0.8", kGreen, kDocDepthTest,
     [](Suite& c) -> int64_t { return DepthTested(c, 1.0f, 0.2f, 0.8f, DefaultDepth()); }},
    {"Draw", "depth LESS, cleared to 1: green at 0.8, then blue at 0.2", kBlue, kDocDepthTest,
     [](Suite& c) -> int64_t { return DepthTested(c, 1.0f, 0.8f, 0.2f, DefaultDepth()); }},
    {"Draw", "depth LESS, cleared to 0.5: both behind it", kRed, kDocDepthTest,
     [](Suite& c) -> int64_t { return DepthTested(c, 0.5f, 0.8f, 0.9f, DefaultDepth()); }},
    {"Draw", "depth test off: green at 0.2, then blue at 0.8", kBlue, kDocDepthTest,
     [](Suite& c) -> int64_t { return DepthTested(c, 1.0f, 0.2f, 0.8f, DepthOff()); }},
};

// The program's device, its back buffer's view and the test pipeline.
class PictureTable : public Suite {
  protected:
    void SetUp() override {
        Suite::SetUp();
        // The steps make their own fatal checks, and those return only from the function they are
        // in. This wrapper passes such a failure on and leaves SetUp, so the pipeline isn't built
        // without a device and the row isn't run. The device comes first because the pipeline's
        // objects are made from it.
        ASSERT_NO_FATAL_FAILURE(CreateDeviceAndTarget());
        ASSERT_NO_FATAL_FAILURE(CreatePipeline());
    }
};

// Derives from Suite and not from WithDevice because its rows create devices themselves, and one
// of them stores the results in the suite's own members. Each table has a class of its own so that
// it can be given its own list of rows below.
class CreateTable : public Suite {};
class UnknownTable : public WithDevice {};
class DeviceTable : public WithDevice {};
class ContextTable : public WithDevice {};
class SwapChainTable : public WithDevice {};

// The body runs once for each row of the table bound to this class, each time on a fresh fixture.
// A row may therefore destroy the window or release the device without affecting the next.
TEST_P(PictureTable, AnswersAsThePlatform) {
    RunRow(GetParam());
}
TEST_P(CreateTable, AnswersAsThePlatform) {
    RunRow(GetParam());
}
TEST_P(UnknownTable, AnswersAsThePlatform) {
    RunRow(GetParam());
}
TEST_P(DeviceTable, AnswersAsThePlatform) {
    RunRow(GetParam());
}
TEST_P(ContextTable, AnswersAsThePlatform) {
    RunRow(GetParam());
}
TEST_P(SwapChainTable, AnswersAsThePlatform) {
    RunRow(GetParam());
}

// ValuesIn takes the whole array, so a row added to a table becomes a test with no change here.
// RowName forms the last part of the test's name, which GoogleTest requires to be unique within
// the suite.
INSTANTIATE_TEST_SUITE_P(D3D11CreateDeviceAndSwapChain, CreateTable,
                         ::testing::ValuesIn(kCreateRows), RowName);
INSTANTIATE_TEST_SUITE_P(Pictures, PictureTable, ::testing::ValuesIn(kPictureRows), RowName);
INSTANTIATE_TEST_SUITE_P(IUnknown, UnknownTable, ::testing::ValuesIn(kUnknownRows), RowName);
INSTANTIATE_TEST_SUITE_P(ID3D11Device, DeviceTable, ::testing::ValuesIn(kDeviceRows), RowName);
INSTANTIATE_TEST_SUITE_P(ID3D11DeviceContext, ContextTable, ::testing::ValuesIn(kContextRows),
                         RowName);
INSTANTIATE_TEST_SUITE_P(IDXGISwapChain, SwapChainTable, ::testing::ValuesIn(kSwapChainRows),
                         RowName);

// Tells whether a row of `table` carries `key`. Taking the array by reference lets the compiler
// work out N, so tables of different lengths can be passed without a count.
template <size_t N> bool Shows(const Row (&table)[N], const char* key) {
    for (const Row& row : table) {
        // Rows without a deviation have null here, and that has to be tested first, because a
        // std::string can't be made from a null pointer. The conversion makes this a comparison of
        // text and not of addresses.
        if (row.deviation != nullptr && std::string(row.deviation) == key)
            return true;
    }
    return false;
}

// Each deviation is shown by a row, so the list holds nothing stale.
TEST(Deviations, EachIsShownByARow) {
    for (const Deviation& deviation : kDeviations) {
        // A key needs only one row in one of these five tables. If the last row that carries it is
        // removed, its entry in kDeviations fails here and has to go as well. EXPECT keeps the
        // loop going, so one run names each stale key.
        EXPECT_TRUE(Shows(kCreateRows, deviation.key) || Shows(kUnknownRows, deviation.key) ||
                    Shows(kDeviceRows, deviation.key) || Shows(kContextRows, deviation.key) ||
                    Shows(kSwapChainRows, deviation.key))
            << deviation.key;
    }
}

} // namespace
} // namespace conformance
