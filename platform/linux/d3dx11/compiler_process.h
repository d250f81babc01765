// The layer's side of its compiler process, korvex-shaderc. One long-lived
// child, started ahead of the first compile or by it, runs every compile, so that a shader
// that crashes glslang, loops or eats memory costs that child and never the
// program. A dead or stuck child fails its compile and is replaced on the next.
// Idle past a bound after its last compile, the child ends by itself and
// gives its memory back; a later compile starts a new one.
#pragma once

#include "platform/linux/d3dx11/shaderc/protocol.h"

#include <cstdint>
#include <string>

namespace d3dx11 {

struct CompilerLimits {
    unsigned timeoutMs = 10000;        // wall-clock time of one compile
    unsigned cpuSeconds = 10;          // CPU time of one compile (RLIMIT_CPU)
    uint64_t memoryBytes = 1ull << 30; // the child's address space (RLIMIT_AS)
    // How long the child waits after an answer before it ends; 0 is for
    // ever. The program's compiles come in bursts (its start-up, a device's
    // re-creation), each a few milliseconds apart, so two seconds keeps one
    // child for a whole burst even on a loaded machine.
    unsigned idleMs = 2000;
};

enum class CompilerOutcome {
    kAnswered,    // the child answered; see result
    kUnavailable, // korvex-shaderc could not be started
    kDied,        // the child ended in the middle of the compile
    kTimedOut,    // the compile ran past its wall-clock time; the child was killed
    kBroken,      // the child's answer was malformed; the child was killed
};

struct CompilerReply {
    CompilerOutcome outcome = CompilerOutcome::kUnavailable;
    shaderc::Result result; // when answered
    std::string failure;    // otherwise: what happened, for the error blob
};

// Runs one compile in the child, starting the child first if none is running.
// Thread-safe: compiles are serialised.
CompilerReply RunCompile(const shaderc::Request& request);

// Starts the child now if none is running, without waiting for it, so that
// its set-up overlaps the caller's work instead of the first compile. A
// failure to start shows on the first compile.
void StartCompiler();

// Where korvex-shaderc is looked for: $KORVEX_SHADERC, or beside the running
// executable.
std::string CompilerPath();

// The limits the next child runs under: the defaults, unless a test's probe
// set its own.
CompilerLimits GetCompilerLimits();
#ifdef KORVEX_PROBE
// For tests: ends the child (closing its socket, then killing it if it
// lingers) and reaps it, as happens at exit; the next compile starts a new one.
void StopCompiler();
#endif

} // namespace d3dx11
