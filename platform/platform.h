// The program's one platform include: the Win32, DXGI, Direct3D 11 and D3DX11
// declarations, from the real SDK on Windows and from our own layer on Linux.
#pragma once

#ifdef _WIN32
#include "platform/windows/platform_windows.h"
#else
#include "platform/linux/include/win32.h"
#include "platform/linux/include/dxgi.h"
#include "platform/linux/include/d3d11.h"
#include "platform/linux/include/d3dx11.h"
#endif
