// main of the Linux build, for programs only: tests call the layer and
// wWinMain directly.
#include "platform/linux/entry.h"

#ifdef KORVEX_ASAN
// NOTE: SDL's X11 driver opens D-Bus, and libdbus keeps that memory to the
// end; a sanitizer build's leak checker is told to expect it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
    return entry::RunProcess(argc, argv);
}
