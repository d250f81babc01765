// The thread's message queue: posted messages, input from SDL's events and
// the quit flag, retrieved in Windows' order by PeekMessageW. Fixed-size, so
// that a pump with nothing to do allocates nothing.
#include "platform/linux/include/win32.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/win32/records.h"
#include "platform/linux/win32/keys.h"

#include <cstring>

namespace {

using win32::detail::Fail;
using win32::detail::WindowRecord;

// Windows allows 10,000 posted messages per queue; a few hundred is plenty here.
constexpr int kQueueSize = 256;
// A bound on the SDL events one pump handles, so that PeekMessageW returns
// even if a window procedure keeps producing new events.
constexpr int kEventsPerPump = 512;

struct MessageQueue {
    MSG messages[kQueueSize];
    int count;
};

struct QueueState {
    MessageQueue posted;
    MessageQueue input;
    bool quitPosted;
    int quitCode;
    bool keyDown[256]; // key state as of the last key message retrieved
};
QueueState queue;

bool Push(MessageQueue& target, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (target.count == kQueueSize)
        return false;
    target.messages[target.count++] =
        MSG{hwnd, message, wParam, lParam, win32::detail::Milliseconds(), POINT{0, 0}};
    return true;
}

void RemoveAt(MessageQueue& target, int index) {
    std::memmove(&target.messages[index], &target.messages[index + 1],
                 sizeof(MSG) * static_cast<size_t>(target.count - index - 1));
    --target.count;
}

// PeekMessageW's filters: a null hWnd takes every message of the thread,
// (HWND)-1 only those without a window; 0, 0 takes every message number.
bool Matches(const MSG& message, HWND hwnd, UINT first, UINT last) {
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        if (message.hwnd != nullptr)
            return false;
    } else if (hwnd != nullptr && message.hwnd != hwnd) {
        return false;
    }
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

int Find(const MessageQueue& source, HWND hwnd, UINT first, UINT last) {
    for (int i = 0; i < source.count; ++i) {
        if (Matches(source.messages[i], hwnd, first, last))
            return i;
    }
    return -1;
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

// The retrieved key messages keep the key state, as GetKeyState's is kept.
void NoteKeyState(const MSG& message) {
    if (IsKeyMessage(message.message))
        queue.keyDown[message.wParam & 0xFF] = (message.lParam & (1u << 31)) == 0;
}

bool Take(MessageQueue& source, int index, MSG* out, bool remove) {
    *out = source.messages[index];
    if (remove) {
        RemoveAt(source, index);
        NoteKeyState(*out);
    }
    return true;
}

// Windows' key message: lParam holds the repeat count (1), the scan code, the
// extended-key flag (bit 24), Alt (bit 29, WM_SYS* only), the previous key
// state (bit 30: set on auto-repeat and on release) and the transition (bit 31).
// F10 and keys pressed with Alt (without Ctrl, which makes it AltGr) are
// system keys.
void QueueKey(const SDL_KeyboardEvent& key) {
    HWND hwnd = win32::detail::WindowBySdlId(key.windowID);
    BYTE vk = 0;
    const win32::detail::KeyInfo* info =
        win32::detail::KeyFromSdl(key.keysym.scancode, key.keysym.sym, &vk);
    if (hwnd == nullptr || info == nullptr)
        return;
    bool down = key.type == SDL_KEYDOWN;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 || (down && vk == VK_MENU);
    bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    bool system = !ctrl && (alt || vk == VK_F10 || vk == VK_MENU);
    bool previous = !down || key.repeat != 0;
    DWORD bits = 1u | (DWORD{info->scan} << 16) | (info->extended ? 1u << 24 : 0u) |
                 (system && alt ? 1u << 29 : 0u) | (previous ? 1u << 30 : 0u) |
                 (down ? 0u : 1u << 31);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Push(queue.input, hwnd, message, vk, static_cast<LPARAM>(bits));
    // DXGI's window association toggles full screen on Alt+Enter, from the
    // message pump, beside the WM_SYSKEYDOWN that the program sees.
    WindowRecord* record = win32::detail::WindowOf(hwnd);
    if (down && key.repeat == 0 && system && alt && vk == VK_RETURN && record->altEnter)
        record->altEnter(record->altEnterUser);
}

// SDL's window events as Windows delivers their counterparts: sent to the
// window procedure from inside the pump, not queued.
void HandleWindowEvent(const SDL_WindowEvent& event) {
    HWND hwnd = win32::detail::WindowBySdlId(event.windowID);
    WindowRecord* record = win32::detail::WindowOf(hwnd);
    if (record == nullptr)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // The close button: WM_SYSCOMMAND's SC_CLOSE sends WM_CLOSE.
        win32::detail::Send(hwnd, WM_CLOSE, 0, 0);
        return;
    case SDL_WINDOWEVENT_SHOWN:
        record->mapped = true;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        record->mapped = false;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        record->minimized = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        record->minimized = false;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        // Hidden or not: the graphics half reads the size from the record.
        win32::detail::RefreshDrawableSize(*record);
        break;
    default:
        return;
    }
    if (record->visible)
        win32::detail::SendSizeIfChanged(hwnd);
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        QueueKey(event.key);
        break;
    case SDL_SYSWMEVENT:
        if (!win32::detail::AnswerResizeRequest(event.syswm))
            win32::detail::NoteSystemEvent(event.syswm);
        break;
    default:
        break;
    }
}

