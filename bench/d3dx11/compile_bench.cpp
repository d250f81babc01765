// Prints how long D3DX11CompileFromFileW takes for the VS, GS and PS entries
// of a shader file, compiled as the program compiles them (flags 0x810): the
// first round of a process starts the compiler process; later rounds reuse it.
// Also the first round with the compiler process started ahead of time.
#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/probe/probe_d3dx11.h"
#include "platform/linux/include/d3dx11.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Stage {
    const char* entry;
    const char* profile;
};
constexpr Stage kStages[] = {{"VS", "vs_4_0"}, {"GS", "gs_4_0"}, {"PS", "ps_4_0"}};

double CompileMs(const std::wstring& file, const Stage& stage, bool* ok) {
    ID3D10Blob* shader = nullptr;
    ID3D10Blob* errors = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr =
        D3DX11CompileFromFileW(file.c_str(), nullptr, nullptr, stage.entry, stage.profile, 0x810, 0,
                               nullptr, &shader, &errors, nullptr);
    const auto end = std::chrono::steady_clock::now();
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s %s: 0x%08X\n%s", stage.entry, stage.profile,
                     static_cast<unsigned>(hr),
                     errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        *ok = false;
    }
    if (shader)
        shader->Release();
    if (errors)
        errors->Release();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// One compile of each stage, with their times and the sum.
void CompileEachStage(const char* title, const std::wstring& file, bool* ok) {
    std::printf("%s:\n", title);
    double total = 0;
    for (const Stage& stage : kStages) {
        const double ms = CompileMs(file, stage, ok);
        total += ms;
        std::printf("  %s %-6s %8.2f ms\n", stage.entry, stage.profile, ms);
    }
    std::printf("  all three  %8.2f ms\n", total);
}

} // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "..\\misc\\D3D11Korvex.sh";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const std::wstring file(path.begin(), path.end());
    // Times the compiler itself, not the layer's cache of its results.
    probe::SetShaderCacheFolder("");

    bool ok = true;
    std::printf("D3DX11CompileFromFileW, %s, flags 0x810\n", path.c_str());
    CompileEachStage("first compiles of the process (the VS starts korvex-shaderc)", file, &ok);

    // The same, with the child started early and given time to set up, as
    // when the layer's process entry starts it before wWinMain.
    d3dx11::StopCompiler();
    d3dx11::StartCompiler();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    CompileEachStage("first compiles, korvex-shaderc started 250 ms before", file, &ok);

    std::printf("later compiles, %d rounds:            min   median      max\n", rounds);
    for (const Stage& stage : kStages) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i)
            times.push_back(CompileMs(file, stage, &ok));
        std::sort(times.begin(), times.end());
        std::printf("  %s %-6s %25.2f %8.2f %8.2f ms\n", stage.entry, stage.profile, times.front(),
                    times[times.size() / 2], times.back());
    }
    return ok ? 0 : 1;
}
