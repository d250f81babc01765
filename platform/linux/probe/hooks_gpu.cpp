// The probe's side of the device and swap-chain hooks (hooks.h): the
// registries of live devices and back buffers, and the pictures kept.
#include "platform/linux/gfx/d3d11/device.h"
#include "platform/linux/gfx/d3d11/device_context.h"
#include "platform/linux/gfx/d3d11/texture2d.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/probe/state.h"

#include <algorithm>

namespace {

// The window framebuffer's `width` x `height` pixels as RGBA, top row first.
// The read binding is the window's framebuffer throughout.
void ReadWindowPicture(GLsizei width, GLsizei height, unsigned char* rgba) {
    // Four bytes a pixel make each row a multiple of 4 bytes, so GL's default pack alignment adds
    // no padding and the rows lie end to end in `rgba`.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // GL's rows run bottom first.
    const size_t row = size_t(width) * 4;
    // Half the height is enough, as each step places two rows: with height 5, rows 0 and 4 swap,
    // then 1 and 3, and row 2 stays. Heights 0 and 1 need no swap.
    for (GLsizei y = 0; y < height / 2; ++y) {
        unsigned char* top = rgba + size_t(y) * row;
        std::swap_ranges(top, top + row, rgba + size_t(height - 1 - y) * row);
    }
}

} // namespace

namespace probe::state {

// The pointer goes into the vector itself, so adding or erasing an entry can leave it dangling;
// use it at once and don't keep it.
BackBuffer* BackBufferOf(gfx::SwapChain* swapChain) {
    for (BackBuffer& buffer : Get().gpu.backBuffers) {
        if (buffer.swapChain == swapChain)
            return &buffer;
    }
    return nullptr;
}

bool ReadBackBuffer(const BackBuffer& buffer, Frame* frame) {
    // Tested before `frame` is touched, so a false return leaves the caller's picture as it was.
    if (buffer.device->lost())
        return false;
    frame->width = buffer.width;
    frame->height = buffer.height;
    frame->rgba.resize(size_t(buffer.width) * size_t(buffer.height) * 4);
    buffer.device->MakeCurrent();
    // Wherever the picture is: the back buffer's texture or the window.
    const GLsizei width = GLsizei(buffer.width);
    const GLsizei height = GLsizei(buffer.height);
    if (buffer.device->immediate()->PictureInWindow(*buffer.texture)) {
        ReadWindowPicture(width, height, frame->rgba.data());
    } else {
        // Called before the texture is read, since glGetTextureImage needs an image to read from.
        // Its rows are not swapped as the window's are: the texture's first row is already the top
        // of the picture.
        buffer.texture->MakeStorage();
        glGetTextureImage(buffer.texture->name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, width * height * 4,
                          frame->rgba.data());
    }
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
    // The status is handed out once: the next poll returns false again until InjectResetStatus
    // sets another.
    gpu.injectedResetStatus = GL_NO_ERROR;
    return true;
}

const char* RendererName() {
    return Get().gpu.pretend ? Get().gpu.renderer.c_str() : nullptr;
}

void BackBufferMade(gfx::SwapChain* swapChain, gfx::Device* device, const gfx::Texture2D* texture,
                    int width, int height) {
    const state::BackBuffer made{swapChain, device, texture, width, height};
    // A known chain's entry is overwritten where it stands, which keeps the list in creation
    // order. With chains A and B, new storage for A changes entry 0 and `backBuffers.back()` is
    // still B, as the controls that take the newest chain expect.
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

// Unlike ReadBackBuffer this makes no context current, so the caller must have the window's
// context current and its framebuffer bound for reading.
void DrawnToWindow(int windowWidth, int windowHeight) {
    state::Gpu& gpu = Get().gpu;
    if (!gpu.keepFrames)
        return;
    Frame& frame = gpu.lastWindow;
    frame.width = windowWidth;
    frame.height = windowHeight;
    frame.rgba.resize(size_t(windowWidth) * size_t(windowHeight) * 4);
    ReadWindowPicture(windowWidth, windowHeight, frame.rgba.data());
    gpu.haveWindow = true;
}

void Presented(gfx::SwapChain* swapChain) {
    state::Gpu& gpu = Get().gpu;
    // Counted ahead of the `keepFrames` test, so PresentCount works whether or not pictures are
    // kept.
    ++gpu.presents;
    if (!gpu.keepFrames)
        return;
    const state::BackBuffer* buffer = state::BackBufferOf(swapChain);
    // If the chain is unknown or its device lost, `haveFrame` turns false, and LastPresentedFrame
    // then reports no frame instead of an older one.
    gpu.haveFrame = buffer != nullptr && state::ReadBackBuffer(*buffer, &gpu.lastFrame);
}

// A given `reason` is stored as it is and GL is not asked. Otherwise `linked` says whether
// `object` is a program or a shader, which have separate GL queries.
void ShaderRefused(unsigned object, bool linked, const char* reason) {
    std::string& log = Get().gpu.shaderLog;
    if (reason != nullptr) {
        log = reason;
        return;
    }
    GLint length = 0;
    if (linked)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    log.assign(size_t(length > 0 ? length : 0), '\0');
    // Leaves the log empty, and must come before the final resize, where a size of 0 minus 1 would
    // wrap to a huge value.
    if (length <= 0)
        return;
    if (linked)
        glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        glGetShaderInfoLog(object, length, nullptr, &log[0]);
    // GL's length counts the terminating null: a length of 12 is 11 characters and the null, which
    // is cut off here.
    log.resize(log.size() - 1);
}

} // namespace probe::hooks
