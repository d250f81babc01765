/*
 * Translates between SDL's keys and Windows' through one constant table. For a key event, QueueKey
 * in messages.cpp passes the physical scancode and the layout's symbol; the scancode picks the
 * row, and the symbol may then replace the row's virtual key. The scan code and extended flag
 * still come from the row, so they describe the key's position. Probe builds can also search the
 * same table by virtual key. Both searches run from the top and stop at the first match.
 */
#include "platform/linux/win32/keys.h"

namespace win32::detail {
namespace {

// Order matters where a virtual key appears twice: VK_RETURN, VK_SHIFT, VK_CONTROL and VK_MENU
// each have two rows, and a search by virtual key finds the upper one. The extended flag separates
// rows that share a scan code: right Ctrl (0x1D, true) becomes 0x011D0000 in lParam, left Ctrl
// 0x001D0000.
constexpr KeyInfo kKeys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false},
    {SDL_SCANCODE_F2, VK_F2, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F3, 0x3D, false},
    {SDL_SCANCODE_F4, VK_F4, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F5, 0x3F, false},
    {SDL_SCANCODE_F6, VK_F6, 0x40, false},
    {SDL_SCANCODE_F7, VK_F7, 0x41, false},
    {SDL_SCANCODE_F8, VK_F8, 0x42, false},
    {SDL_SCANCODE_F9, VK_F9, 0x43, false},
    {SDL_SCANCODE_F10, VK_F10, 0x44, false},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false},
    {SDL_SCANCODE_F12, VK_F12, 0x58, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    // Key messages name the modifier, not its side: VK_SHIFT, not VK_LSHIFT.
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
};

} // namespace

const KeyInfo* KeyFromSdl(SDL_Scancode scancode, SDL_Keycode sym, BYTE* vk) {
    for (const KeyInfo& key : kKeys) {
        if (key.scancode != scancode)
            continue;
        *vk = key.vk;
        // On a French layout the key at SDL_SCANCODE_Q has the symbol SDLK_a, so 'Q' becomes 'A'
        // while the scan code stays 0x10. A symbol outside both ranges, such as '&' on the 1 key,
        // leaves the row's '1'. SDL's digit symbols equal their ASCII codes, hence the plain cast.
        if (sym >= SDLK_a && sym <= SDLK_z)
            *vk = static_cast<BYTE>('A' + (sym - SDLK_a));
        else if (sym >= SDLK_0 && sym <= SDLK_9)
            *vk = static_cast<BYTE>(sym);
        // The row's own vk may differ from *vk here, so callers take the virtual key from *vk.
        return &key;
    }
    // *vk is left unwritten in this case.
    return nullptr;
}

#ifdef KORVEX_PROBE
// Ignores the keyboard layout: 'A' always gives the row of SDL_SCANCODE_A.
const KeyInfo* KeyFromVirtualKey(UINT vk) {
    for (const KeyInfo& key : kKeys) {
        if (key.vk == vk)
            return &key;
    }
    return nullptr;
}
#endif

} // namespace win32::detail
