// user32 windows and classes on SDL windows: registration, creation with its
// WM_NCCREATE/WM_CREATE, showing with its synchronous WM_SIZE, destruction
// with WM_DESTROY/WM_NCDESTROY, frame metrics, icons and the seam.
#include "platform/linux/include/win32.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/win32/records.h"
#include "platform/linux/win32/process.h"
#include "platform/linux/win32/sdl_window.h"
#include "platform/linux/win32/surface.h"
#include "platform/linux/base/text.h"

#include <vector>

namespace win32::detail {

ClassRecord classes[kMaxClasses];
WindowRecord windows[kMaxWindows];

} // namespace win32::detail

namespace {

using win32::detail::classes;
using win32::detail::ClassRecord;
using win32::detail::Fail;
using win32::detail::kMaxClasses;
using win32::detail::kMaxClassName;
using win32::detail::kMaxWindows;
using win32::detail::WindowRecord;
using win32::detail::windows;

// Application class atoms live in 0xC000..0xFFFF on Windows.
constexpr ATOM kFirstAtom = 0xC000;
constexpr DWORD kDlgFrame = 0x00400000L; // WS_DLGFRAME

// Frame metrics of our own, those of Windows 10 at 96 dpi: a sizing frame of
// 8 pixels (border included), a 23-pixel caption and a 20-pixel menu bar.
constexpr LONG kSizingFrame = 8;
constexpr LONG kFixedFrame = 3;
constexpr LONG kBorder = 1;
constexpr LONG kCaption = 23;
constexpr LONG kMenuBar = 20;

// The system cursor and the icons are opaque values of ours.
constexpr uintptr_t kArrowCursor = 0x10000 + 32512;
constexpr uintptr_t kIconBase = 0x20000;
constexpr int kMaxIcons = 8;

struct IconImage {
    int id;
    int width;
    int height;
    std::vector<uint8_t> rgba;
};
struct IconTable {
    IconImage images[kMaxIcons];
    int count;
};

// NOTE: built on first use, not as a global: the program's resources register
// their icon from a static initialiser, which may run before this file's.
IconTable& Icons() {
    static IconTable table{};
    return table;
}

// The frame around the client area: how far each side lies outside it.
RECT FrameOf(DWORD style, bool menu) {
    LONG side = 0;
    if (style & WS_THICKFRAME)
        side = kSizingFrame;
    else if (style & kDlgFrame)
        side = kFixedFrame;
    else if (style & WS_BORDER)
        side = kBorder;
    LONG top = side;
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += kCaption;
    if (menu)
        top += kMenuBar;
    return RECT{side, top, side, side};
}

// Class names compare without regard to case, as on Windows (ASCII folding).
bool SameName(const WCHAR* a, const WCHAR* b) {
    auto fold = [](WCHAR c) { return (c >= L'A' && c <= L'Z') ? WCHAR(c - L'A' + L'a') : c; };
    for (; *a != 0 && fold(*a) == fold(*b); ++a, ++b) {
    }
    return fold(*a) == fold(*b);
}

// A class by name or by atom (MAKEINTATOM), or -1.
int FindClass(LPCWSTR name) {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < kMaxClasses; ++i) {
        if (!classes[i].used)
            continue;
        if (IS_INTRESOURCE(name) ? classes[i].atom == LOWORD(name)
                                 : SameName(classes[i].name, name))
            return i;
    }
    return -1;
}

size_t NameLength(LPCWSTR name) {
    size_t length = 0;
    while (length < kMaxClassName && name[length] != 0)
        ++length;
    return length;
}

const IconImage* LargestIcon(int id) {
    const IconImage* best = nullptr;
    const IconTable& table = Icons();
    for (int i = 0; i < table.count; ++i) {
        const IconImage& image = table.images[i];
        if (image.id == id && (!best || image.width * image.height > best->width * best->height))
            best = &image;
    }
    return best;
}

void SetWindowIconFrom(SDL_Window* window, HICON icon) {
    uintptr_t value = reinterpret_cast<uintptr_t>(icon);
    if (icon == nullptr || value <= kIconBase)
        return;
    const IconImage* image = LargestIcon(static_cast<int>(value - kIconBase));
    if (image == nullptr)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image->rgba.data()), image->width, image->height, 32, image->width * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

