/*
 * Finds, fills and frees the table's entries by texture serial and mip level; a freed entry is
 * back at its defaults, which is why a search for serial 0, level 0 finds a free one.
 */
#include "platform/linux/gfx/d3d11/waiting_clears.h"

#include "platform/linux/gfx/d3d11/texture2d.h"
#include "platform/linux/gfx/d3d11/views.h"

#include <utility>

namespace gfx {

// A depth-only clear of a D24S8 view leaves the stencil texels, so it replaces everything only
// where the format has no stencil.
bool WaitingClear::ReplacesAll(const DepthStencilView& view) const {
    return depth && (stencil || !view.hasStencil());
}

const WaitingClear* WaitingClears::Find(uint64_t texture, GLint level) const {
    for (const WaitingClear& waiting : entries_) {
        if (waiting.texture == texture && waiting.level == level)
            return &waiting;
    }
    return nullptr;
}

WaitingClear* WaitingClears::Find(uint64_t texture, GLint level) {
    return const_cast<WaitingClear*>(std::as_const(*this).Find(texture, level));
}

WaitingClear* WaitingClears::FindFor(const DepthStencilView& view) {
    return Find(view.texture()->serial(), view.level());
}

WaitingClear& WaitingClears::Start(WaitingClear& entry, const DepthStencilView& view) {
    // Reset first, so that a reused entry carries over no depth or stencil flag from its previous
    // clear.
    entry = WaitingClear();
    entry.texture = view.texture()->serial();
    entry.object = view.texture();
    entry.level = view.level();
    entry.attachment = view.attachment();
    return entry;
}

void WaitingClears::Forget(uint64_t texture) {
    for (WaitingClear& waiting : entries_) {
        if (waiting.texture == texture)
            waiting = WaitingClear();
    }
}

} // namespace gfx
