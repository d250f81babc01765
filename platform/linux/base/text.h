// Text conversions between the program's wide strings and the UTF-8 that SDL,
// the file system and the shader compiler take, and the command line that the
// process entry hands to wWinMain. Wide characters are UTF-32 here; UTF-16
// surrogate pairs in them are joined.
#pragma once

#include <cstddef>
#include <string>

namespace text {

// Encodes from `*cursor` until the terminator or until `out` (with room for a
// terminator) is full, whichever comes first, and moves `*cursor` past what
// was encoded. Returns the bytes written; out is always terminated, and never
// cut inside a character. Characters that are not valid become U+FFFD.
size_t EncodeUtf8(const wchar_t** cursor, char* out, size_t capacity);

// The same from the start of `text` into a fixed buffer, for callers that must
// not allocate; null gives an empty string.
size_t Utf8FromWide(const wchar_t* text, char* out, size_t capacity);
// The same into a string of any length.
std::string Utf8FromWide(const wchar_t* text);
// UTF-8 to wide characters; bytes that are not valid UTF-8 become U+FFFD.
std::wstring WideFromUtf8(const char* text);

// Windows' lpCmdLine: the arguments after the program's name, joined with
// spaces and quoted as CommandLineToArgvW would split them back.
std::wstring CommandLineFromArgs(int argc, const char* const* argv);

} // namespace text
