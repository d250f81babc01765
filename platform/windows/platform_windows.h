// The Windows build's platform declarations: the real SDK headers, plus the
// one D3DX11 entry point the program calls. mingw-w64 has no d3dx11.h, and the
// legacy DirectX SDK's headers predate the Windows SDK's d3d11.h and dxgi.h.
#pragma once

// Before <windows.h>: the program spells out every W entry point, but
// MAKEINTRESOURCE and IDC_ARROW must pick their wide forms too.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <mmsystem.h> // timeGetTime, which WIN32_LEAN_AND_MEAN leaves out
#include <dxgi.h>
#include <d3d11.h>
// The D3D10_SHADER_* compile flags, D3D10_SHADER_MACRO and LPD3D10INCLUDE;
// ID3D10Blob itself comes with d3d11.h through d3dcommon.h.
#include <d3d10shader.h>

struct ID3DX11ThreadPump;

// As Microsoft documents it. Defined in shader_compiler.cpp, which loads
// d3dx11_43.dll at run time, or d3dcompiler_47.dll where that is missing.
extern "C" HRESULT WINAPI D3DX11CompileFromFileW(LPCWSTR pSrcFile,
                                                 const D3D10_SHADER_MACRO* pDefines,
                                                 LPD3D10INCLUDE pInclude, LPCSTR pFunctionName,
                                                 LPCSTR pProfile, UINT Flags1, UINT Flags2,
                                                 ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader,
                                                 ID3D10Blob** ppErrorMsgs, HRESULT* pHResult);

// The debug channel that the program's failure line is written to:
// OutputDebugStringW, and the console that the program was started from, if
// any (debug_channel.cpp).
void WINAPI OutputDebugStringAndConsoleW(LPCWSTR lpOutputString);
#define OutputDebugStringW OutputDebugStringAndConsoleW
