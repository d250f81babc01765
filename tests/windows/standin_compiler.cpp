// A stand-in for d3dx11_43.dll and d3dcompiler_47.dll, for korvex.exe's
// start-up tests under Wine, whose own compilers cannot take the program's
// geometry shader. Built once and copied under both names, it exports both
// compile functions. Each call appends one line to the file that
// KORVEX_STANDIN_RECORD names: the DLL that was called, the function and its
// arguments, tab-separated. KORVEX_STANDIN_ANSWER chooses the answer: "S_OK"
// gives a code blob that holds no shader, "0xXXXXXXXX MESSAGE" that code with
// MESSAGE as the error blob.
#include "platform/windows/platform_windows.h"
#include "platform/windows/text_blob.h"

#include <d3dcompiler.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kNotAShader[] = "stand-in code: not shader bytecode";

// This DLL's own path, as the loader found it: which of the copies ran.
void ModulePath(char* path, size_t size) {
    HMODULE module = nullptr;
    wchar_t wide[MAX_PATH] = L"?";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ModulePath), &module))
        GetModuleFileNameW(module, wide, MAX_PATH);
    size_t i = 0;
    for (; wide[i] != L'\0' && i + 1 < size; ++i)
        path[i] = wide[i] < 0x80 ? char(wide[i]) : '?';
    path[i] = '\0';
}

const char* Text(const char* text) {
    return text != nullptr ? text : "(null)";
}
const char* Given(const void* pointer) {
    return pointer != nullptr ? "given" : "null";
}

void Record(const char* function, const wchar_t* file, const char* rest) {
    const char* record = std::getenv("KORVEX_STANDIN_RECORD");
    if (record == nullptr)
        return;
    char module[MAX_PATH];
    ModulePath(module, sizeof module);
    FILE* out = std::fopen(record, "a");
    if (out == nullptr)
        return;
    std::fprintf(out, "%s\t%s\t%ls\t%s\n", module, function, file != nullptr ? file : L"(null)",
                 rest);
    std::fclose(out);
}

HRESULT Answer(ID3D10Blob** code, ID3D10Blob** errors) {
    if (code != nullptr)
        *code = nullptr;
    if (errors != nullptr)
        *errors = nullptr;
    const char* answer = std::getenv("KORVEX_STANDIN_ANSWER");
    if (answer == nullptr)
        answer = "0x80004005 stand-in: KORVEX_STANDIN_ANSWER is not set";
    if (std::strcmp(answer, "S_OK") == 0) {
        if (code != nullptr)
            *code = CreateTextBlob(kNotAShader, sizeof kNotAShader - 1);
        return S_OK;
    }
    char* message = nullptr;
    const HRESULT hr = HRESULT(std::strtoul(answer, &message, 16));
    while (*message == ' ')
        ++message;
    if (errors != nullptr && *message != '\0')
        *errors = CreateTextBlob(message, std::strlen(message));
    return hr;
}

} // namespace

extern "C" HRESULT WINAPI D3DX11CompileFromFileW(LPCWSTR pSrcFile,
                                                 const D3D10_SHADER_MACRO* pDefines,
                                                 LPD3D10INCLUDE pInclude, LPCSTR pFunctionName,
                                                 LPCSTR pProfile, UINT Flags1, UINT Flags2,
                                                 ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader,
                                                 ID3D10Blob** ppErrorMsgs, HRESULT* pHResult) {
    char rest[512];
    std::snprintf(rest, sizeof rest,
                  "%s\t%s\t0x%X\t0x%X\tdefines %s\tinclude %s\tpump %s\tshader %s\terrors "
                  "%s\thresult %s",
                  Text(pFunctionName), Text(pProfile), Flags1, Flags2, Given(pDefines),
                  Given(pInclude), Given(pPump), Given(ppShader), Given(ppErrorMsgs),
                  Given(pHResult));
    Record("D3DX11CompileFromFileW", pSrcFile, rest);
    const HRESULT hr = Answer(ppShader, ppErrorMsgs);
    if (pHResult != nullptr)
        *pHResult = hr;
    return hr;
}

extern "C" HRESULT WINAPI D3DCompileFromFile(const WCHAR* pFileName,
                                             const D3D_SHADER_MACRO* pDefines,
                                             ID3DInclude* pInclude, const char* pEntrypoint,
                                             const char* pTarget, UINT Flags1, UINT Flags2,
                                             ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs) {
    char rest[512];
    std::snprintf(rest, sizeof rest,
                  "%s\t%s\t0x%X\t0x%X\tdefines %s\tinclude %s\tcode %s\terrors %s",
                  Text(pEntrypoint), Text(pTarget), Flags1, Flags2, Given(pDefines),
                  Given(pInclude), Given(ppCode), Given(ppErrorMsgs));
    Record("D3DCompileFromFile", pFileName, rest);
    return Answer(ppCode, ppErrorMsgs);
}
