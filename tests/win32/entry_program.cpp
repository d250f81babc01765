// A stand-in program for the process entry's test: reports what wWinMain got.
#include "platform/linux/include/win32.h"
#include "platform/linux/base/text.h"
#include "platform/linux/win32/process.h"

#include <cstdio>

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd) {
    char line[256];
    text::Utf8FromWide(lpCmdLine, line, sizeof line);
    std::printf("instance %s, %s, show %d, line %s\n",
                hInstance == win32::ModuleInstance() ? "set" : "wrong",
                hPrevInstance == nullptr ? "no previous" : "a previous", nShowCmd, line);
    return 42;
}
