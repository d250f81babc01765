#include "platform/linux/gfx/gl/frame_latency.h"

namespace gfx {

namespace {

// NOTE: bounded, so that a device that stops drawing costs frames, never a
// hang; its loss is reported by the reset status as before.
constexpr GLuint64 kWaitNs = 2000000000ull;

} // namespace

void FrameLatency::Presented() {
    GLsync& slot = fences_[next_];
    next_ = (next_ + 1) % kMaxFrames;
    const GLsync oldest = slot;
    slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (oldest == nullptr)
        return;
    glClientWaitSync(oldest, 0, kWaitNs);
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
