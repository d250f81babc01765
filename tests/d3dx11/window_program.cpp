// A program of the early compiler start's test, on the layer's process entry:
// it says which korvex-shaderc runs as wWinMain begins, makes a window and,
// when its command line says "compile", compiles one stage and says which
// korvex-shaderc ran it, with the cache off. "cached FILE" compiles FILE
// instead, with the cache the environment gives it. It never compiles
// otherwise.
#include "platform/linux/include/d3dx11.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/probe/probe_d3dx11.h"

#include <cstdio>
#include <cwchar>

namespace {

const wchar_t kCached[] = L"cached ";

bool CompileOneStage(const wchar_t* file) {
    ID3D10Blob* shader = nullptr;
    ID3D10Blob* errors = nullptr;
    const HRESULT hr = D3DX11CompileFromFileW(file, nullptr, nullptr, "VS", "vs_4_0", 0, 0, nullptr,
                                              &shader, &errors, nullptr);
    if (shader != nullptr)
        shader->Release();
    if (errors != nullptr)
        errors->Release();
    return SUCCEEDED(hr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    const bool cached = std::wcsncmp(commandLine, kCached, std::wcslen(kCached)) == 0;
    // The tests see the compiler itself, never the compiled-shader cache,
    // unless they ask for it.
    if (!cached)
        probe::SetShaderCacheFolder("");
    std::printf("compiler %d\n", probe::CompilerPid());
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"EarlyStart";
    if (RegisterClassW(&windowClass) == 0)
        return 1;
    HWND window = CreateWindowExW(0, L"EarlyStart", L"early start", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 2;
    int code = 0;
    const bool compile = cached || std::wcscmp(commandLine, L"compile") == 0;
    if (compile) {
        if (CompileOneStage(cached ? commandLine + std::wcslen(kCached)
                                   : L"..\\tests\\d3dx11\\fixtures\\stages.hlsl"))
            std::printf("compiled by %d\n", probe::CompilerPid());
        else
            code = 3;
    }
    std::fflush(stdout);
    DestroyWindow(window);
    UnregisterClassW(L"EarlyStart", instance);
    return code;
}
