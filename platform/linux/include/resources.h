// What a resource file gives the layer on Linux, where no resource compiler
// links images into the executable: the images that LoadIconW serves.
#pragma once

#include <cstdint>

namespace win32 {

// Makes icon resource `id` available to LoadIconW: `rgba` holds width * height
// pixels, four bytes each in the order R, G, B, A, top row first. The pixels are
// copied. Several images may be given for one id, as an icon group holds
// several sizes; the window icon uses the largest. False for bad arguments or
// a full table.
bool RegisterIconImage(int id, const uint8_t* rgba, int width, int height);

} // namespace win32