int FreeWindowSlot() {
    for (int i = 0; i < kMaxWindows; ++i) {
        if (!windows[i].used)
            return i;
    }
    return -1;
}

// NOTE: with the X server gone, SDL's show and hide (the first step of its
// destroy, too) wait for a map or unmap event that never comes. Nothing can
// be shown then and the program winds down, so the window is left as it is.
void ShowSdl(SDL_Window* sdl) {
    if (!win32::IsDisplayLost())
        SDL_ShowWindow(sdl);
}

// NOTE: not once another client destroyed the X window: SDL would wait for
// its unmapping, which never comes.
void HideSdl(const win32::Surface& surface) {
    if (!win32::IsDisplayLost() && !surface.x11Gone)
        SDL_HideWindow(surface.sdl);
}

void DestroySdl(const win32::Surface& surface) {
    if (win32::IsDisplayLost())
        return;
    if (surface.x11Gone)
        win32::detail::AnswerUnmapWait(surface.sdl);
    SDL_DestroyWindow(surface.sdl);
}

// Ends a window's life after WM_NCDESTROY: its handle dies, its queued
// messages go, and the SDL window is destroyed last, since the graphics half
// still uses it while WM_DESTROY tears the renderer down.
void FreeWindow(HWND handle) {
    WindowRecord* record = win32::detail::WindowOf(handle);
    win32::detail::DropMessagesFor(handle);
    win32::Surface* surface = record->surface;
    classes[record->classIndex].windows--;
    uint16_t generation = record->generation;
    *record = WindowRecord{};
    record->generation = generation;
    if (surface != nullptr)
        win32::detail::DropSurface(surface);
}

