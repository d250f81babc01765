// The in-process HLSL compile: glslang (HLSL to SPIR-V) and SPIRV-Cross (SPIR-V
// to GLSL 4.50 for separable programs). Only korvex-shaderc and the fuzz target
// link it. The program never runs it in its own process, because glslang can
// crash or run away on some input.
#pragma once

#include "platform/linux/d3dx11/shaderc/protocol.h"

namespace shaderc {

// Sets up glslang for the process. Call once before the first Compile.
void InitializeProcess();

// Never throws except std::bad_alloc.
Result Compile(const Request& request);

} // namespace shaderc
