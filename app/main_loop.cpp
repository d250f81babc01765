/*
 * Takes the program from the processor check through window and renderer creation to the message
 * loop, and turns the ways of giving up into exit codes. The loop renders a frame only when no
 * message is waiting. When a lost device cannot be recovered, the code goes into `app.exitCode`
 * before the window is destroyed; WindowProc posts it with WM_QUIT, and wWinMain returns it.
 */
#include "app/main_loop.h"

#include "state/app_state.h"
#include "app/diagnostics.h"
#include "app/exit_codes.h"
#include "app/main_window.h"
#include "renderer/renderer.h"

bool standby = false;

namespace {

constexpr DWORD kStandbySleepMs = 100;

bool ProcessorHasSse2() {
    return IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) &&
           IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
}

// Gives up with `code`: the loop destroys the window and ends with it.
bool GiveUp(int code) {
    app.exitCode = code;
    return false;
}

// A hung or reset device is rebuilt in place; anything else that failed ends the run.
bool RecoverDevice(HRESULT reason) {
    if (reason != DXGI_ERROR_DEVICE_HUNG && reason != DXGI_ERROR_DEVICE_RESET) {
        ReportFailure("the graphics device was lost for good", "GetDeviceRemovedReason",
                      long(reason), nullptr);
        return GiveUp(kExitDeviceRemoved);
    }
    CleanupDirect3D();
    if (FAILED(InitDirect3D())) {
        ReportRendererFailure("the renderer could not be rebuilt after a device reset");
        return GiveUp(kExitRebuildFailed);
    }
    return true;
}

int RunMessageLoop() {
    // Zeroed because the loop tests `msg.message` even when the first peek finds nothing and
    // leaves `msg` untouched.
    MSG msg = {};
    do {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (!AppIdle()) {
            // WM_DESTROY is handled inside this call and posts WM_QUIT, which a later peek picks
            // up to end the loop.
            DestroyWindow(app.window);
        }
    } while (msg.message != WM_QUIT);
    return int(msg.wParam);
}

} // namespace

bool AppIdle() {
    if (renderer.device == nullptr)
        return false;

    const HRESULT reason = renderer.device->GetDeviceRemovedReason();
    if (FAILED(reason) && !RecoverDevice(reason))
        return false;

    if (standby) {
        // DXGI_PRESENT_TEST asks whether presenting would work, without showing a frame. Until it
        // answers S_OK the step sleeps 100 ms and skips rendering, so at most about ten checks a
        // second; returning true keeps the loop serving messages.
        if (renderer.swapChain->Present(0, DXGI_PRESENT_TEST) != S_OK) {
            Sleep(kStandbySleepMs);
            return true;
        }
        standby = false;
    }

    if (RenderFrame() == DXGI_STATUS_OCCLUDED)
        standby = true;
    return true;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    if (!ProcessorHasSse2()) {
        ReportFailure("this processor cannot run the program", "the SSE and SSE2 check", 0,
                      nullptr);
        return kExitNoSse2;
    }

    const int windowError = InitWindow(instance);
    if (windowError != 0) {
        char text[256];
        ReportFailure("the main window could not be created", "InitWindow", windowError,
                      SystemMessage(DWORD(windowError), text, sizeof text));
        return kExitNoWindow;
    }

    if (FAILED(InitDirect3D())) {
        ReportRendererFailure("the renderer could not be created");
        CleanupDirect3D();
        // NOTE: a class with a live window cannot be unregistered, so the
        // window goes first; its teardown is the exit code's too.
        app.exitCode = kExitNoRenderer;
        DestroyWindow(app.window);
        UnregisterClassW(kWindowClassName, instance);
        return kExitNoRenderer;
    }

    const int quitCode = RunMessageLoop();
    // WM_QUIT comes from WM_DESTROY, so the window no longer holds the class here.
    UnregisterClassW(kWindowClassName, instance);
    return quitCode;
}
