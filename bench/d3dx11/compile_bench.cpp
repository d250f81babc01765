// Prints how long D3DX11CompileFromFileW takes for the VS, GS and PS entries
// of a shader file, compiled as the program compiles them (flags 0x810): the
// first round of a process starts the compiler process; later rounds reuse it.
// Also the first round with the compiler process started ahead of time, and
// a round after the child ended idle (its bound shortened to 100 ms here),
// which is what a compile after the idle bound adds: a new child's start.
#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/probe/probe_d3dx11.h"
#include "platform/linux/include/d3dx11.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The VS compiled once the child that compiled before it has ended idle.
double CompileAfterIdleMs(const std::wstring& file, bool* ok) {
    d3dx11::CompilerLimits limits = d3dx11::GetCompilerLimits();
    limits.idleMs = 100;
    probe::SetCompilerLimits(limits);
    CompileMs(file, kStages[0], ok);
    const std::string stat = "/proc/" + std::to_string(probe::CompilerPid()) + "/stat";
    // Gone or a zombie: the state letter after the command's closing bracket.
    for (int ms = 0; ms < 10000; ++ms) {
        char text[512] = {};
        if (FILE* proc = std::fopen(stat.c_str(), "r")) {
            (void)!std::fread(text, 1, sizeof text - 1, proc);
            std::fclose(proc);
        }
        const char* close = std::strrchr(text, ')');
        if (close == nullptr || close[2] == 'Z')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return CompileMs(file, kStages[0], ok);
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
    double medianVs = 0;
    for (const Stage& stage : kStages) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i)
            times.push_back(CompileMs(file, stage, &ok));
        std::sort(times.begin(), times.end());
        std::printf("  %s %-6s %25.2f %8.2f %8.2f ms\n", stage.entry, stage.profile, times.front(),
                    times[times.size() / 2], times.back());
        if (&stage == &kStages[0])
            medianVs = times[times.size() / 2];
    }

    const double afterIdle = CompileAfterIdleMs(file, &ok);
    std::printf("a compile after the idle bound (a new korvex-shaderc), VS: %.2f ms, "
                "%.2f ms more than a later compile's median\n",
                afterIdle, afterIdle - medianVs);
    return ok ? 0 : 1;
}
