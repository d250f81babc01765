// The probe's device, swap-chain and picture controls, on the registries
// that the layer's hooks keep.
#include "platform/linux/probe/probe_gpu.h"

#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/device_context.h"
#include "platform/linux/gfx/d3d11/shaders.h"
#include "platform/linux/gfx/dxgi/swap_chain.h"
#include "platform/linux/probe/state.h"

namespace probe {

using state::Get;

uint32_t Frame::Pixel(int x, int y) const {
    // In a picture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36. Nothing checks the
    // range, so x and y must lie inside the picture.
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(rgba[at]) | uint32_t(rgba[at + 1]) << 8 | uint32_t(rgba[at + 2]) << 16 |
           uint32_t(rgba[at + 3]) << 24;
}

void LoseDevice(int32_t reason) {
    // DeviceDestroyed takes a device off this list, so the pointers here are those of live
    // devices.
    for (gfx::Device* device : Get().gpu.devices)
        device->RecordLoss(reason);
}

void InjectResetStatus(uint32_t glStatus) {
    Get().gpu.injectedResetStatus = glStatus;
}

void PretendRenderer(const char* name) {
    // The flag, not the text, decides whether RendererName overrides, so an empty name can be
    // pretended as well.
    Get().gpu.pretend = name != nullptr;
    Get().gpu.renderer = name != nullptr ? name : "";
}

bool ReadBackBuffer(Frame* frame, IDXGISwapChain* swapChain) {
    const auto& buffers = Get().gpu.backBuffers;
    // The cast is unchecked: `swapChain` must be one of the layer's own. With null, the last entry
    // is the newest chain, because BackBufferMade overwrites known entries in place.
    const state::BackBuffer* buffer =
        swapChain != nullptr ? state::BackBufferOf(static_cast<gfx::SwapChain*>(swapChain))
        : buffers.empty()    ? nullptr
                             : &buffers.back();
    return buffer != nullptr && state::ReadBackBuffer(*buffer, frame);
}

bool BackBufferInWindow() {
    const auto& buffers = Get().gpu.backBuffers;
    if (buffers.empty())
        return false;
    const state::BackBuffer& buffer = buffers.back();
    return buffer.device->immediate()->PictureInWindow(*buffer.texture);
}

unsigned GlContextsMade() {
    return Get().gpu.glContexts;
}

unsigned PresentCount() {
    return Get().gpu.presents;
}

void KeepPresentedFrames(bool keep) {
    state::Gpu& gpu = Get().gpu;
    gpu.keepFrames = keep;
    // Switching off drops both pictures, so a later LastPresentedFrame or LastWindowPicture
    // returns false. Switching on clears nothing.
    if (!keep) {
        gpu.haveFrame = false;
        gpu.lastFrame = Frame{};
        gpu.haveWindow = false;
        gpu.lastWindow = Frame{};
    }
}

bool LastPresentedFrame(Frame* frame) {
    if (!Get().gpu.haveFrame)
        return false;
    *frame = Get().gpu.lastFrame;
    return true;
}

bool LastWindowPicture(Frame* frame) {
    if (!Get().gpu.haveWindow)
        return false;
    *frame = Get().gpu.lastWindow;
    return true;
}

const char* LastShaderLog() {
    // Points into the stored string, so copy the text if it must outlast the next refused shader.
    return Get().gpu.shaderLog.c_str();
}

void ResetGpu() {
    PretendRenderer(nullptr);
    KeepPresentedFrames(false);
    // 0 is GL_NO_ERROR, so a status that was injected but not yet polled is dropped here.
    Get().gpu.injectedResetStatus = 0;
    Get().gpu.presents = 0;
    Get().gpu.glContexts = 0;
}

} // namespace probe
