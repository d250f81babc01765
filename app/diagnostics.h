// The program's last words: one line on the platform's debug channel naming
// what failed and its code. Nothing is ever shown in a dialog.
#pragma once

#include "platform/platform.h"

void ReportFailure(const char* what, const char* step, long code, const char* detail);
void ReportRendererFailure(const char* what);
// The system's text for a Win32 error code, in ASCII without the line end,
// into `text`; empty when the system has none.
const char* SystemMessage(DWORD code, char* text, size_t size);
