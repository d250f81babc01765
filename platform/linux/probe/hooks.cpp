// The probe's side of the layer's hooks (hooks.h), in the layer's test build;
// those of devices and swap chains are in hooks_gpu.cpp.
#include "platform/linux/base/hooks.h"
#include "platform/linux/base/text.h"
#include "platform/linux/probe/state.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace probe::state {

// The state is built on the first call, so a hook that runs during another file's static
// initialisation still finds it ready.
State& Get() {
    static State state;
    return state;
}

} // namespace probe::state

namespace probe::hooks {

using state::Get;

bool tracing = false;
bool faultsArmed = false;

void Record(const char* name, const char* format, ...) {
    char args[512];
    va_list list;
    va_start(list, format);
    // Longer text is cut to 511 characters and its terminator, so a long argument list shortens
    // the trace entry but never overruns the buffer.
    vsnprintf(args, sizeof args, format, list);
    va_end(list);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    Get().trace.push_back(
        TraceCall{name, args, uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec)});
}

const char* TracedText(const wchar_t* text) {
    // NOTE: one trace entry may name up to two texts (a class and a title).
    static char buffers[4][256];
    static unsigned next = 0;
    char* buffer = buffers[next++ % 4];
    const uintptr_t value = reinterpret_cast<uintptr_t>(text);
    if (text == nullptr)
        return "(null)";
    if ((value >> 16) == 0) {
        snprintf(buffer, sizeof buffers[0], "#%u", static_cast<unsigned>(value));
        return buffer;
    }
    text::Utf8FromWide(text, buffer, sizeof buffers[0]);
    return buffer;
}

// NOTE: here rather than with the other GPU hooks: the windowing half calls
// it, and a program of that half alone links no graphics half.
void GlContextCreated() {
    ++Get().gpu.glContexts;
}

// Every armed entry with this name counts the call, even once a result is chosen. When several
// failures are due at once, the one armed first supplies the result; `result` is left alone when
// none is.
bool TakeFault(const char* name, int32_t* result) {
    bool failed = false;
    std::vector<std::function<void()>> actions;
    for (state::ArmedFault& fault : Get().faults) {
        if (fault.name != name)
            continue;
        ++fault.seen;
        // With first 3 and times 2, calls 3 and 4 are due and call 5 is not.
        const bool due = fault.seen >= fault.first && fault.seen < fault.first + fault.times;
        if (due && fault.action) {
            // Copied rather than referenced, so that the action survives if it clears the fault
            // list or makes it reallocate.
            actions.push_back(fault.action);
        } else if (due && !failed) {
            *result = fault.result;
            failed = true;
        }
    }
    // NOTE: run after the loop, since an action may arm further faults.
    for (const auto& action : actions)
        action();
    return failed;
}

void ObjectCreated() {
    ++Get().liveObjects;
}
void ObjectDestroyed() {
    --Get().liveObjects;
}

bool ClockOverride(uint32_t* ms) {
    if (!Get().clockSet)
        return false;
    *ms = Get().clockMs;
    return true;
}

bool SleepRecorded(uint32_t ms) {
    if (!Get().recordSleeps)
        return false;
    Get().sleeps.push_back(ms);
    return true;
}

bool CompilerLimitsOverride(d3dx11::CompilerLimits* limits) {
    state::Compiler& compiler = Get().compiler;
    std::lock_guard<std::mutex> guard(compiler.lock);
    if (compiler.limitsSet)
        *limits = compiler.limits;
    return compiler.limitsSet;
}

void CompilerStarted(int pid) {
    state::Compiler& compiler = Get().compiler;
    std::lock_guard<std::mutex> guard(compiler.lock);
    compiler.pid = pid;
    // Kept beside the pid so that CompilerPid can tell a forked copy of this process, which
    // inherits the record, from the one that started the child.
    compiler.owner = int(getpid());
}

void CompilerStopped() {
    state::Compiler& compiler = Get().compiler;
    std::lock_guard<std::mutex> guard(compiler.lock);
    compiler.pid = 0;
}

bool ShaderCacheFolderOverride(std::string* folder) {
    state::Compiler& compiler = Get().compiler;
    std::lock_guard<std::mutex> guard(compiler.lock);
    if (compiler.folderSet)
        *folder = compiler.cacheFolder;
    return compiler.folderSet;
}

} // namespace probe::hooks
