// ID3D10Blob: a reference-counted buffer of bytes, as D3DX11 returns compiled
// shaders and error messages in.
#pragma once

#include "platform/linux/include/d3dx11.h"

#include <cstddef>

namespace d3dx11 {

// A new blob holding a copy of `size` bytes (`data` may be null for zeros),
// with one reference; null when out of memory.
ID3D10Blob* CreateBlob(const void* data, size_t size);

} // namespace d3dx11
