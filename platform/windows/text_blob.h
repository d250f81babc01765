// ID3D10Blob over a copy of some text: how the Windows platform part hands
// out a compiler message of its own, with no compiler DLL to make the blob.
#pragma once

#include "platform/windows/platform_windows.h"

// A new blob holding `text` and its terminating NUL, as the compilers' own
// message blobs do, with one reference; null when out of memory.
ID3D10Blob* CreateTextBlob(const char* text, size_t length);
