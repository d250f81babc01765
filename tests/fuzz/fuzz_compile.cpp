// libFuzzer target: the in-process compile that korvex-shaderc runs.
#include "platform/linux/d3dx11/shaderc/compile.h"
#include "tests/fuzz/fuzz_input.h"

// libFuzzer calls this once before the first input, so the process-wide setup is not repeated for
// each compile.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shaderc::InitializeProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Input input;
    // Inputs under two bytes are skipped. Bytes 2 and 7 pick ps_4_0, entry "main" (7 % 4 = 3) and
    // flags 0x808 (7 / 4 = 1).
    if (!fuzzinput::Decode(data, size, &input))
        return 0;
    shaderc::Request request;
    request.stage = input.profile->stage;
    request.profile = input.profile->profile;
    request.entryPoint = input.entry;
    request.fileName = "..\\fuzz\\input.hlsl";
    request.source = std::move(input.source);
    request.flags = input.flags;
    const shaderc::Result result = shaderc::Compile(request);
    // A success is a well-formed GLSL text.
    if (result.status == shaderc::Status::kOk && result.glsl.compare(0, 12, "#version 450") != 0)
        __builtin_trap();
    // A failure must explain itself; the trap makes libFuzzer report the input as a crash.
    if (result.status != shaderc::Status::kOk && result.messages.empty())
        __builtin_trap();
    return 0;
}