void DropFrom(MessageQueue& source, HWND window) {
    int kept = 0;
    for (int i = 0; i < source.count; ++i) {
        if (source.messages[i].hwnd != window)
            source.messages[kept++] = source.messages[i];
    }
    source.count = kept;
}

// The character TranslateMessage makes of a key-down: only the keys whose
// character does not depend on the layout beyond Shift.
WPARAM CharacterOf(WPARAM vk) {
    bool shift = queue.keyDown[VK_SHIFT];
    if (vk >= 'A' && vk <= 'Z')
        return shift ? vk : vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9')
        return shift ? 0 : vk;
    switch (vk) {
    case VK_SPACE:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_BACK:
    case VK_TAB:
        return vk;
    default:
        return 0;
    }
}

} // namespace

namespace win32::detail {

void PumpSdlEvents() {
    DeliverCloseSignal();
    if (!SdlStarted())
        return;
    SDL_PumpEvents();
    // One event at a time: a window procedure that pumps again from inside
    // a sent message then still sees the events in their order.
    SDL_Event event;
    for (int i = 0; i < kEventsPerPump; ++i) {
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0)
            break;
        HandleEvent(event);
    }
}

void DropMessagesFor(HWND window) {
    DropFrom(queue.posted, window);
    DropFrom(queue.input, window);
}

void ResetMessages() {
    std::memset(&queue, 0, sizeof queue);
    if (SdlStarted()) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

} // namespace win32::detail

extern "C" {

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    PROBE_TRACE("PeekMessageW", "%p, %u, %u, %u", static_cast<void*>(hWnd), wMsgFilterMin,
                wMsgFilterMax, wRemoveMsg);
    int32_t code = 0;
    if (probe::hooks::Fault("PeekMessageW", &code))
        return Fail(code, FALSE);
    if (lpMsg == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Sent messages first (here: the window events), then posted messages,
    // then input, and WM_QUIT only once nothing else is waiting.
    win32::detail::PumpSdlEvents();
    bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    int index = Find(queue.posted, hWnd, wMsgFilterMin, wMsgFilterMax);
    if (index >= 0)
        return Take(queue.posted, index, lpMsg, remove);
    index = Find(queue.input, hWnd, wMsgFilterMin, wMsgFilterMax);
    if (index >= 0)
        return Take(queue.input, index, lpMsg, remove);
    // WM_QUIT belongs to no window, so a window filter never retrieves it.
    bool windowless = hWnd == nullptr || hWnd == reinterpret_cast<HWND>(-1);
    MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, 0, POINT{0, 0}};
    if (queue.quitPosted && windowless && Matches(quit, nullptr, wMsgFilterMin, wMsgFilterMax)) {
        quit.time = win32::detail::Milliseconds();
        *lpMsg = quit;
        if (remove)
            queue.quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    PROBE_TRACE("TranslateMessage", "0x%x", lpMsg ? lpMsg->message : 0u);
    int32_t code = 0;
    if (probe::hooks::Fault("TranslateMessage", &code))
        return Fail(code, FALSE);
    if (lpMsg == nullptr || !IsKeyMessage(lpMsg->message))
        return FALSE;
    // Key-downs post their character; every key message counts as translated.
    WPARAM character = CharacterOf(lpMsg->wParam);
    if (character != 0 && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN))
        Push(queue.posted, lpMsg->hwnd, lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
             character, lpMsg->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    PROBE_TRACE("DispatchMessageW", "%p, 0x%x", lpMsg ? static_cast<void*>(lpMsg->hwnd) : nullptr,
                lpMsg ? lpMsg->message : 0u);
    int32_t code = 0;
    if (probe::hooks::Fault("DispatchMessageW", &code))
        return Fail<LRESULT>(code, 0);
    // Messages without a window (WM_QUIT, thread messages) go nowhere.
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr)
        return 0;
    if (win32::detail::WindowOf(lpMsg->hwnd) == nullptr)
        return Fail<LRESULT>(ERROR_INVALID_WINDOW_HANDLE, 0);
    return win32::detail::Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    PROBE_TRACE("PostMessageW", "%p, 0x%x, 0x%lx, 0x%lx", static_cast<void*>(hWnd), Msg,
                static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
    int32_t code = 0;
    if (probe::hooks::Fault("PostMessageW", &code))
        return Fail(code, FALSE);
    // A null hWnd posts a thread message (as PostThreadMessage to this thread).
    if (hWnd != nullptr && win32::detail::WindowOf(hWnd) == nullptr)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (!Push(queue.posted, hWnd, Msg, wParam, lParam))
        return Fail(win32::detail::kErrorNotEnoughQuota, FALSE);
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
    PROBE_TRACE("PostQuitMessage", "%d", nExitCode);
    // Not a queued message: a flag that PeekMessageW turns into WM_QUIT.
    queue.quitPosted = true;
    queue.quitCode = nExitCode;
}

} // extern "C"
