// DXGI's maximum frame latency, 3 frames by default: a present waits while
// the device is that many frames behind, so the CPU never runs further
// ahead of it and every presented frame is drawn. A swap alone bounds
// nothing: a pbuffer's swap does not even flush.
#pragma once

#include <epoxy/gl.h>

namespace gfx {

class FrameLatency {
  public:
    static constexpr unsigned kMaxFrames = 3;

    // After a swap: fences the frame, hands it to the driver, and waits
    // until the frame presented kMaxFrames presents back is drawn. Needs the
    // GL context current.
    void Presented();
    // Gives the fences back; needs the GL context current.
    void Release();

  private:
    GLsync fences_[kMaxFrames] = {};
    unsigned next_ = 0; // the slot of the oldest fence
};

} // namespace gfx
