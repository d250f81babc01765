// A clean layer for each test, a window procedure that records what it
// receives, and a pump that collects what PeekMessageW hands out.
#pragma once

#include "platform/linux/include/win32.h"
#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/sdl_window.h"
#include "platform/linux/win32/surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace win32test {

struct Message {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What RecordingProc received, in order.
inline std::vector<Message> received;
// Called after recording; return true with *result set to answer the message
// instead of DefWindowProcW.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> reaction;

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back(Message{hwnd, message, wParam, lParam});
    LRESULT result = 0;
    if (reaction && reaction(hwnd, message, wParam, lParam, &result))
        return result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

constexpr const wchar_t* kClassName = L"KorvexTestClass";
// WS_OVERLAPPEDWINDOW's frame: 8 pixels each side, a 23-pixel caption.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 39;

class LayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        probe::Reset();
        probe::ResetWindows();
        received.clear();
        reaction = nullptr;
    }
    void TearDown() override {
        reaction = nullptr;
        probe::ResetWindows();
        probe::Reset();
    }

    static ATOM RegisterTestClass(const wchar_t* name = kClassName, HICON icon = nullptr) {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = RecordingProc;
        wc.hIcon = icon;
        wc.lpszClassName = name;
        return RegisterClassW(&wc);
    }

    // A window of the test class with a 640 x 480 client area, not yet shown.
    HWND MakeWindow(const wchar_t* title = L"Korvex test", DWORD style = WS_OVERLAPPEDWINDOW) {
        if (!classRegistered) {
            EXPECT_NE(RegisterTestClass(), 0);
            classRegistered = true;
        }
        HWND hwnd = CreateWindowExW(0, kClassName, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                    640 + kFrameWidth, 480 + kFrameHeight, nullptr, nullptr,
                                    nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }

    HWND MakeShownWindow() {
        HWND hwnd = MakeWindow();
        ShowWindow(hwnd, SW_SHOWNORMAL);
        received.clear();
        return hwnd;
    }

    // Retrieves, translates and dispatches until the queue is empty, as the
    // program's loop does; returns what PeekMessageW handed out.
    static std::vector<Message> Pump() {
        std::vector<Message> out;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(Message{msg.hwnd, msg.message, msg.wParam, msg.lParam});
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == WM_QUIT)
                break;
        }
        return out;
    }

    static std::vector<UINT> Ids(const std::vector<Message>& messages) {
        std::vector<UINT> ids;
        for (const Message& m : messages)
            ids.push_back(m.message);
        return ids;
    }

    static std::vector<Message> Only(const std::vector<Message>& messages, UINT id) {
        std::vector<Message> out;
        for (const Message& m : messages) {
            if (m.message == id)
                out.push_back(m);
        }
        return out;
    }

    bool classRegistered = false;
};

} // namespace win32test
