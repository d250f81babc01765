// The entry function, the message loop and its idle step.
#pragma once

#include "platform/platform.h"

// True while presentation is known to be occluded.
extern bool standby;

bool AppIdle();
