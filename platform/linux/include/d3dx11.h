// The D3DX11 shader compiler entry point and the blob it returns.
#pragma once

#include "platform/linux/include/base.h"

// Declares the call that compiles a shader from a source file, the flags that steer it and the
// blob that carries its output. The flags are single bits to be joined with OR, and compiled code
// or error text comes back as a reference-counted block with pointer and size.
#define D3D10_SHADER_DEBUG (1 << 0)
#define D3D10_SHADER_SKIP_VALIDATION (1 << 1)
#define D3D10_SHADER_SKIP_OPTIMIZATION (1 << 2)
#define D3D10_SHADER_PACK_MATRIX_ROW_MAJOR (1 << 3)
#define D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR (1 << 4)
#define D3D10_SHADER_PARTIAL_PRECISION (1 << 5)
#define D3D10_SHADER_ENABLE_STRICTNESS (1 << 11)
#define D3D10_SHADER_ENABLE_BACKWARDS_COMPATIBILITY (1 << 12)
#define D3D10_SHADER_IEEE_STRICTNESS (1 << 13)
#define D3D10_SHADER_WARNINGS_ARE_ERRORS (1 << 18)

// D3DX11 reports a missing shader file with this code.
#define D3D11_ERROR_FILE_NOT_FOUND ((HRESULT)0x887C0002)

extern const IID IID_ID3D10Blob;

struct ID3D10Blob : IUnknown {
    virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual SIZE_T STDMETHODCALLTYPE GetBufferSize() = 0;
};
typedef ID3D10Blob* LPD3D10BLOB;
typedef ID3D10Blob ID3DBlob;

// In D3DX11 a macro list has no count; an entry with a null Name and Definition ends it.
struct D3D10_SHADER_MACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

struct ID3D10Include;
typedef ID3D10Include* LPD3D10INCLUDE;
struct ID3DX11ThreadPump;

// Release both blobs after use, including ppErrorMsgs, which can carry warnings when compilation
// succeeds.
extern "C" HRESULT WINAPI D3DX11CompileFromFileW(LPCWSTR pSrcFile,
                                                 const D3D10_SHADER_MACRO* pDefines,
                                                 LPD3D10INCLUDE pInclude, LPCSTR pFunctionName,
                                                 LPCSTR pProfile, UINT Flags1, UINT Flags2,
                                                 ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader,
                                                 ID3D10Blob** ppErrorMsgs, HRESULT* pHResult);
