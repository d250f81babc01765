// The one seam between the layer and the probe that tests steer it with: the
// layer reports its calls and objects here and asks whether a call must fail.
// Only the layer's test build (KORVEX_PROBE, which the *_probed libraries
// set) has a probe behind it; in the program every hook is an inline no-op
// that compiles to nothing. With a probe, each hook is one flag test before
// any work while no test is looking.
#pragma once

#include <cstdint>
#include <string>

namespace gfx {
class Device;
class SwapChain;
class Texture2D;
} // namespace gfx
namespace d3dx11 {
struct CompilerLimits;
} // namespace d3dx11

#ifdef KORVEX_PROBE

namespace probe::hooks {

extern bool tracing;
extern bool faultsArmed;

void Record(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A wide name or string for the trace: UTF-8, "(null)", or "#id" for an
// integer resource or atom (MAKEINTRESOURCE). Valid until four more calls.
const char* TracedText(const wchar_t* text);
bool TakeFault(const char* name, int32_t* result);

// Whether the named call must fail now, and with what. Counts the call.
inline bool Fault(const char* name, int32_t* result) {
    return faultsArmed && TakeFault(name, result);
}

// Layer objects (COM objects and blobs) made and destroyed.
void ObjectCreated();
void ObjectDestroyed();

// timeGetTime's and Sleep's stand-ins: true when the probe answered.
bool ClockOverride(uint32_t* ms);
bool SleepRecorded(uint32_t ms);

// Live devices, so that the probe can lose them.
void DeviceCreated(gfx::Device* device);
void DeviceDestroyed(gfx::Device* device);
// A GL context made on a window's surface.
void GlContextCreated();
// A GL reset status to report at this poll instead of asking the driver.
bool TakeResetStatus(uint32_t* glStatus);
// The renderer name that the driver-type mapping judges by, or null for GL_RENDERER.
const char* RendererName();

// A swap chain's back buffer, each time it gets new storage, and its end.
void BackBufferMade(gfx::SwapChain* swapChain, gfx::Device* device, const gfx::Texture2D* texture,
                    int width, int height);
void SwapChainDestroyed(gfx::SwapChain* swapChain);
// A present: the window's framebuffer is drawn (before the swap leaves it
// undefined), then the frame has been presented.
void DrawnToWindow(int windowWidth, int windowHeight);
void Presented(gfx::SwapChain* swapChain);

// The compiler child's limits when a test set its own; its start and end.
bool CompilerLimitsOverride(d3dx11::CompilerLimits* limits);
void CompilerStarted(int pid);
void CompilerStopped();
// The shader cache's folder when a test chose one ("" is off).
bool ShaderCacheFolderOverride(std::string* folder);
// Why a shader was refused: the driver's info log of `object` (a shader, or a
// program when `linked`), or `reason` when the layer refused it itself.
void ShaderRefused(unsigned object, bool linked, const char* reason);

} // namespace probe::hooks

// Records one layer call with printf-style arguments while a trace is on.
#define PROBE_TRACE(name, ...)                                                                     \
    do {                                                                                           \
        if (probe::hooks::tracing)                                                                 \
            probe::hooks::Record(name, __VA_ARGS__);                                               \
    } while (0)

#else // the program: no probe

// NOTE: always inlined, so that not even an out-of-line copy of a hook
// reaches an unoptimised program.
#define PROBE_NO_HOOK inline __attribute__((always_inline))

namespace probe::hooks {

PROBE_NO_HOOK bool Fault(const char*, int32_t*) {
    return false;
}
PROBE_NO_HOOK void ObjectCreated() {}
PROBE_NO_HOOK void ObjectDestroyed() {}
PROBE_NO_HOOK bool ClockOverride(uint32_t*) {
    return false;
}
PROBE_NO_HOOK bool SleepRecorded(uint32_t) {
    return false;
}
PROBE_NO_HOOK void DeviceCreated(gfx::Device*) {}
PROBE_NO_HOOK void DeviceDestroyed(gfx::Device*) {}
PROBE_NO_HOOK void GlContextCreated() {}
PROBE_NO_HOOK bool TakeResetStatus(uint32_t*) {
    return false;
}
PROBE_NO_HOOK const char* RendererName() {
    return nullptr;
}
PROBE_NO_HOOK void BackBufferMade(gfx::SwapChain*, gfx::Device*, const gfx::Texture2D*, int, int) {}
PROBE_NO_HOOK void SwapChainDestroyed(gfx::SwapChain*) {}
PROBE_NO_HOOK void DrawnToWindow(int, int) {}
PROBE_NO_HOOK void Presented(gfx::SwapChain*) {}
PROBE_NO_HOOK bool CompilerLimitsOverride(d3dx11::CompilerLimits*) {
    return false;
}
PROBE_NO_HOOK void CompilerStarted(int) {}
PROBE_NO_HOOK void CompilerStopped() {}
PROBE_NO_HOOK bool ShaderCacheFolderOverride(std::string*) {
    return false;
}
PROBE_NO_HOOK void ShaderRefused(unsigned, bool, const char*) {}

} // namespace probe::hooks

#undef PROBE_NO_HOOK

namespace probe::hooks {
// Declared only: the trace's arguments stand in an unevaluated operand, so
// that nothing runs for them, yet what was kept just for the trace counts
// as used.
template <typename... Args> int Unused(const Args&...);
const char* TracedText(const wchar_t* text);
} // namespace probe::hooks

#define PROBE_TRACE(name, ...) static_cast<void>(sizeof(probe::hooks::Unused(name, __VA_ARGS__)))

#endif
