// kernel32 and winmm: the last-error code, processor features, Sleep, the
// millisecond clock and the debug channel; and SDL's lazy start.
#include "platform/linux/include/win32.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/win32/records.h"
#include "platform/linux/win32/process.h"
#include "platform/linux/win32/surface.h"
#include "platform/linux/base/text.h"

#include <cerrno>
#include <cpuid.h>
#include <dlfcn.h>
#include <link.h>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>

namespace {

// GetLastError is per thread on Windows.
thread_local DWORD lastError = ERROR_SUCCESS;

// The instance handle points at this; its value means nothing.
char moduleTag;

// What SDL said of its last failure that the layer reported (kErrorSdl).
wchar_t sdlFailure[512];

// Marks a loaded shared object as never to be unloaded.
int PinLoadedObject(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

bool CpuidEdxBit(unsigned bit) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx >> bit) & 1u;
}

} // namespace

namespace win32 {

HINSTANCE ModuleInstance() {
    return reinterpret_cast<HINSTANCE>(&moduleTag);
}

uint32_t MillisecondsOf(int64_t seconds, int64_t nanoseconds) {
    // Unsigned arithmetic wraps modulo 2^32 as timeGetTime does (every ~49.7 days).
    uint64_t ms =
        static_cast<uint64_t>(seconds) * 1000u + static_cast<uint64_t>(nanoseconds) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void ShutdownAtExit() {
    detail::ResetWindowsAndClasses();
    detail::ResetMessages();
    // NOTE: with the X server gone, SDL's teardown would close displays that
    // Xlib then exits on; the process ends next anyway.
    if (!detail::SdlStarted() || IsDisplayLost())
        return;
    // NOTE: SDL_Quit unloads the GL driver, whose allocations would then look
    // leaked to a leak checker at exit; the process ends next anyway, so the
    // loaded libraries stay.
    dl_iterate_phdr(PinLoadedObject, nullptr);
    SDL_GL_UnloadLibrary(); // the process-long load of EnsureSdl
    SDL_Quit();
    detail::ForgetDisplay();
}

} // namespace win32

namespace win32::detail {

// NOTE: the GL driver needs room to run: llvmpipe, a JIT with a thread per
// core, takes some 2.7 GB of address space here. Under an RLIMIT_AS below
// 2 GiB it was seen to crash (SIGSEGV, SIGABRT) or hang inside the driver,
// from the first context on, so the layer does not start it with less.
bool EnoughAddressSpace() {
    constexpr rlim_t kDriverAddressSpace = rlim_t(2) << 30;
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           limit.rlim_cur >= kDriverAddressSpace;
}

bool SdlStarted() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool EnsureSdl() {
    if (SdlStarted())
        return true;
    if (!EnoughAddressSpace()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // NOTE: a Windows GUI program has no SIGINT handling, and SDL's handler
    // would turn Ctrl+C into an SDL_QUIT that nothing reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // WM_CLOSE and WM_QUIT say when the program ends; SDL's own quit event on
    // the last window's close is not wanted.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // NOTE: SDL's X11 driver opens an Xlib input method, which parses the
    // locale's whole Compose table: some 15 ms of start-up. Nothing here
    // composes text (keys arrive as key events, and TranslateMessage makes
    // the characters), so the table is left empty unless the user names one.
    // Only on X: xkbcommon on Wayland reads the same variable, and says it
    // cannot read /dev/null as a Compose file on every start.
    const bool x11 = SdlWillChooseX11(SDL_getenv("SDL_VIDEODRIVER"), SDL_getenv("DISPLAY"));
    if (x11)
        setenv("XCOMPOSEFILE", "/dev/null", 0);
    InstallXErrorHandlers();
    // A display that accepts the connection and never answers is no display.
    if (x11 && !DisplayAnswersInTime()) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    const int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (x11)
        EndDisplayCheck();
    if (started != 0) {
        NoteSdlFailure("SDL_Init");
        return false;
    }
    // NOTE: SDL falls back to its offscreen driver, without a word, when no
    // display can be opened; a window nobody sees is a failure unless a
    // driver was asked for by name.
    if (!VideoDriverAsked() && DriverWithoutWindowManager()) {
        SDL_Quit();
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    ChooseSwap();
    // Keys arrive as key events; text input and drops are not used and would
    // only fill the queue (drop events even carry allocated strings).
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_IGNORE);
    SDL_EventState(SDL_DROPTEXT, SDL_IGNORE);
    // NOTE: the GL library stays loaded for the process. SDL otherwise unloads
    // it (and the GL driver) with the last GL window and loads it again with
    // the next one, which is slow and leaves the driver's one-time allocations
    // unreachable. A failure here shows itself when a window is created.
    SDL_GL_LoadLibrary(nullptr);
    // A window has a depth buffer, so that a frame drawn straight into it
    // can test depth there as in a depth texture of its own; no stencil,
    // which would make every depth-only clear keep it, for a frame that only
    // a stencil view of its own could use. Asked for before any window
    // exists, since X picks the window's visual with them.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    return true;
}

void NoteSdlFailure(const char* call) {
    const std::wstring said = text::WideFromUtf8(SDL_GetError());
    std::swprintf(sdlFailure, sizeof sdlFailure / sizeof sdlFailure[0], L"%s: %ls.\r\n", call,
                  said.empty() ? L"SDL gave no reason" : said.c_str());
    SetLastError(kErrorSdl);
}

uint32_t Milliseconds() {
    uint32_t ms = 0;
    if (probe::hooks::ClockOverride(&ms))
        return ms;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return win32::MillisecondsOf(now.tv_sec, now.tv_nsec);
}

// SDL_VIDEODRIVER names the driver to use (tests ask for "offscreen").
bool VideoDriverAsked() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && asked[0] != '\0';
}

bool SdlWillChooseX11(const char* asked, const char* display) {
    // SDL 2.26 takes the first driver named that works, else X11 first of
    // all when there is an X display (so XWayland counts as X), else Wayland.
    if (asked != nullptr && asked[0] != '\0')
        return SDL_strncasecmp(asked, "x11", 3) == 0 && (asked[3] == '\0' || asked[3] == ',');
    return display != nullptr && display[0] != '\0';
}

bool DriverWithoutWindowManager() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 ||
           SDL_strcmp(driver, "dummy") == 0;
}

} // namespace win32::detail

