// The process entry of the Linux build: what the platform's GUI start-up code
// does on Windows, for main and for what runs the program in a process of
// its own making (the start-up benchmark).
#pragma once

namespace entry {

// Hands wWinMain the module instance, no previous instance, the command line
// after the program's name and SW_SHOWDEFAULT (no start-up information says
// otherwise), and answers its result for the exit code. It is the whole
// layer's entry, so it also starts the shader compiler first.
int RunProcess(int argc, const char* const* argv);

} // namespace entry
