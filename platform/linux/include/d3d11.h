// The Direct3D 11 subset that the program calls: device and swap-chain
// creation, the device, the immediate context, resources, views, shaders and
// the three fixed-function state objects.
#pragma once

#include "platform/linux/include/base.h"
#include "platform/linux/include/dxgi.h"

// Declares the interfaces and plain description structs through which a program drives Direct3D 11
// rendering. D3D11CreateDeviceAndSwapChain is the way in: it hands back a device, its immediate
// context and a swap chain. The device turns descriptions into buffers, textures, shaders and
// state objects, and makes views from existing resources. The context then binds those objects to
// pipeline stages, fills buffers through Map and Unmap, clears views and draws. Bindings stay in
// force from one draw to the next until they are replaced or ClearState resets them.
#define D3D11_SDK_VERSION 7

enum D3D_DRIVER_TYPE {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

// The top hex digit is the major version and the next one the minor, so 0xa100 is 10.1. Values
// grow with capability, which lets a caller test a minimum with a plain >= comparison.
enum D3D_FEATURE_LEVEL {
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
};

// The topology decides how Draw groups its vertices. Six vertices make two triangles as a
// TRIANGLELIST, but four as a TRIANGLESTRIP, where each vertex after the second adds one.
enum D3D11_PRIMITIVE_TOPOLOGY {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};

// Usage settles who may touch the memory after creation. An IMMUTABLE resource needs its initial
// data at creation, a DYNAMIC one is rewritten by the CPU through Map, and a STAGING one serves
// copies and cannot be bound to the pipeline.
enum D3D11_USAGE {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Single bits, to be combined with OR: a texture that is both drawn to and sampled has 0x20 | 0x8
// = 0x28. Direct3D 11 does not let the constant-buffer bit be combined with another bind flag.
enum D3D11_BIND_FLAG {
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

enum D3D11_CPU_ACCESS_FLAG {
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

struct D3D11_BUFFER_DESC {
    // Size in bytes. Direct3D 11 requires a multiple of 16 for a constant buffer, so a 20-byte
    // struct must be padded to 32.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    // Bytes from the start of one row to the next, which may exceed the row's pixel data. A
    // tightly packed texture 256 pixels wide with four bytes per pixel has a pitch of 1024. It has
    // no meaning for a buffer.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    // In Direct3D 11, 0 asks for the full chain down to 1x1, so a 256x256 texture gets 9 levels; 1
    // means no smaller levels.
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

enum D3D11_RTV_DIMENSION {
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE1D = 2,
    D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
};

struct D3D11_TEX2D_RTV {
    UINT MipSlice;
};

// ViewDimension is the tag that tells which union member is valid. The member has the name
// Texture2D and is written as desc.Texture2D.MipSlice.
struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union {
        D3D11_TEX2D_RTV Texture2D;
    };
};

// The numbering differs from D3D11_RTV_DIMENSION: TEXTURE2D is 3 here and 4 there, so a value must
// not be carried from one enum to the other through an integer.
enum D3D11_DSV_DIMENSION {
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE1D = 1,
    D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
};

struct D3D11_TEX2D_DSV {
    UINT MipSlice;
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    // Zero gives an ordinary writable view. This field has no counterpart in the render-target
    // view description, so the two structs do not share a layout.
    UINT Flags;
    union {
        D3D11_TEX2D_DSV Texture2D;
    };
};

// Factors that scale the source and destination colours before the blend operation joins them.
// With SRC_ALPHA, INV_SRC_ALPHA and ADD, a source of 0.8 at alpha 0.25 over 0.4 gives 0.8 * 0.25 +
// 0.4 * 0.75 = 0.5. Numbering starts at 1, so a zero-filled description holds no valid factor.
enum D3D11_BLEND {
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
};

// SUBTRACT takes the destination from the source and REV_SUBTRACT does the reverse. MIN and MAX
// compare the unscaled colours, so the blend factors have no effect on them.
enum D3D11_BLEND_OP {
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

enum D3D11_COLOR_WRITE_ENABLE {
    D3D11_COLOR_WRITE_ENABLE_RED = 1,
    D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
    D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
    D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
    D3D11_COLOR_WRITE_ENABLE_ALL = 0xF,
};

struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    // An OR of D3D11_COLOR_WRITE_ENABLE bits that applies even when BlendEnable is FALSE. Left at
    // zero, it stops colour from reaching the target.
    UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    // While this is FALSE, RenderTarget[0] governs the eight targets and the other entries are
    // ignored.
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

enum D3D11_FILL_MODE {
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE {
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,
};

struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    // FALSE makes triangles that are clockwise on screen the front faces. CullMode depends on this
    // choice, so changing one without the other can make geometry vanish.
    BOOL FrontCounterClockwise;
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    // A zero-filled description turns depth clipping off, whereas the Direct3D 11 default state
    // has it on; set it explicitly.
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

// The incoming value is the left operand and the stored one the right, so LESS keeps nearer pixels
// when depth grows with distance. Less one, the values are bit sets of less (1), equal (2) and
// greater (4): LESS_EQUAL is 4 - 1 = 3 = 1 | 2.
enum D3D11_COMPARISON_FUNC {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_DEPTH_WRITE_MASK {
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The SAT forms clamp an 8-bit stencil value at 255 or 0, while INCR and DECR wrap: 255 becomes 0
// and 0 becomes 255.
enum D3D11_STENCIL_OP {
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};

// One operation is chosen per pixel: StencilFailOp if StencilFunc fails, StencilDepthFailOp if it
// passes but the depth test fails, and StencilPassOp if both pass.
struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // Applied to both the reference and the stored value before they are compared; the write mask
    // limits which bits an operation may change.
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

// Maps clip space to pixels with y pointing down from the top left. With TopLeftX 0 and Width 800,
// x = -1 lands at 0, x = 0 at 400 and x = 1 at 800. Depth goes from MinDepth to MaxDepth, which
// must lie within 0 to 1.
struct D3D11_VIEWPORT {
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

// These are distinct modes and not flags: 5 is not 4 | 1. WRITE_DISCARD abandons the old contents,
// so the caller must rewrite whatever it still needs. WRITE_NO_OVERWRITE is the caller's promise
// to leave alone data that pending draws may read.
enum D3D11_MAP {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    // Rows can be padded, so step through a mapped texture by RowPitch and not by width times
    // pixel size.
    UINT RowPitch;
    UINT DepthPitch;
};

enum D3D11_CLEAR_FLAG {
    D3D11_CLEAR_DEPTH = 0x1,
    D3D11_CLEAR_STENCIL = 0x2,
};

// A const object at namespace scope has internal linkage in C++ by default; extern makes these
// declarations refer to one shared definition.
extern const IID IID_ID3D11DeviceChild;
extern const IID IID_ID3D11Resource;
extern const IID IID_ID3D11Texture2D;
extern const IID IID_ID3D11Buffer;
extern const IID IID_ID3D11View;
extern const IID IID_ID3D11RenderTargetView;
extern const IID IID_ID3D11DepthStencilView;
extern const IID IID_ID3D11VertexShader;
extern const IID IID_ID3D11GeometryShader;
extern const IID IID_ID3D11PixelShader;
extern const IID IID_ID3D11BlendState;
extern const IID IID_ID3D11RasterizerState;
extern const IID IID_ID3D11DepthStencilState;
extern const IID IID_ID3D11InputLayout;
extern const IID IID_ID3D11Device;
extern const IID IID_ID3D11DeviceContext;

// Declared but not defined, so these types can appear in signatures as pointers without their
// methods being known.
struct ID3D11ClassLinkage;
struct ID3D11ClassInstance;

// The empty interfaces below carry meaning through inheritance alone: a buffer or texture pointer
// converts implicitly to ID3D11Resource*, as Map and the view creators need, while passing a
// shader there does not compile.
struct ID3D11DeviceChild : IUnknown {};
struct ID3D11Resource : ID3D11DeviceChild {};
struct ID3D11Buffer : ID3D11Resource {};
struct ID3D11Texture2D : ID3D11Resource {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* pDesc) = 0;
};
struct ID3D11View : ID3D11DeviceChild {};
struct ID3D11RenderTargetView : ID3D11View {};
struct ID3D11DepthStencilView : ID3D11View {};
struct ID3D11VertexShader : ID3D11DeviceChild {};
struct ID3D11GeometryShader : ID3D11DeviceChild {};
struct ID3D11PixelShader : ID3D11DeviceChild {};
struct ID3D11BlendState : ID3D11DeviceChild {};
struct ID3D11RasterizerState : ID3D11DeviceChild {};
struct ID3D11DepthStencilState : ID3D11DeviceChild {};
struct ID3D11InputLayout : ID3D11DeviceChild {};

// The creation methods report through an HRESULT and deliver the new object through their last
// parameter, holding a reference that the caller must release.
struct ID3D11Device : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc,
                                                   const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                   ID3D11Buffer** ppBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                                      const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                      ID3D11Texture2D** ppTexture2D) = 0;
    // In Direct3D 11 a null pDesc gives a view of mip level 0 in the resource's own format. The
    // resource must have been created with the matching bind flag.
    virtual HRESULT STDMETHODCALLTYPE
    CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                           ID3D11RenderTargetView** ppRTView) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                           ID3D11DepthStencilView** ppDepthStencilView) = 0;
    // The bytecode pointer and length normally come from GetBufferPointer and GetBufferSize of a
    // compiled blob, which must stay alive during the call.
    virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode,
                                                         SIZE_T BytecodeLength,
                                                         ID3D11ClassLinkage* pClassLinkage,
                                                         ID3D11VertexShader** ppVertexShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateGeometryShader(
        const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage* pClassLinkage,
        ID3D11GeometryShader** ppGeometryShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode,
                                                        SIZE_T BytecodeLength,
                                                        ID3D11ClassLinkage* pClassLinkage,
                                                        ID3D11PixelShader** ppPixelShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                                       ID3D11BlendState** ppBlendState) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                            ID3D11DepthStencilState** ppDepthStencilState) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                          ID3D11RasterizerState** ppRasterizerState) = 0;
    // Tells why the device was lost; worth asking once Present returns DXGI_ERROR_DEVICE_REMOVED
    // or DXGI_ERROR_DEVICE_RESET.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() = 0;
};

struct ID3D11DeviceContext : ID3D11DeviceChild {
    // Fills slots StartSlot to StartSlot + NumBuffers - 1, so (1, 2, buffers) sets slots 1 and 2
    // and leaves slot 0 alone. The vertex, geometry and pixel stages have separate slots, so a
    // shared buffer must be bound to each stage that reads it.
    virtual void STDMETHODCALLTYPE VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                        ID3D11Buffer* const* ppConstantBuffers) = 0;
    virtual void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader,
                                               ID3D11ClassInstance* const* ppClassInstances,
                                               UINT NumClassInstances) = 0;
    virtual void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader,
                                               ID3D11ClassInstance* const* ppClassInstances,
                                               UINT NumClassInstances) = 0;
    virtual void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) = 0;
    // Of the context's methods this one alone returns an HRESULT; pData is valid only after
    // success and until the matching Unmap. Draws that read the resource must come after Unmap.
    virtual HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource, UINT Subresource,
                                          D3D11_MAP MapType, UINT MapFlags,
                                          D3D11_MAPPED_SUBRESOURCE* pMappedResource) = 0;
    virtual void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) = 0;
    virtual void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                        ID3D11Buffer* const* ppConstantBuffers) = 0;
    virtual void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) = 0;
    virtual void STDMETHODCALLTYPE GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                        ID3D11Buffer* const* ppConstantBuffers) = 0;
    virtual void STDMETHODCALLTYPE GSSetShader(ID3D11GeometryShader* pShader,
                                               ID3D11ClassInstance* const* ppClassInstances,
                                               UINT NumClassInstances) = 0;
    virtual void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) = 0;
    // Replaces the whole set of targets, including the depth view: a null pDepthStencilView
    // unbinds the earlier one.
    virtual void STDMETHODCALLTYPE
    OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                       ID3D11DepthStencilView* pDepthStencilView) = 0;
    // BlendFactor matters only to states that use the BLEND_FACTOR factors. SampleMask is a bit
    // per sample, so 0 discards the drawing and 0xffffffff leaves it whole.
    virtual void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState,
                                                   const FLOAT BlendFactor[4], UINT SampleMask) = 0;
    // StencilRef is passed here and not stored in the state object, so one object can serve
    // several reference values.
    virtual void STDMETHODCALLTYPE
    OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef) = 0;
    virtual void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) = 0;
    virtual void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports,
                                                  const D3D11_VIEWPORT* pViewports) = 0;
    // Clears the whole view, regardless of the viewport.
    virtual void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                         const FLOAT ColorRGBA[4]) = 0;
    virtual void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView,
                                                         UINT ClearFlags, FLOAT Depth,
                                                         UINT8 Stencil) = 0;
    virtual void STDMETHODCALLTYPE ClearState() = 0;
};

// pFeatureLevels is a list of FeatureLevels entries in order of preference, and pFeatureLevel
// receives the level obtained. SDKVersion takes D3D11_SDK_VERSION. The window named in
// pSwapChainDesc must exist before this call.
extern "C" HRESULT WINAPI D3D11CreateDeviceAndSwapChain(
    IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
    const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
    const DXGI_SWAP_CHAIN_DESC* pSwapChainDesc, IDXGISwapChain** ppSwapChain,
    ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
    ID3D11DeviceContext** ppImmediateContext);
