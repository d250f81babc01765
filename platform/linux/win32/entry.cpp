// The process entry of the Linux build: what the platform's GUI start-up code
// does on Windows. It hands wWinMain the module instance, no previous
// instance, the command line after the program's name and SW_SHOWDEFAULT (no
// start-up information says otherwise), and makes its result the exit code.
#include "platform/linux/include/win32.h"
#include "platform/linux/win32/layer.h"

#include <string>

// NOTE: SDL's X11 driver opens D-Bus, and libdbus keeps that memory to the
// end; a sanitizer build's leak checker is told to expect it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    win32::InstallCloseSignals();
    std::wstring commandLine = win32::CommandLineFromArgs(argc, argv);
    int code = wWinMain(win32::ModuleInstance(), nullptr, &commandLine[0], SW_SHOWDEFAULT);
    win32::ShutdownAtExit();
    return code;
}
