// The probe's side of the device and swap-chain hooks (hooks.h): the
// registries of live devices and back buffers, and the pictures kept.
#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/device_context.h"
#include "platform/linux/gfx/gl/window_present.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/probe/state.h"

#include <algorithm>

namespace probe::state {

BackBuffer* BackBufferOf(gfx::SwapChain* swapChain) {
    for (BackBuffer& buffer : Get().gpu.backBuffers) {
        if (buffer.swapChain == swapChain)
            return &buffer;
    }
    return nullptr;
}

bool ReadBackBuffer(const BackBuffer& buffer, Frame* frame) {
    if (buffer.device->lost())
        return false;
    frame->width = buffer.width;
    frame->height = buffer.height;
    frame->rgba.resize(size_t(buffer.width) * size_t(buffer.height) * 4);
    buffer.device->MakeCurrent();
    // Wherever the picture is: the back buffer's texture or the window.
    buffer.device->immediate()->ReadPicture(*buffer.texture, frame->rgba.data());
    return true;
}

} // namespace probe::state

namespace probe::hooks {

using state::Get;

void DeviceCreated(gfx::Device* device) {
    Get().gpu.devices.push_back(device);
}

void DeviceDestroyed(gfx::Device* device) {
    auto& devices = Get().gpu.devices;
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

bool TakeResetStatus(uint32_t* glStatus) {
    state::Gpu& gpu = Get().gpu;
    if (gpu.injectedResetStatus == GL_NO_ERROR)
        return false;
    *glStatus = gpu.injectedResetStatus;
    gpu.injectedResetStatus = GL_NO_ERROR;
    return true;
}

const char* RendererName() {
    return Get().gpu.pretend ? Get().gpu.renderer.c_str() : nullptr;
}

void BackBufferMade(gfx::SwapChain* swapChain, gfx::Device* device, const gfx::Texture2D* texture,
                    int width, int height) {
    const state::BackBuffer made{swapChain, device, texture, width, height};
    if (state::BackBuffer* known = state::BackBufferOf(swapChain))
        *known = made;
    else
        Get().gpu.backBuffers.push_back(made);
}

void SwapChainDestroyed(gfx::SwapChain* swapChain) {
    auto& buffers = Get().gpu.backBuffers;
    buffers.erase(std::remove_if(buffers.begin(), buffers.end(),
                                 [&](const state::BackBuffer& buffer) {
                                     return buffer.swapChain == swapChain;
                                 }),
                  buffers.end());
}

void DrawnToWindow(int windowWidth, int windowHeight) {
    state::Gpu& gpu = Get().gpu;
    if (!gpu.keepFrames)
        return;
    Frame& frame = gpu.lastWindow;
    frame.width = windowWidth;
    frame.height = windowHeight;
    frame.rgba.resize(size_t(windowWidth) * size_t(windowHeight) * 4);
    gfx::ReadWindowPicture(windowWidth, windowHeight, frame.rgba.data());
    gpu.haveWindow = true;
}

void Presented(gfx::SwapChain* swapChain) {
    state::Gpu& gpu = Get().gpu;
    ++gpu.presents;
    if (!gpu.keepFrames)
        return;
    const state::BackBuffer* buffer = state::BackBufferOf(swapChain);
    gpu.haveFrame = buffer != nullptr && state::ReadBackBuffer(*buffer, &gpu.lastFrame);
}

} // namespace probe::hooks
