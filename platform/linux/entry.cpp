#include "platform/linux/entry.h"

#include "platform/linux/base/text.h"
#include "platform/linux/d3dx11/shader_cache.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/win32/process.h"

#include <string>

namespace entry {

int RunProcess(int argc, const char* const* argv) {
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

} // namespace entry
