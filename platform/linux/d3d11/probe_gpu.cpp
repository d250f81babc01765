/*
 * Lets tests watch and disturb the GPU layer through one process-wide record. The functions in
 * probe_state are the layer's side: they count presents and, while frames are kept, copy the back
 * buffer and the window's pixels into the record. The functions in probe are the tests' side: they
 * switch the keeping on, read the copies, and set a pretended renderer name or reset status for
 * the layer to find.
 */
#include "platform/linux/probe/probe_gpu.h"

#include "platform/linux/d3d11/device.h"
#include "platform/linux/d3d11/shaders.h"
#include "platform/linux/dxgi/swap_chain.h"

#include <algorithm>
#include <string>

namespace gfx {

namespace {

// The flag pretend is separate from the name, so an empty name still counts as pretended. The two
// have flags tell a kept picture from a default Frame.
struct GpuProbe {
    bool pretend = false;
    std::string renderer;
    unsigned presents = 0;
    bool keepFrames = false;
    bool haveFrame = false;
    probe::Frame lastFrame;
    bool haveWindow = false;
    probe::Frame lastWindow;
};

GpuProbe& State() {
    static GpuProbe state;
    return state;
}

} // namespace

namespace probe_state {

GLenum injectedResetStatus = GL_NO_ERROR;

const char* PretendedRenderer() {
    // The pointer leads into the record's string, so the next PretendRenderer call may invalidate
    // it.
    return State().pretend ? State().renderer.c_str() : nullptr;
}

void DrawnToWindow(int windowWidth, int windowHeight) {
    GpuProbe& state = State();
    if (!state.keepFrames)
        return;
    probe::Frame& frame = state.lastWindow;
    frame.width = windowWidth;
    frame.height = windowHeight;
    const size_t row = size_t(windowWidth) * 4;
    frame.rgba.resize(row * size_t(windowHeight));
    // The read binding is the window's framebuffer throughout.
    glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    // GL's rows run bottom first.
    for (int y = 0; y < windowHeight / 2; ++y) {
        // Swaps row y with its mirror: of 5 rows, 0 with 4 and 1 with 3, while the middle row
        // stays.
        uint8_t* top = frame.rgba.data() + size_t(y) * row;
        std::swap_ranges(top, top + row, frame.rgba.data() + size_t(windowHeight - 1 - y) * row);
    }
    state.haveWindow = true;
}

void Presented(SwapChain* swapChain) {
    GpuProbe& state = State();
    ++state.presents;
    if (state.keepFrames) {
        probe::Frame& frame = state.lastFrame;
        // A failed read clears haveFrame, so LastPresentedFrame does not hand out an older
        // present's picture.
        state.haveFrame = swapChain->ReadBackBuffer(&frame.width, &frame.height, &frame.rgba);
    }
}

} // namespace probe_state

} // namespace gfx

namespace probe {

uint32_t Frame::Pixel(int x, int y) const {
    // In a frame 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36. Its first byte, red,
    // becomes the lowest of the result. The caller keeps x and y inside the frame.
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(rgba[at]) | uint32_t(rgba[at + 1]) << 8 | uint32_t(rgba[at + 2]) << 16 |
           uint32_t(rgba[at + 3]) << 24;
}

void LoseDevice(int32_t reason) {
    for (gfx::Device* device = gfx::Device::First(); device != nullptr; device = device->next())
        device->RecordLoss(reason);
}

void InjectResetStatus(uint32_t glStatus) {
    gfx::probe_state::injectedResetStatus = glStatus;
}

void PretendRenderer(const char* name) {
    gfx::GpuProbe& state = gfx::State();
    state.pretend = name != nullptr;
    state.renderer = name != nullptr ? name : "";
}

bool ReadBackBuffer(Frame* frame, IDXGISwapChain* swapChain) {
    // A given chain must be of the layer's own class, since the cast does not check it; null picks
    // the current chain.
    gfx::SwapChain* chain =
        swapChain != nullptr ? static_cast<gfx::SwapChain*>(swapChain) : gfx::SwapChain::Current();
    if (chain == nullptr)
        return false;
    return chain->ReadBackBuffer(&frame->width, &frame->height, &frame->rgba);
}

unsigned PresentCount() {
    return gfx::State().presents;
}

void KeepPresentedFrames(bool keep) {
    gfx::State().keepFrames = keep;
    if (!keep) {
        gfx::State().haveFrame = false;
        gfx::State().lastFrame = Frame{};
        gfx::State().haveWindow = false;
        gfx::State().lastWindow = Frame{};
    }
}

bool LastPresentedFrame(Frame* frame) {
    if (!gfx::State().haveFrame)
        return false;
    *frame = gfx::State().lastFrame;
    return true;
}

bool LastWindowPicture(Frame* frame) {
    if (!gfx::State().haveWindow)
        return false;
    *frame = gfx::State().lastWindow;
    return true;
}

const char* LastShaderLog() {
    return gfx::LastShaderLog();
}

void ResetGpu() {
    PretendRenderer(nullptr);
    KeepPresentedFrames(false);
    gfx::probe_state::injectedResetStatus = GL_NO_ERROR;
    gfx::State().presents = 0;
}

} // namespace probe
