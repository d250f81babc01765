// What the probe keeps between the layer's hooks (hooks.cpp) and the
// controls that tests call: trace, faults, clock, sleeps and the registries
// of live layer objects. Internal to the probe.
#pragma once

#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/probe/probe.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace probe::state {

struct ArmedFault {
    std::string name;
    unsigned first; // 1-based call number that fails first
    unsigned times;
    int32_t result;
    unsigned seen;
    std::function<void()> action; // set for OnCall, which fails nothing
};

// A live swap chain's back buffer as its last storage left it.
struct BackBuffer {
    gfx::SwapChain* swapChain;
    gfx::Device* device;
    const gfx::Texture2D* texture;
    int width;
    int height;
};

struct Gpu {
    std::vector<gfx::Device*> devices;
    std::vector<BackBuffer> backBuffers; // in creation order
    uint32_t injectedResetStatus = 0;    // GL_NO_ERROR: ask the driver
    bool pretend = false;
    std::string renderer;
    unsigned presents = 0;
    unsigned glContexts = 0; // made since the last ResetGpu
    bool keepFrames = false;
    bool haveFrame = false;
    Frame lastFrame;
    bool haveWindow = false;
    Frame lastWindow;
    std::string shaderLog; // why the last shader was refused
};

// NOTE: compiles may run on other threads than the test's.
struct Compiler {
    std::mutex lock;
    bool limitsSet = false;
    d3dx11::CompilerLimits limits;
    int pid = 0;
    int owner = 0; // the process that started the child
    bool folderSet = false;
    std::string cacheFolder;
};

struct State {
    std::vector<TraceCall> trace;
    std::vector<ArmedFault> faults;
    bool clockSet = false;
    uint32_t clockMs = 0;
    bool recordSleeps = false;
    std::vector<uint32_t> sleeps;
    std::atomic<int> liveObjects{0};
    Gpu gpu;
    Compiler compiler;
};

State& Get();

// The back buffer of a live swap chain, or null.
BackBuffer* BackBufferOf(gfx::SwapChain* swapChain);
// The back buffer as RGBA8, top row first. False if its device is lost.
bool ReadBackBuffer(const BackBuffer& buffer, Frame* frame);

} // namespace probe::state
