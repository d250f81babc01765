// libFuzzer target: the whole D3DX11CompileFromFileW, compiling through
// korvex-shaderc. Whatever the input does to the compiler process, the call
// must return a result with its error text, and this process must live on.
#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/include/d3dx11.h"
#include "platform/linux/probe/probe.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
std::string path;
std::wstring widePath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    path = "fuzz-d3dx11-" + std::to_string(getpid()) + ".hlsl";
    widePath.assign(path.begin(), path.end());
    std::atexit([] { unlink(path.c_str()); });
    // Short limits, so that a runaway input costs a second, not ten.
    d3dx11::CompilerLimits limits;
    limits.timeoutMs = 2000;
    limits.cpuSeconds = 2;
    limits.memoryBytes = 512ull << 20;
    probe::SetCompilerLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Input input;
    if (!fuzzinput::Decode(data, size, &input))
        return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(input.source.data(), 1, input.source.size(), file);
    std::fclose(file);

    const int live = probe::LiveObjects();
    ID3D10Blob* shader = nullptr;
    ID3D10Blob* errors = nullptr;
    HRESULT reported = 1;
    const HRESULT hr = D3DX11CompileFromFileW(widePath.c_str(), nullptr, nullptr, input.entry,
                                              input.profile->profile, input.flags, 0, nullptr,
                                              &shader, &errors, &reported);
    if (hr != reported || SUCCEEDED(hr) != (shader != nullptr))
        __builtin_trap();
    if (FAILED(hr) && errors == nullptr)
        __builtin_trap();
    if (errors) {
        const char* text = static_cast<const char*>(errors->GetBufferPointer());
        if (errors->GetBufferSize() == 0 || text[errors->GetBufferSize() - 1] != '\0')
            __builtin_trap();
        errors->Release();
    }
    if (shader) {
        size_t payload = 0;
        if (!shaderblob::Payload(shader->GetBufferPointer(), shader->GetBufferSize(),
                                 input.profile->stage, &payload))
            __builtin_trap();
        shader->Release();
    }
    if (probe::LiveObjects() != live)
        __builtin_trap();
    return 0;
}
