// D3DX11CompileFromFileW as the program calls it, on a Windows that may lack
// the DirectX end-user runtime: d3dx11_43.dll is loaded at the first compile,
// and where it is missing the same compile goes to D3DCompileFromFile of
// d3dcompiler_47.dll, which every Windows since 8.1 has. Imported instead,
// a missing d3dx11_43.dll would stop the program in the loader, unexplained.
#include "platform/windows/platform_windows.h"
#include "platform/windows/text_blob.h"

#include <d3dcompiler.h>

#include <cstring>

namespace {

using D3DX11CompileFromFileFunction = decltype(&D3DX11CompileFromFileW);
using D3DCompileFromFileFunction = decltype(&D3DCompileFromFile);

// The compiler found at the first compile; both null when neither DLL loads.
struct ShaderCompiler {
    bool searched;
    D3DX11CompileFromFileFunction d3dx11;
    D3DCompileFromFileFunction d3dCompiler;
    DWORD loadError; // why d3dcompiler_47.dll gave no D3DCompileFromFile
};

ShaderCompiler compiler = {};

const char kNoCompilerMessage[] =
    "neither d3dx11_43.dll nor d3dcompiler_47.dll could be loaded from the system folder: "
    "install the DirectX End-User Runtime (June 2010), which brings d3dx11_43.dll";

// NOTE: the system folder only, never the program's or the working folder,
// where a DLL of the same name would run with the program's rights. A module
// that loads stays loaded for the rest of the process.
FARPROC SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        return nullptr;
    FARPROC function = GetProcAddress(module, name);
    if (function == nullptr) {
        const DWORD error = GetLastError();
        FreeLibrary(module);
        SetLastError(error);
    }
    return function;
}

// FARPROC to the function's own type, through the generic function pointer
// type that GCC's -Wcast-function-type allows.
template <class Function> Function AsFunction(FARPROC function) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(function));
}

void FindCompiler() {
    if (compiler.searched)
        return;
    compiler.searched = true;
    compiler.d3dx11 = AsFunction<D3DX11CompileFromFileFunction>(
        SystemFunction(L"d3dx11_43.dll", "D3DX11CompileFromFileW"));
    if (compiler.d3dx11 != nullptr)
        return;
    compiler.d3dCompiler = AsFunction<D3DCompileFromFileFunction>(
        SystemFunction(L"d3dcompiler_47.dll", "D3DCompileFromFile"));
    if (compiler.d3dCompiler == nullptr)
        compiler.loadError = GetLastError();
}

// The loader's reason as the compile's code, and what to install as its message.
HRESULT NoCompiler(ID3D10Blob** ppErrorMsgs) {
    if (ppErrorMsgs != nullptr)
        *ppErrorMsgs = CreateTextBlob(kNoCompilerMessage, std::strlen(kNoCompilerMessage));
    return compiler.loadError != 0 ? HRESULT_FROM_WIN32(compiler.loadError)
                                   : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

} // namespace

extern "C" HRESULT WINAPI D3DX11CompileFromFileW(LPCWSTR pSrcFile,
                                                 const D3D10_SHADER_MACRO* pDefines,
                                                 LPD3D10INCLUDE pInclude, LPCSTR pFunctionName,
                                                 LPCSTR pProfile, UINT Flags1, UINT Flags2,
                                                 ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader,
                                                 ID3D10Blob** ppErrorMsgs, HRESULT* pHResult) {
    FindCompiler();
    if (compiler.d3dx11 != nullptr)
        return compiler.d3dx11(pSrcFile, pDefines, pInclude, pFunctionName, pProfile, Flags1,
                               Flags2, pPump, ppShader, ppErrorMsgs, pHResult);

    if (ppShader != nullptr)
        *ppShader = nullptr;
    if (ppErrorMsgs != nullptr)
        *ppErrorMsgs = nullptr;
    HRESULT hr;
    if (compiler.d3dCompiler == nullptr)
        hr = NoCompiler(ppErrorMsgs);
    else if (pPump != nullptr)
        hr = E_NOTIMPL; // d3dcompiler_47 only compiles in the call; the program passes no pump
    else
        hr = compiler.d3dCompiler(pSrcFile, pDefines, pInclude, pFunctionName, pProfile, Flags1,
                                  Flags2, ppShader, ppErrorMsgs);
    if (pHResult != nullptr)
        *pHResult = hr;
    return hr;
}
