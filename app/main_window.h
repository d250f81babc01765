// The program's one window: its class, its creation and its messages.
#pragma once

#include "platform/platform.h"

extern const wchar_t kWindowClassName[];

int InitWindow(HINSTANCE instance);
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
