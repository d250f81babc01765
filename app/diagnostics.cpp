#include "app/diagnostics.h"

#include "renderer/renderer.h"

#include <cstdio>

namespace {

// The debug channel takes wide text; our messages are ASCII, and anything else
// (a byte of a non-ASCII path, say) is shown as '?'.
void WriteDebugLine(const char* text) {
    wchar_t wide[1024];
    size_t i = 0;
    // Stopping one short of the array leaves room for the terminator, so at most 1023 characters
    // get through.
    for (; text[i] != '\0' && i + 1 < sizeof wide / sizeof wide[0]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        wide[i] = c < 0x80 ? wchar_t(c) : L'?';
    }
    wide[i] = L'\0';
    OutputDebugStringW(wide);
}

// Texts from outside (a token of the shader file in a compile error, a
// system message) can hold control bytes that a terminal would act on: an
// ESC that starts a colour change, a CR that overwrites the line. Each is
// written as \xHH, as C and HLSL spell a byte, so that the line stays one
// line and still shows which byte was there. The line ends in one "\n"; an
// escape is never cut in half when the text runs out of room.
void BuildLine(const char* text, char* line, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    size_t length = 0;
    for (; *text != '\0'; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        const bool control = c < 0x20 || c == 0x7F;
        if (length + (control ? 4 : 1) + 2 > size)
            break;
        if (control) {
            line[length++] = '\\';
            line[length++] = 'x';
            line[length++] = kHex[c >> 4];
            line[length++] = kHex[c & 0xF];
        } else {
            line[length++] = char(c);
        }
    }
    line[length++] = '\n';
    line[length] = '\0';
}

} // namespace

void ReportFailure(const char* what, const char* step, long code, const char* detail) {
    char text[1024];
    const bool hasDetail = detail != nullptr && detail[0] != '\0';
    std::snprintf(text, sizeof text, "korvex: %s: %s failed with 0x%08lX%s%s", what,
                  step != nullptr ? step : "an unknown step", (unsigned long)code & 0xFFFFFFFFul,
                  hasDetail ? ": " : "", hasDetail ? detail : "");
    char line[1024];
    BuildLine(text, line, sizeof line);
    WriteDebugLine(line);
}

const char* SystemMessage(DWORD code, char* text, size_t size) {
    wchar_t wide[256];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       wide, DWORD(sizeof wide / sizeof wide[0]), nullptr);
    size_t i = 0;
    // When FormatMessageW fails, length is 0 and text ends up empty. size must be at least 1, as
    // the terminator is written regardless.
    for (; i < length && i + 1 < size && wide[i] != L'\r' && wide[i] != L'\n'; ++i)
        text[i] = wide[i] < 0x80 ? char(wide[i]) : '?';
    text[i] = '\0';
    return text;
}

void ReportRendererFailure(const char* what) {
    ReportFailure(what, rendererFailure.step, long(rendererFailure.code), rendererFailure.detail);
}