extern "C" {

DWORD WINAPI GetLastError(void) {
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    lastError = dwErrCode;
}

BOOL WINAPI IsProcessorFeaturePresent(DWORD ProcessorFeature) {
    PROBE_TRACE("IsProcessorFeaturePresent", "%u", ProcessorFeature);
    int32_t code = 0;
    if (probe::hooks::Fault("IsProcessorFeaturePresent", &code))
        return FALSE;
    // CPUID leaf 1, EDX: bit 25 is SSE, bit 26 is SSE2.
    switch (ProcessorFeature) {
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
        return CpuidEdxBit(25) ? TRUE : FALSE;
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
        return CpuidEdxBit(26) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    PROBE_TRACE("Sleep", "%u", dwMilliseconds);
    if (probe::hooks::SleepRecorded(dwMilliseconds))
        return;
    if (dwMilliseconds == 0) {
        // Sleep(0) gives up the rest of the time slice.
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(dwMilliseconds / 1000),
                  static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

DWORD WINAPI timeGetTime(void) {
    PROBE_TRACE("timeGetTime", "%s", "");
    return win32::detail::Milliseconds();
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    PROBE_TRACE("OutputDebugStringW", "%s", probe::hooks::TracedText(lpOutputString));
    if (lpOutputString == nullptr)
        return;
    // The platform's debug channel is stderr here. Chunks of a fixed buffer,
    // so that no call allocates; the text goes out as given, with no newline.
    char chunk[512];
    const wchar_t* cursor = lpOutputString;
    while (*cursor != 0) {
        size_t length = text::EncodeUtf8(&cursor, chunk, sizeof chunk);
        fwrite(chunk, 1, length, stderr);
    }
    fflush(stderr);
}

} // extern "C"

// The system's text for the few error codes the layer sets, as
// FORMAT_MESSAGE_FROM_SYSTEM gives it: one sentence and CR LF. Others fail
// with ERROR_MR_MID_NOT_FOUND, as on the platform.
DWORD WINAPI FormatMessageW(DWORD dwFlags, const void* lpSource, DWORD dwMessageId,
                            DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    (void)lpSource;
    (void)dwLanguageId;
    (void)Arguments;
    static const struct {
        DWORD code;
        const wchar_t* text;
    } kMessages[] = {
        {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this "
                                  L"command.\r\n"},
        // NOTE: the platform says "The device is not connected."; here the
        // device is the display.
        {ERROR_DEVICE_NOT_CONNECTED, L"No display could be opened (is DISPLAY set, and is its X "
                                     L"server running?).\r\n"},
        // Empty until SDL has failed once.
        {win32::detail::kErrorSdl, sdlFailure},
    };
    constexpr DWORD kErrorMrMidNotFound = 317;
    constexpr DWORD kErrorInsufficientBuffer = 122;
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || lpBuffer == nullptr || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const auto& message : kMessages) {
        if (message.code != dwMessageId || message.text[0] == L'\0')
            continue;
        const size_t length = std::wcslen(message.text);
        if (length + 1 > nSize) {
            SetLastError(kErrorInsufficientBuffer);
            return 0;
        }
        std::wmemcpy(lpBuffer, message.text, length + 1);
        return static_cast<DWORD>(length);
    }
    SetLastError(kErrorMrMidNotFound);
    return 0;
}
