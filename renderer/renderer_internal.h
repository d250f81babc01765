// Shared by the renderer's own files only.
#pragma once

#include "renderer/renderer.h"

// Records the failing step for the program's last words, and passes the code on.
HRESULT RecordIfFailed(HRESULT hr, const char* step);
