#include "platform/linux/probe/probe.h"
#include "platform/linux/probe/hooks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

struct ArmedFault {
    std::string name;
    unsigned first; // 1-based call number that fails first
    unsigned times;
    int32_t result;
    unsigned seen;
    std::function<void()> action; // set for OnCall, which fails nothing
};

struct ProbeState {
    std::vector<probe::TraceCall> trace;
    std::vector<ArmedFault> faults;
    bool clockSet = false;
    uint32_t clockMs = 0;
    bool recordSleeps = false;
    std::vector<uint32_t> sleeps;
};

ProbeState& State() {
    static ProbeState state;
    return state;
}

std::atomic<int> liveObjects{0};

} // namespace

namespace probe::hooks {

bool tracing = false;
bool faultsArmed = false;

void Record(const char* name, const char* format, ...) {
    char args[512];
    va_list list;
    va_start(list, format);
    vsnprintf(args, sizeof args, format, list);
    va_end(list);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    State().trace.push_back(
        TraceCall{name, args, uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec)});
}

bool TakeFault(const char* name, int32_t* result) {
    bool failed = false;
    std::vector<std::function<void()>> actions;
    for (ArmedFault& fault : State().faults) {
        if (fault.name != name)
            continue;
        ++fault.seen;
        const bool due = fault.seen >= fault.first && fault.seen < fault.first + fault.times;
        if (due && fault.action) {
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
    ++liveObjects;
}
void ObjectDestroyed() {
    --liveObjects;
}

bool ClockOverride(uint32_t* ms) {
    if (!State().clockSet)
        return false;
    *ms = State().clockMs;
    return true;
}

bool SleepRecorded(uint32_t ms) {
    if (!State().recordSleeps)
        return false;
    State().sleeps.push_back(ms);
    return true;
}

} // namespace probe::hooks

namespace probe {

void StartTrace() {
    hooks::tracing = true;
}
void StopTrace() {
    hooks::tracing = false;
}
void ClearTrace() {
    State().trace.clear();
}
const std::vector<TraceCall>& Trace() {
    return State().trace;
}

std::vector<std::string> TraceNames() {
    std::vector<std::string> names;
    for (const TraceCall& call : State().trace)
        names.push_back(call.name);
    return names;
}

void FailCall(const char* name, unsigned nth, int32_t result, unsigned times) {
    State().faults.push_back(ArmedFault{name, nth, times, result, 0, nullptr});
    hooks::faultsArmed = true;
}

void OnCall(const char* name, unsigned nth, std::function<void()> action) {
    State().faults.push_back(ArmedFault{name, nth, 1, 0, 0, std::move(action)});
    hooks::faultsArmed = true;
}

void ClearFaults() {
    State().faults.clear();
    hooks::faultsArmed = false;
}

unsigned CallsSeen(const char* name) {
    for (const auto& fault : State().faults) {
        if (fault.name == name)
            return fault.seen;
    }
    return 0;
}

void SetClock(uint32_t ms) {
    State().clockSet = true;
    State().clockMs = ms;
}

void AdvanceClock(uint32_t ms) {
    State().clockMs += ms;
}
void UseRealClock() {
    State().clockSet = false;
}

void RecordSleeps(bool record) {
    State().recordSleeps = record;
    State().sleeps.clear();
}

const std::vector<uint32_t>& Sleeps() {
    return State().sleeps;
}

int LiveObjects() {
    return liveObjects.load();
}

void Reset() {
    StopTrace();
    ClearTrace();
    ClearFaults();
    UseRealClock();
    RecordSleeps(false);
}

} // namespace probe
