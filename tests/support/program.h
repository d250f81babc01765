// Runs pieces of the program on the real Linux layer for the tests: the main
// window, the renderer, and a clean end with every layer object released.
#pragma once

#include "state/app_state.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/process.h"
#include "renderer/renderer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace testprogram {

// The names of the traced calls that are among `names`, in order.
template <class Names> std::vector<std::string> TracedCallsAmong(const Names& names) {
    std::vector<std::string> calls;
    for (const probe::TraceCall& call : probe::Trace()) {
        for (const auto& name : names) {
            if (call.name == name) {
                calls.push_back(call.name);
                break;
            }
        }
    }
    return calls;
}

inline std::vector<std::string> TracedCalls(std::initializer_list<const char*> names) {
    return TracedCallsAmong(names);
}

inline std::vector<std::string> TracedCalls(const std::vector<std::string>& names) {
    return TracedCallsAmong(names);
}

// The argument strings of the traced calls of `name`, in order.
inline std::vector<std::string> TracedArgs(const char* name) {
    std::vector<std::string> args;
    for (const probe::TraceCall& call : probe::Trace()) {
        if (call.name == name)
            args.push_back(call.args);
    }
    return args;
}

// Removes every message waiting for the thread, WM_QUIT included.
inline void DrainMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// The program's records are process-wide: each test starts from their first
// values, with the layer's controls back at rest.
inline void ResetProgramState() {
    probe::Reset();
    probe::ResetGpu();
    probe::ResetWindows();
    app = AppState();
    standby = false;
    renderer.depthEnabled = true;
}

// Tears down whatever a test left running; no layer object may stay alive.
inline void EndProgram() {
    probe::Reset();
    CleanupDirect3D();
    if (app.window != nullptr)
        DestroyWindow(app.window);
    DrainMessages();
    UnregisterClassW(kWindowClassName, win32::ModuleInstance());
    EXPECT_EQ(probe::LiveObjects(), 0);
}

// A test with the program's window, and optionally its renderer; at the end
// everything is torn down and no layer object may be left alive.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_EQ(InitWindow(win32::ModuleInstance()), 0);
    }

    void StartRenderer() { ASSERT_EQ(InitDirect3D(), S_OK); }

    void TearDown() override { EndProgram(); }
};

} // namespace testprogram
