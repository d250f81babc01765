/*
 * Turns a failure into one ASCII line and sends it to the debugger's output; the renderer's
 * variant fills the same line from the shared rendererFailure record.
 */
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

} // namespace

void ReportFailure(const char* what, const char* step, long code, const char* detail) {
    char line[1024];
    const bool hasDetail = detail != nullptr && detail[0] != '\0';
    // The mask keeps eight hex digits where long is 64 bits wide: -2005270523 prints as
    // 0x887A0005.
    std::snprintf(line, sizeof line, "korvex: %s: %s failed with 0x%08lX%s%s\n", what,
                  step != nullptr ? step : "an unknown step", (unsigned long)code & 0xFFFFFFFFul,
                  hasDetail ? ": " : "", hasDetail ? detail : "");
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
