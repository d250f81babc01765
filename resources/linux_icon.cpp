// The Linux build's stand-in for the exe's icon resource: registers the 48-pixel
// image as icon 101 with the layer, so that LoadIconW(instance,
// MAKEINTRESOURCE(101)) finds it as it finds icon group 101 on Windows.
#include "platform/linux/include/resources.h"

#include <cstdint>

namespace {

#include "korvex_icon_rgba.inc"

constexpr int kIconResource = 101;

// NOTE: a static initialiser, because on Windows the resource is there before
// wWinMain runs. The executable takes this file as an object, never from an
// archive, so the linker cannot leave it out.
struct IconRegistration {
    IconRegistration() {
        win32::RegisterIconImage(kIconResource, kKorvexIconRgba, kKorvexIconSize, kKorvexIconSize);
    }
} iconRegistration;

} // namespace
