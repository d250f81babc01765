// Probe controls for the shader compiler: the compiler child's limits and
// process, and the compiled-shader cache's folder.
#pragma once

#include "platform/linux/d3dx11/compiler_process.h"

#include <string>

namespace probe {

// Limits of the test's own for the compiler child; they apply from the next
// child on, so setting them stops the running one.
void SetCompilerLimits(const d3dx11::CompilerLimits& limits);
// The running child's process id (one of this process's), or 0.
int CompilerPid();

// A folder of the test's own for the shader cache (an empty string turns the
// cache off), and back to the default one.
void SetShaderCacheFolder(const std::string& folder);
void UseDefaultShaderCacheFolder();

} // namespace probe
