// Probe controls for windows and input. Filled in by the windowing half.
#pragma once
