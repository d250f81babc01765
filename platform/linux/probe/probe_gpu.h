// Probe controls for the device, the swap chain and the pictures. Filled in by
// the graphics half.
#pragma once
