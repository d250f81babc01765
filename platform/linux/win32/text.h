// Chunked wide-to-UTF-8 encoding, for callers that must not allocate.
#pragma once

#include <cstddef>

namespace win32::detail {

// Encodes from `*cursor` until the terminator or until `out` (with room for a
// terminator) is full, whichever comes first, and moves `*cursor` past what
// was encoded. Returns the bytes written; out is always terminated.
size_t EncodeUtf8(const wchar_t** cursor, char* out, size_t capacity);

// A wide name or string for the probe's trace: UTF-8, "(null)", or "#id" for
// an integer resource or atom (MAKEINTRESOURCE).
const char* TraceText(const wchar_t* text, char* buffer, size_t capacity);

} // namespace win32::detail
