#include "platform/linux/gfx/gl/frame_latency.h"

namespace gfx {

namespace {

// NOTE: bounded, so that a device that stops drawing costs frames, never a
// hang; its loss is reported by the reset status as before.
constexpr GLuint64 kWaitNs = 2000000000ull;

} // namespace

void FrameLatency::Presented() {
    GLsync& slot = fences_[next_];
    next_ = next_ + 1 == kMaxFrames ? 0 : next_ + 1;
    const GLsync oldest = slot;
    slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (oldest == nullptr)
        return;
    // No flush of our own: GL flushes here, and only when the oldest frame
    // is not drawn yet, which is the one case where its fence could stay
    // unsent (a pbuffer's swap flushes nothing). A second flush a frame
    // would cut the driver's work for each frame in two.
    glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNs);
    glDeleteSync(oldest);
}

void FrameLatency::Release() {
    for (GLsync& fence : fences_) {
        if (fence != nullptr)
            glDeleteSync(fence);
        fence = nullptr;
    }
    next_ = 0;
}

} // namespace gfx
