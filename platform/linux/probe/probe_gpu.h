// Probe controls for the device, the swap chain and the pictures: device
// losses, the renderer that the driver-type mapping sees, and read-back of the
// back buffer and of presented frames.
#pragma once

#include <cstdint>
#include <vector>

struct IDXGISwapChain;

namespace probe {

// A picture in D3D's order: RGBA8, top row first, no padding between rows.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // The pixel at (x, y) from the top left as 0xAABBGGRR (R in the low byte).
    uint32_t Pixel(int x, int y) const;
};

// Marks every live device lost with `reason`: DXGI_ERROR_DEVICE_HUNG,
// DXGI_ERROR_DEVICE_RESET or DXGI_ERROR_DEVICE_REMOVED. The first loss sticks.
void LoseDevice(int32_t reason);

// Makes the next reset-status poll (one per Present) report this GL status
// (GL_GUILTY_CONTEXT_RESET, GL_INNOCENT_CONTEXT_RESET or
// GL_UNKNOWN_CONTEXT_RESET), as a driver would after a GPU reset.
void InjectResetStatus(uint32_t glStatus);

// The renderer name that D3D11CreateDeviceAndSwapChain judges the driver
// types by, instead of GL_RENDERER (e.g. "softpipe", "AMD Radeon").
// Null goes back to the real renderer.
void PretendRenderer(const char* name);

// The back buffer of `swapChain` (null: the most recently created live one)
// as it is now. False if there is none or its device is lost.
bool ReadBackBuffer(Frame* frame, IDXGISwapChain* swapChain = nullptr);

// Whether the most recently created live swap chain's back buffer has its
// picture in the window, drawn there straight (the window standing in for
// it), rather than in its own texture.
bool BackBufferInWindow();

// GL contexts made on windows since ResetGpu.
unsigned GlContextsMade();

// Frames that reached a window (not occluded, not tests, not failed).
unsigned PresentCount();

// While on, every Present keeps a copy of the frame it presents.
void KeepPresentedFrames(bool keep);
// The last frame presented while keeping was on. False if there is none.
bool LastPresentedFrame(Frame* frame);
// What that present drew into the window: its framebuffer just before the
// swap, at the window's size. False if there is none.
bool LastWindowPicture(Frame* frame);

// Why the last shader creation failed, from the GL compiler or linker.
const char* LastShaderLog();

// Puts the controls of this header back to their start state.
void ResetGpu();

} // namespace probe
