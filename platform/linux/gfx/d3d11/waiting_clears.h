// The depth-stencil clears of texture levels that are not attached for
// drawing, each waiting until its level next is (see the context's
// ClearDepthStencilView): a fixed table, so that nothing is allocated.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

namespace gfx {

class DepthStencilView;
class Texture2D;

struct WaitingClear {
    uint64_t texture = 0;        // serial; 0: the entry is free
    Texture2D* object = nullptr; // not counted: Forget frees the entry
    GLint level = 0;
    GLenum attachment = GL_NONE;
    bool depth = false;
    bool stencil = false;
    GLfloat depthValue = 0.0f;
    GLint stencilValue = 0;
    // Whether the clear leaves nothing of the view's texels as they were.
    bool ReplacesAll(const DepthStencilView& view) const;
};

class WaitingClears {
  public:
    static constexpr unsigned kMax = 8;

    WaitingClear* Find(uint64_t texture, GLint level);
    const WaitingClear* Find(uint64_t texture, GLint level) const;
    // The entry of the view's level, a new one if it has none. When all are
    // taken the oldest goes: `runNow(entry)` clears it at once, then the
    // entry is the view's.
    template <class RunNow> WaitingClear& Take(const DepthStencilView& view, RunNow runNow) {
        if (WaitingClear* waiting = FindFor(view))
            return *waiting;
        WaitingClear* free = Find(0, 0);
        if (free == nullptr) {
            free = &entries_[nextEvicted_];
            nextEvicted_ = (nextEvicted_ + 1) % kMax;
            runNow(*free);
        }
        return Start(*free, view);
    }
    // Frees the entries of a texture that is going away.
    void Forget(uint64_t texture);

  private:
    WaitingClear* FindFor(const DepthStencilView& view);
    WaitingClear& Start(WaitingClear& entry, const DepthStencilView& view);

    WaitingClear entries_[kMax];
    unsigned nextEvicted_ = 0; // the entry to free when all are taken
};

} // namespace gfx
