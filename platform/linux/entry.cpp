// The process entry of the Linux build: what the platform's GUI start-up code
// does on Windows. It hands wWinMain the module instance, no previous
// instance, the command line after the program's name and SW_SHOWDEFAULT (no
// start-up information says otherwise), and makes its result the exit code.
// It is the whole layer's entry, so it also starts the shader compiler.
#include "platform/linux/d3dx11/shader_cache.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/base/text.h"
#include "platform/linux/win32/process.h"

#include <string>

#ifdef KORVEX_ASAN
// NOTE: SDL's X11 driver opens D-Bus, and libdbus keeps that memory to the
// end; a sanitizer build's leak checker is told to expect it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
    win32::InstallCloseSignals();
    // Shader compiles follow soon after start-up: the compiler process starts
    // first, so that its set-up overlaps SDL's and the GL driver's instead of
    // delaying the first compile (unless the cache will answer them).
    d3dx11::StartCompilerUnlessCached();
    std::wstring commandLine = text::CommandLineFromArgs(argc, argv);
    int code = wWinMain(win32::ModuleInstance(), nullptr, &commandLine[0], SW_SHOWDEFAULT);
    win32::ShutdownAtExit();
    return code;
}
