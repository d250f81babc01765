// The application shell's process-wide record.
#pragma once

#include "platform/platform.h"

struct AppState {
    HINSTANCE instance = nullptr;
    HWND window = nullptr; // null before creation and after WM_DESTROY
    int exitCode = 0;      // carried out as the quit message's wParam
};

extern AppState app;
