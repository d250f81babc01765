// A program of the early compiler start's test: it makes a window, says which
// korvex-shaderc that started, and ends without compiling anything.
#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/probe/probe_d3dx11.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/win32/layer.h"

#include <cstdio>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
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
    std::printf("compiler %d\n", probe::CompilerPid());
    std::fflush(stdout);
    DestroyWindow(window);
    UnregisterClassW(L"EarlyStart", instance);
    return 0;
}
