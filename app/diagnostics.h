// The program's last words: one line on the platform's debug channel naming
// what failed and its code. Nothing is ever shown in a dialog.
#pragma once

#include "platform/platform.h"

void ReportFailure(const char* what, const char* step, long code, const char* detail);
void ReportRendererFailure(const char* what);
