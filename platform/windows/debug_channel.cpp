// The debug channel of the Windows build: OutputDebugStringW, which a
// debugger or DebugView shows, and also the console of the process that
// started the program, if that has one. A GUI program gets no console of its
// own, so without this a failure seen from a prompt would say nothing there.
#include "platform/windows/platform_windows.h"

#undef OutputDebugStringW // from here on, the system's own

namespace {

// The parent's console, attached to at the first line; null when the parent
// has none (started from Explorer, say) or when it could not be opened.
struct ParentConsole {
    bool looked;
    HANDLE output;
};

ParentConsole console = {};

HANDLE ParentConsoleOutput() {
    if (console.looked)
        return console.output;
    console.looked = true;
    // ERROR_ACCESS_DENIED: attached already (Wine attaches a GUI child of a
    // console program to its parent's console itself).
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return nullptr;
    // NOTE: a standard error that the parent redirected (2> file) is kept;
    // otherwise the console's own screen buffer takes the line.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        error = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    console.output = error != INVALID_HANDLE_VALUE ? error : nullptr;
    return console.output;
}

// A console takes the wide text as it is; a file or a pipe gets ASCII bytes.
void WriteLine(HANDLE output, const wchar_t* text) {
    const DWORD length = DWORD(wcslen(text));
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(output, &mode)) {
        WriteConsoleW(output, text, length, &written, nullptr);
        return;
    }
    char bytes[1024];
    DWORD size = 0;
    for (; size < length && size < sizeof bytes; ++size)
        bytes[size] = text[size] < 0x80 ? char(text[size]) : '?';
    WriteFile(output, bytes, size, &written, nullptr);
}

} // namespace

void WINAPI OutputDebugStringAndConsoleW(LPCWSTR lpOutputString) {
    OutputDebugStringW(lpOutputString);
    if (lpOutputString == nullptr)
        return;
    HANDLE output = ParentConsoleOutput();
    if (output != nullptr)
        WriteLine(output, lpOutputString);
}
