/*
 * Creates the program's window and handles its messages: a new size rebuilds the swap chain's
 * buffers and views, keys act on the shared `renderer`, and destruction tears the renderer down
 * and ends the message loop. InitWindow runs before InitDirect3D, so messages sent during creation
 * find no device yet. Esc posts WM_CLOSE and so ends on the same WM_DESTROY path as the close
 * button.
 */
#include "app/main_window.h"

#include "state/app_state.h"
#include "renderer/renderer.h"

const wchar_t kWindowClassName[] = L"D3D11Korvex";

namespace {

const wchar_t kWindowTitle[] = L"Direct3D 11 Korvex";
constexpr LONG kClientWidth = 640;
constexpr LONG kClientHeight = 480;
constexpr WORD kIconResource = 101;

ATOM RegisterWindowClass(HINSTANCE instance) {
    // The structure starts uninitialised, so each field has to be set before RegisterClassW reads
    // it.
    WNDCLASSW windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCE(kIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    return RegisterClassW(&windowClass);
}

// Rebuilds everything that depends on the buffer size. The views go first:
// ResizeBuffers refuses while any reference to a back buffer is outstanding.
void ResizeBackBuffer(LPARAM lParam) {
    // The context holds its own references to bound views, so releasing ours alone would keep the
    // old back buffer alive.
    renderer.context->OMSetRenderTargets(0, nullptr, nullptr);
    ReleaseAndClear(renderer.renderTargetView);
    ReleaseAndClear(renderer.depthStencilView);
    ReleaseAndClear(renderer.depthStencilTexture);
    // NOTE: the results go unchecked (see kFrameSkipped).
    renderer.swapChain->ResizeBuffers(kSwapChainBufferCount, LOWORD(lParam), HIWORD(lParam),
                                      kSwapChainFormat, kSwapChainFlags);
    InitBackBuffer();
}

void ToggleFullscreen() {
    BOOL fullscreen = FALSE;
    renderer.swapChain->GetFullscreenState(&fullscreen, nullptr);
    renderer.swapChain->SetFullscreenState(!fullscreen, nullptr);
}

void HandleKey(HWND hwnd, WPARAM key) {
    switch (key) {
    case VK_ESCAPE:
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        break;
    case VK_F2:
        renderer.depthEnabled = !renderer.depthEnabled;
        break;
    case VK_F5:
        if (renderer.swapChain != nullptr)
            ToggleFullscreen();
        break;
    default:
        break;
    }
}

} // namespace

int InitWindow(HINSTANCE instance) {
    app.instance = instance;
    if (RegisterWindowClass(instance) == 0)
        return int(GetLastError());

    // NOTE: no menu, so no menu bar in the frame: the client area is 640 x 480.
    RECT rect = {0, 0, kClientWidth, kClientHeight};
    // Grows the rectangle from the client area to the whole frame; left and top can turn negative,
    // so the window size is taken as differences.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    app.window = CreateWindowExW(0, kWindowClassName, kWindowTitle, WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                                 rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (app.window == nullptr)
        return int(GetLastError());

    ShowWindow(app.window, SW_SHOWNORMAL);
    UpdateWindow(app.window);
    return 0;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        CleanupDirect3D();
        // `app.exitCode` must be set before DestroyWindow is called, since this runs inside that
        // call.
        PostQuitMessage(app.exitCode);
        app.window = nullptr;
        return 0;
    case WM_SIZE:
        // A minimised window has no client area to size buffers for. Otherwise 640 x 480 arrives
        // as 0x01E00280: width in the low word, height in the high.
        if (renderer.device != nullptr && wParam != SIZE_MINIMIZED)
            ResizeBackBuffer(lParam);
        break;
    case WM_KEYDOWN:
        HandleKey(hwnd, wParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
