// The process exit codes. A normal end (Esc, the close button) is 0; each way
// of giving up has its own code, so that a caller can tell them apart.
#pragma once

enum ExitCode : int {
    kExitNormal = 0,
    kExitNoSse2 = 1,        // the processor lacks SSE or SSE2
    kExitNoWindow = 2,      // the main window could not be created
    kExitNoRenderer = 3,    // the renderer could not be created at start-up
    kExitDeviceRemoved = 4, // the device was removed, or failed in a way that cannot be undone
    kExitRebuildFailed = 5, // the renderer could not be rebuilt after a hung or reset device
};