// The CREATESTRUCTW that WM_NCCREATE and WM_CREATE point lParam at, laid out
// as the platform's (win32.h does not declare it; the program never reads it).
struct CreateStruct {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// The SDL window for a new Win32 window: hidden, resizable, GL-capable (the
// graphics half makes its context on it), client-sized from the outer size.
SDL_Window* CreateSdlWindow(LPCWSTR title, DWORD style, bool menu, int x, int y, int width,
                            int height) {
    RECT frame = FrameOf(style, menu);
    // CW_USEDEFAULT for the size: the system's choice, here an 800 x 600 outer size.
    if (width == CW_USEDEFAULT) {
        width = 800;
        height = 600;
    }
    int clientWidth = width - frame.left - frame.right;
    int clientHeight = height - frame.top - frame.bottom;
    int sdlX = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : x + frame.left;
    int sdlY = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : y + frame.top;
    char utf8[512];
    text::Utf8FromWide(title, utf8, sizeof utf8);
    // NOTE: SDL needs at least one pixel each way; Windows allows an empty client.
    return SDL_CreateWindow(utf8, sdlX, sdlY, clientWidth > 0 ? clientWidth : 1,
                            clientHeight > 0 ? clientHeight : 1,
                            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
}

// Shows a hidden window and tells it with WM_SHOWWINDOW, as ShowWindow does.
void ShowIfHidden(HWND handle) {
    WindowRecord* record = win32::detail::WindowOf(handle);
    if (record->visible)
        return;
    record->visible = true;
    record->mapped = true;
    // A callback asked for before the window was hidden may never be
    // answered: the next present asks anew.
    win32::detail::ForgetFrame(*record->surface);
    ShowSdl(record->sdl);
    win32::detail::Send(handle, WM_SHOWWINDOW, TRUE, 0);
}

// The show commands that restore a minimised or maximised window.
bool Restores(int command) {
    return command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWDEFAULT ||
           command == SW_SHOWNOACTIVATE;
}

bool Minimizes(int command) {
    return command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
}

bool Activates(int command) {
    return command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWDEFAULT ||
           command == SW_SHOW || command == SW_SHOWMAXIMIZED;
}

bool KnownShowCommand(int command) {
    return command >= SW_HIDE && command <= SW_SHOWDEFAULT;
}

// Applies a show command other than SW_HIDE to a live window.
void ApplyShow(HWND handle, int command) {
    ShowIfHidden(handle);
    WindowRecord* record = win32::detail::WindowOf(handle);
    if (record == nullptr)
        return; // destroyed from inside WM_SHOWWINDOW
    if (Minimizes(command)) {
        record->minimized = true;
        SDL_MinimizeWindow(record->sdl);
        return;
    }
    if (command == SW_SHOWMAXIMIZED) {
        record->minimized = false;
        SDL_MaximizeWindow(record->sdl);
    } else if (Restores(command) && (record->minimized || win32::detail::IsSdlMaximized(record))) {
        // NOTE: the window is ours to restore; the driver may confirm later.
        record->minimized = false;
        record->mapped = true;
        if (!win32::IsDisplayLost())
            SDL_RestoreWindow(record->sdl);
    }
    if (Activates(command))
        SDL_RaiseWindow(record->sdl);
}

// Fills a free slot for a new window; its handle has a new generation, so
// that handles of the slot's earlier windows stay dead.
HWND AdoptWindow(int slot, int classIndex, SDL_Window* sdl, win32::Surface* surface) {
    WindowRecord& record = windows[slot];
    uint16_t generation = static_cast<uint16_t>(record.generation + 1);
    record = WindowRecord{};
    record.used = true;
    record.generation = generation == 0 ? 1 : generation;
    record.classIndex = classIndex;
    record.proc = classes[classIndex].wc.lpfnWndProc;
    record.sdl = sdl;
    record.surface = surface;
    record.sdlId = SDL_GetWindowID(sdl);
    win32::detail::RefreshDrawableSize(record);
    win32::detail::WatchVisibility(record);
    win32::detail::LimitWindowSize(record);
    win32::detail::WatchFrames(*surface);
    classes[classIndex].windows++;
    return win32::detail::HandleOf(record);
}

// WM_NCCREATE, then WM_CREATE. WM_NCCREATE answering FALSE, or WM_CREATE
// answering -1, makes the creation fail: the window is destroyed and
// CreateWindowExW returns NULL. False also if the procedure destroyed it.
bool SendCreation(HWND handle, CreateStruct* create) {
    LPARAM param = reinterpret_cast<LPARAM>(create);
    if (!win32::detail::Send(handle, WM_NCCREATE, 0, param)) {
        win32::detail::Send(handle, WM_NCDESTROY, 0, 0);
        if (win32::detail::WindowOf(handle))
            FreeWindow(handle);
        return false;
    }
    if (win32::detail::WindowOf(handle) == nullptr)
        return false;
    if (win32::detail::Send(handle, WM_CREATE, 0, param) == -1) {
        DestroyWindow(handle);
        return false;
    }
    return win32::detail::WindowOf(handle) != nullptr;
}

} // namespace

namespace win32::detail {

bool IsSdlMaximized(const WindowRecord* record) {
    return (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
}

WindowRecord* WindowOf(HWND window) {
    uintptr_t value = reinterpret_cast<uintptr_t>(window);
    uintptr_t index = (value & 0xFF) - 1;
    if (value == 0 || index >= static_cast<uintptr_t>(kMaxWindows) || (value >> 24) != 0)
        return nullptr;
    WindowRecord& record = windows[index];
    if (!record.used || record.generation != (value >> 8))
        return nullptr;
    return &record;
}

HWND HandleOf(const WindowRecord& record) {
    uintptr_t index = static_cast<uintptr_t>(&record - windows);
    return reinterpret_cast<HWND>((uintptr_t{record.generation} << 8) | (index + 1));
}

HWND WindowBySdlId(uint32_t id) {
    for (const WindowRecord& record : windows) {
        if (record.used && record.sdlId == id)
            return HandleOf(record);
    }
    return nullptr;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = WindowOf(window);
    if (record == nullptr || record->proc == nullptr)
        return 0;
    return record->proc(window, message, wParam, lParam);
}

Surface surfaces[kMaxSurfaces];

Surface* AdoptSurface(SDL_Window* sdl) {
    for (Surface& surface : surfaces) {
        if (surface.sdl == nullptr) {
            surface = Surface{};
            surface.sdl = sdl;
            return &surface;
        }
    }
    return nullptr;
}

void DropSurface(Surface* surface) {
    if (surface->holds > 0) {
        HideSdl(*surface);
        surface->orphaned = true;
        return;
    }
    ForgetFrame(*surface);
    DestroySdl(*surface);
    *surface = Surface{};
}

void RefreshDrawableSize(const WindowRecord& record) {
    SDL_GL_GetDrawableSize(record.sdl, &record.surface->drawableWidth,
                           &record.surface->drawableHeight);
    ++drawableSizeEpoch;
}

void SendSizeIfChanged(HWND window) {
    WindowRecord* record = WindowOf(window);
    if (record == nullptr || record->sdl == nullptr)
        return;
    RefreshDrawableSize(*record);
    int width = 0, height = 0;
    WPARAM kind = SIZE_MINIMIZED;
    // A minimised window's client area is empty on Windows.
    if (!record->minimized) {
        SDL_GetWindowSize(record->sdl, &width, &height);
        kind = IsSdlMaximized(record) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    }
    if (record->sizeSent && record->sentKind == kind && record->sentWidth == width &&
        record->sentHeight == height)
        return;
    record->sizeSent = true;
    record->sentKind = kind;
    record->sentWidth = width;
    record->sentHeight = height;
    Send(window, WM_SIZE, kind, MAKELPARAM(width, height));
}

void ResetWindowsAndClasses() {
    for (WindowRecord& record : windows) {
        if (record.used && record.surface != nullptr)
            DropSurface(record.surface);
        uint16_t generation = record.generation;
        record = WindowRecord{};
        record.generation = generation;
    }
    for (ClassRecord& record : classes)
        record = ClassRecord{};
}

} // namespace win32::detail

namespace win32 {

bool RegisterIconImage(int id, const uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || id <= 0 || id > 0xFFFF || width <= 0 || height <= 0 || width > 1024 ||
        height > 1024 || Icons().count == kMaxIcons)
        return false;
    IconImage& image = Icons().images[Icons().count++];
    image.id = id;
    image.width = width;
    image.height = height;
    image.rgba.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
    return true;
}

SDL_Window* SdlWindowOf(HWND window) {
    detail::WindowRecord* record = detail::WindowOf(window);
    return record ? record->sdl : nullptr;
}

bool IsWindowOccluded(HWND window) {
    detail::WindowRecord* record = detail::WindowOf(window);
    if (record == nullptr)
        return true;
    // One that got past its largest size all the same is not drawn into or
    // swapped: a driver need not draw a framebuffer past its texture limits
    // (llvmpipe crashes at 32767).
    const Surface& surface = *record->surface;
    if (surface.drawableWidth > detail::kLargestWindowSide ||
        surface.drawableHeight > detail::kLargestWindowSide)
        return true;
    // NOTE: a window the program hid itself, or never showed, is not occluded:
    // the platform presents to it and answers S_OK.
    return record->visible && (!record->mapped || record->minimized || record->obscured);
}

void SyncWindowSize(HWND window) {
    detail::SendSizeIfChanged(window);
}

void SetAltEnterHandler(HWND window, void (*toggle)(void* user), void* user) {
    detail::WindowRecord* record = detail::WindowOf(window);
    if (record == nullptr)
        return;
    record->altEnter = toggle;
    record->altEnterUser = toggle ? user : nullptr;
}

Surface* SurfaceOf(HWND window) {
    detail::WindowRecord* record = detail::WindowOf(window);
    return record ? record->surface : nullptr;
}

void HoldSurface(Surface* surface) {
    ++surface->holds;
}

void ReleaseSurface(Surface* surface) {
    if (--surface->holds > 0 || !surface->orphaned)
        return;
    detail::ForgetFrame(*surface);
    DestroySdl(*surface);
    *surface = Surface{};
}

void GetClientSize(HWND window, int* width, int* height) {
    *width = 0;
    *height = 0;
    const WindowRecord* record = win32::detail::WindowOf(window);
    if (record != nullptr && !record->minimized)
        SDL_GetWindowSize(record->sdl, width, height);
}

bool EnterFullscreen(HWND window) {
    detail::WindowRecord* record = detail::WindowOf(window);
    if (record == nullptr)
        return false;
    SDL_GetWindowSize(record->sdl, &record->windowedWidth, &record->windowedHeight);
    return SDL_SetWindowFullscreen(record->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void LeaveFullscreen(HWND window) {
    detail::WindowRecord* record = detail::WindowOf(window);
    if (record == nullptr)
        return;
    SDL_SetWindowFullscreen(record->sdl, 0);
    // SDL's offscreen driver keeps the full-screen size.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(record->sdl, &width, &height);
    if (record->windowedWidth > 0 &&
        (width != record->windowedWidth || height != record->windowedHeight))
        SDL_SetWindowSize(record->sdl, record->windowedWidth, record->windowedHeight);
}

bool IsFullscreen(HWND window) {
    SDL_Window* sdl = SdlWindowOf(window);
    return sdl != nullptr && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

} // namespace win32

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
    PROBE_TRACE("RegisterClassW", "%s",
                probe::hooks::TracedText(lpWndClass ? lpWndClass->lpszClassName : nullptr));
    int32_t code = 0;
    if (probe::hooks::Fault("RegisterClassW", &code))
        return Fail<ATOM>(code, 0);
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(lpWndClass->lpszClassName) || lpWndClass->lpfnWndProc == nullptr ||
        NameLength(lpWndClass->lpszClassName) >= kMaxClassName)
        return Fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
    if (FindClass(lpWndClass->lpszClassName) >= 0)
        return Fail<ATOM>(ERROR_CLASS_ALREADY_EXISTS, 0);
    for (int i = 0; i < kMaxClasses; ++i) {
        if (classes[i].used)
            continue;
        ClassRecord& record = classes[i];
        record = ClassRecord{};
        record.used = true;
        record.atom = static_cast<ATOM>(kFirstAtom + i);
        size_t length = NameLength(lpWndClass->lpszClassName);
        for (size_t c = 0; c < length; ++c)
            record.name[c] = lpWndClass->lpszClassName[c];
        record.wc = *lpWndClass;
        record.wc.lpszClassName = record.name;
        return record.atom;
    }
    return Fail<ATOM>(ERROR_NOT_ENOUGH_MEMORY, 0);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    PROBE_TRACE("UnregisterClassW", "%s, %p", probe::hooks::TracedText(lpClassName),
                static_cast<void*>(hInstance));
    int32_t code = 0;
    if (probe::hooks::Fault("UnregisterClassW", &code))
        return Fail(code, FALSE);
    int index = FindClass(lpClassName);
    if (index < 0)
        return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    if (classes[index].windows > 0)
        return Fail(ERROR_CLASS_HAS_WINDOWS, FALSE);
    classes[index] = ClassRecord{};
    return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    PROBE_TRACE("CreateWindowExW", "0x%x, %s, %s, 0x%x, %d, %d, %d, %d", dwExStyle,
                probe::hooks::TracedText(lpClassName), probe::hooks::TracedText(lpWindowName),
                dwStyle, X, Y, nWidth, nHeight);
    int32_t code = 0;
    if (probe::hooks::Fault("CreateWindowExW", &code))
        return Fail<HWND>(code, nullptr);
    int classIndex = FindClass(lpClassName);
    if (classIndex < 0)
        return Fail<HWND>(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
    // A parent of a window without WS_CHILD is its owner: it must be alive,
    // and the new window is still a top-level one.
    if (hWndParent != nullptr && win32::detail::WindowOf(hWndParent) == nullptr)
        return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    int slot = FreeWindowSlot();
    if (slot < 0)
        return Fail<HWND>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    if (!win32::detail::EnsureSdl())
        return nullptr;
    SDL_Window* sdl =
        CreateSdlWindow(lpWindowName, dwStyle, hMenu != nullptr, X, Y, nWidth, nHeight);
    if (sdl == nullptr) {
        win32::detail::NoteSdlFailure("SDL_CreateWindow");
        return nullptr;
    }
    win32::Surface* surface = win32::detail::AdoptSurface(sdl);
    if (surface == nullptr) {
        SDL_DestroyWindow(sdl);
        return Fail<HWND>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    win32::detail::GuardDisplayOf(sdl);
    SetWindowIconFrom(sdl, classes[classIndex].wc.hIcon);

    HWND handle = AdoptWindow(slot, classIndex, sdl, surface);
    CreateStruct create{lpParam, hInstance, hMenu,         hWndParent,   nHeight,     nWidth,
                        Y,       X,         LONG(dwStyle), lpWindowName, lpClassName, dwExStyle};
    if (!SendCreation(handle, &create))
        return nullptr;
    win32::detail::NoteWindowMade();
    // WS_VISIBLE: the window shows itself at once, as ShowWindow(SW_SHOW) does.
    if (dwStyle & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return win32::detail::WindowOf(handle) ? handle : nullptr;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    PROBE_TRACE("ShowWindow", "%p, %d", static_cast<void*>(hWnd), nCmdShow);
    int32_t code = 0;
    if (probe::hooks::Fault("ShowWindow", &code))
        return Fail(code, FALSE);
    WindowRecord* record = win32::detail::WindowOf(hWnd);
    if (record == nullptr)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (!KnownShowCommand(nCmdShow))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The result is the previous visibility, not success.
    BOOL wasVisible = record->visible ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        if (!record->visible)
            return FALSE;
        record->visible = false;
        record->mapped = false;
        HideSdl(*record->surface);
        win32::detail::Send(hWnd, WM_SHOWWINDOW, FALSE, 0);
        return wasVisible;
    }
    ApplyShow(hWnd, nCmdShow);
    // Windows sends WM_SIZE from inside ShowWindow, before it returns.
    win32::detail::SendSizeIfChanged(hWnd);
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    PROBE_TRACE("UpdateWindow", "%p", static_cast<void*>(hWnd));
    int32_t code = 0;
    if (probe::hooks::Fault("UpdateWindow", &code))
        return Fail(code, FALSE);
    // Nothing of ours paints through WM_PAINT, so the update region is empty.
    if (win32::detail::WindowOf(hWnd) == nullptr)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    return TRUE;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    PROBE_TRACE("DestroyWindow", "%p", static_cast<void*>(hWnd));
    int32_t code = 0;
    if (probe::hooks::Fault("DestroyWindow", &code))
        return Fail(code, FALSE);
    WindowRecord* record = win32::detail::WindowOf(hWnd);
    if (record == nullptr)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // NOTE: a DestroyWindow from inside the window's own WM_DESTROY or
    // WM_NCDESTROY finds the destruction under way and leaves it to finish.
    if (record->destroying)
        return TRUE;
    record->destroying = true;
    win32::detail::Send(hWnd, WM_DESTROY, 0, 0);
    win32::detail::Send(hWnd, WM_NCDESTROY, 0, 0);
    FreeWindow(hWnd);
    return TRUE;
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    PROBE_TRACE("DefWindowProcW", "%p, 0x%x, 0x%lx, 0x%lx", static_cast<void*>(hWnd), Msg,
                static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
    switch (Msg) {
    case WM_NCCREATE:
        // The default lets the creation go on.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
    PROBE_TRACE("AdjustWindowRect", "%p, 0x%x, %d", static_cast<void*>(lpRect), dwStyle, bMenu);
    int32_t code = 0;
    if (probe::hooks::Fault("AdjustWindowRect", &code))
        return Fail(code, FALSE);
    if (lpRect == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    RECT frame = FrameOf(dwStyle, bMenu != FALSE);
    lpRect->left -= frame.left;
    lpRect->top -= frame.top;
    lpRect->right += frame.right;
    lpRect->bottom += frame.bottom;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    PROBE_TRACE("GetClientRect", "%p", static_cast<void*>(hWnd));
    int32_t code = 0;
    if (probe::hooks::Fault("GetClientRect", &code))
        return Fail(code, FALSE);
    WindowRecord* record = win32::detail::WindowOf(hWnd);
    if (record == nullptr)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (lpRect == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    int width = 0, height = 0;
    win32::GetClientSize(hWnd, &width, &height);
    *lpRect = RECT{0, 0, width, height};
    return TRUE;
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    PROBE_TRACE("LoadIconW", "%p, %s", static_cast<void*>(hInstance),
                probe::hooks::TracedText(lpIconName));
    int32_t code = 0;
    if (probe::hooks::Fault("LoadIconW", &code))
        return Fail(code, nullptr);
    // The program's icons are integer resources of its module; there are no
    // named resources and no system icons (a null instance).
    if (hInstance == nullptr || !IS_INTRESOURCE(lpIconName) ||
        LargestIcon(LOWORD(lpIconName)) == nullptr)
        return Fail<HICON>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
    return reinterpret_cast<HICON>(kIconBase + LOWORD(lpIconName));
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    PROBE_TRACE("LoadCursorW", "%p, %s", static_cast<void*>(hInstance),
                probe::hooks::TracedText(lpCursorName));
    int32_t code = 0;
    if (probe::hooks::Fault("LoadCursorW", &code))
        return Fail(code, nullptr);
    // Only the system's arrow: SDL's default cursor is one.
    if (hInstance != nullptr || lpCursorName != IDC_ARROW)
        return Fail(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
    return reinterpret_cast<HCURSOR>(kArrowCursor);
}

} // extern "C"
