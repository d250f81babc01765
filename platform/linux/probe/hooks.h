// What the layer calls to report to the probe. Cheap when no test is looking:
// each hook is one flag test before any work.
#pragma once

#include <cstdint>

namespace probe::hooks {

extern bool tracing;
extern bool faultsArmed;

void Record(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool TakeFault(const char* name, int32_t* result);

// Whether the named call must fail now, and with what. Counts the call.
inline bool Fault(const char* name, int32_t* result) {
    return faultsArmed && TakeFault(name, result);
}

void ObjectCreated();
void ObjectDestroyed();

bool ClockOverride(uint32_t* ms);
bool SleepRecorded(uint32_t ms);

} // namespace probe::hooks

// Records one layer call with printf-style arguments while a trace is on.
#define PROBE_TRACE(name, ...)                                                                     \
    do {                                                                                           \
        if (probe::hooks::tracing)                                                                 \
            probe::hooks::Record(name, __VA_ARGS__);                                               \
    } while (0)
