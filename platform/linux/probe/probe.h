// The layer's test controls. Tests use them to see and steer what the program
// cannot show: the calls made, injected failures, the clock, window and input
// events, device losses, live objects, the pictures drawn and the shader
// compiler. They act on the layer's test build (the *_probed libraries,
// through hooks.h); the program neither includes this header nor links them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace probe {

struct TraceCall {
    std::string name; // the entry point, e.g. "Present" or "CreateWindowExW"
    std::string args; // its arguments, formatted by the layer
    uint64_t timeNs;  // CLOCK_MONOTONIC when the call began
};

// Trace of layer calls. Off by default, so that nothing is recorded (or
// allocated) unless a test asks for it.
void StartTrace();
void StopTrace();
void ClearTrace();
const std::vector<TraceCall>& Trace();
std::vector<std::string> TraceNames();

// Makes calls nth .. nth + times - 1 (1-based, counted from this call) of the
// named entry point fail with `result`. For HRESULT calls that is the HRESULT;
// for Win32 calls it is the last-error code, and the call returns its failure
// value (0, FALSE or NULL).
void FailCall(const char* name, unsigned nth, int32_t result, unsigned times = 1);
void ClearFaults();
// Runs `action` when the nth call (1-based, counted from now) of the named
// entry point begins, before the call does its work. Only entry points that
// can be made to fail (those that return a result) are counted.
void OnCall(const char* name, unsigned nth, std::function<void()> action);

// How many calls of `name` the fault counter has seen since FailCall armed it.
unsigned CallsSeen(const char* name);

// The millisecond clock behind timeGetTime.
void SetClock(uint32_t ms);
void AdvanceClock(uint32_t ms);
void UseRealClock();

// Sleep either really sleeps or, when recorded, only notes its argument.
void RecordSleeps(bool record);
const std::vector<uint32_t>& Sleeps();

// Number of layer objects (COM objects and blobs) alive right now.
int LiveObjects();

// Puts every control back to its start state: no trace, no faults, the real
// clock and real sleeps.
void Reset();

} // namespace probe

#include "platform/linux/probe/probe_window.h"
#include "platform/linux/probe/probe_gpu.h"
#include "platform/linux/probe/probe_d3dx11.h"
