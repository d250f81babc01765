// The probe's general controls: trace, faults, clock, sleeps, live objects.
#include "platform/linux/base/hooks.h"
#include "platform/linux/probe/state.h"

namespace probe {

using state::Get;

// Entries from an earlier trace stay, and new ones follow them, unless ClearTrace is called.
void StartTrace() {
    hooks::tracing = true;
}
void StopTrace() {
    hooks::tracing = false;
}
void ClearTrace() {
    Get().trace.clear();
}
// This is the live list, not a copy: it grows with further traced calls and ClearTrace empties it.
const std::vector<TraceCall>& Trace() {
    return Get().trace;
}

std::vector<std::string> TraceNames() {
    std::vector<std::string> names;
    for (const TraceCall& call : Get().trace)
        names.push_back(call.name);
    return names;
}

void FailCall(const char* name, unsigned nth, int32_t result, unsigned times) {
    // Each arming is an entry with its own count from 0. With `nth` 2 and `times` 3, calls 2, 3
    // and 4 fail.
    Get().faults.push_back(state::ArmedFault{name, nth, times, result, 0, nullptr});
    hooks::faultsArmed = true;
}

void OnCall(const char* name, unsigned nth, std::function<void()> action) {
    Get().faults.push_back(state::ArmedFault{name, nth, 1, 0, 0, std::move(action)});
    hooks::faultsArmed = true;
}

void ClearFaults() {
    Get().faults.clear();
    hooks::faultsArmed = false;
}

unsigned CallsSeen(const char* name) {
    // If a name was armed more than once, the earliest entry answers, so the count runs from the
    // first arming.
    for (const auto& fault : Get().faults) {
        if (fault.name == name)
            return fault.seen;
    }
    return 0;
}

void SetClock(uint32_t ms) {
    Get().clockSet = true;
    Get().clockMs = ms;
}

void AdvanceClock(uint32_t ms) {
    // Shows only after SetClock, since ClockOverride ignores `clockMs` while `clockSet` is false.
    Get().clockMs += ms;
}
void UseRealClock() {
    Get().clockSet = false;
}

void RecordSleeps(bool record) {
    Get().recordSleeps = record;
    // Cleared when switching off too, so read Sleeps first.
    Get().sleeps.clear();
}

const std::vector<uint32_t>& Sleeps() {
    return Get().sleeps;
}

int LiveObjects() {
    return Get().liveObjects.load();
}

void Reset() {
    StopTrace();
    ClearTrace();
    ClearFaults();
    UseRealClock();
    RecordSleeps(false);
}

} // namespace probe
