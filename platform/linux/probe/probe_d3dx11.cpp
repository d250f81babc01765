/*
 * Stores a test's compiler limits and cache folder under the compiler lock, where the layer's
 * hooks look them up.
 */
#include "platform/linux/probe/probe_d3dx11.h"
#include "platform/linux/probe/state.h"

#include <unistd.h>

namespace probe {

void SetCompilerLimits(const d3dx11::CompilerLimits& limits) {
    {
        state::Compiler& compiler = state::Get().compiler;
        std::lock_guard<std::mutex> guard(compiler.lock);
        compiler.limitsSet = true;
        compiler.limits = limits;
    }
    // Called after the lock is released, because the CompilerStopped hook takes the same
    // non-recursive mutex.
    d3dx11::StopCompiler();
}

int CompilerPid() {
    state::Compiler& compiler = state::Get().compiler;
    std::lock_guard<std::mutex> guard(compiler.lock);
    // In a forked process the owner differs, so the answer there is 0.
    return compiler.owner == int(getpid()) ? compiler.pid : 0;
}

void SetShaderCacheFolder(const std::string& folder) {
    state::Compiler& compiler = state::Get().compiler;
    std::lock_guard<std::mutex> guard(compiler.lock);
    compiler.folderSet = true;
    compiler.cacheFolder = folder;
}

void UseDefaultShaderCacheFolder() {
    state::Compiler& compiler = state::Get().compiler;
    std::lock_guard<std::mutex> guard(compiler.lock);
    compiler.folderSet = false;
    compiler.cacheFolder.clear();
}

} // namespace probe
