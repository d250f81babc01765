/*
 * Converts between wide strings and UTF-8, and joins program arguments into one quoted wide
 * command line. Both directions work one code point at a time through a cursor that the decoder
 * advances, and malformed input becomes U+FFFD instead of ending the conversion. EncodeUtf8 fills
 * a bounded buffer and leaves the cursor where it stopped, which lets the std::string overload of
 * Utf8FromWide loop over a small chunk.
 */
#include "platform/linux/base/text.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from wide text, joining UTF-16 surrogate pairs when the
// wide string holds them. Advances *cursor.
char32_t NextCodePoint(const wchar_t** cursor) {
    char32_t c = static_cast<char32_t>(**cursor);
    ++*cursor;
    if (c >= 0xD800 && c <= 0xDBFF) {
        // After a high surrogate at the end of the text this reads the terminator, which is left
        // unconsumed for the caller's loop to stop on.
        char32_t low = static_cast<char32_t>(**cursor);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++*cursor;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacement;
    }
    if ((c >= 0xDC00 && c <= 0xDFFF) || c > 0x10FFFF)
        return kReplacement;
    return c;
}

size_t Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void PutUtf8(char32_t c, char* out) {
    size_t length = Utf8Length(c);
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Fills from the last byte back, six bits at a time: U+20AC gives AC, then 82, and the
    // remaining 2 makes the lead byte E2.
    for (size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = static_cast<char>(length == 1 ? c : (lead[length] | c));
}

// One code point from UTF-8; invalid or overlong sequences give U+FFFD and
// consume one byte.
char32_t NextFromUtf8(const unsigned char** cursor) {
    const unsigned char* p = *cursor;
    unsigned char b = p[0];
    size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    *cursor = p + 1;
    if (length == 0)
        return kReplacement;
    if (length == 1)
        return b;
    char32_t c = b & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        // The terminator fails this test too, so a sequence cut short is never read past the end.
        if ((p[i] & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Smallest code point that needs each length; C0 80 decodes to 0, below 0x80, and is refused
    // as overlong.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    *cursor = p + length;
    return c;
}

// Quotes one argument as CommandLineToArgvW splits it: backslashes are
// literal unless they precede a quote, where they are doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument needs its quotes, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    // The closing quote follows, so trailing backslashes are doubled to keep them from escaping
    // it.
    line.append(slashes * 2, L'\\');
    line += L'"';
}

} // namespace

namespace text {

size_t EncodeUtf8(const wchar_t** cursor, char* out, size_t capacity) {
    size_t used = 0;
    if (capacity == 0)
        return 0;
    while (**cursor != 0) {
        const wchar_t* before = *cursor;
        char32_t c = NextCodePoint(cursor);
        // Counts the NUL as well; a code point that does not fit whole is put back for the next
        // call.
        if (used + Utf8Length(c) + 1 > capacity) {
            *cursor = before;
            break;
        }
        PutUtf8(c, out + used);
        used += Utf8Length(c);
    }
    out[used] = '\0';
    return used;
}

size_t Utf8FromWide(const wchar_t* text, char* out, size_t capacity) {
    if (text == nullptr) {
        if (capacity > 0)
            out[0] = '\0';
        return 0;
    }
    return EncodeUtf8(&text, out, capacity);
}

std::string Utf8FromWide(const wchar_t* text) {
    std::string utf8;
    if (text == nullptr)
        return utf8;
    char chunk[256];
    // Each pass advances because a chunk holds at least one code point of four bytes and its NUL.
    while (*text != 0)
        utf8.append(chunk, EncodeUtf8(&text, chunk, sizeof chunk));
    return utf8;
}

std::wstring WideFromUtf8(const char* text) {
    std::wstring wide;
    if (text == nullptr)
        return wide;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
        wide += static_cast<wchar_t>(NextFromUtf8(&p));
    return wide;
}

std::wstring CommandLineFromArgs(int argc, const char* const* argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += L' ';
        AppendQuoted(line, WideFromUtf8(argv[i]));
    }
    return line;
}

} // namespace text
