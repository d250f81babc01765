// Keys: virtual-key codes, lParam bits, auto-repeat, system keys, Alt+Enter
// and TranslateMessage.
#include "tests/win32/fixture.h"

#include "platform/linux/probe/probe.h"

#include <SDL2/SDL.h>

using win32test::LayerTest;
using win32test::Message;
using win32test::received;

namespace {

class win32Keys : public LayerTest {};

constexpr LPARAM kPrevious = LPARAM{1} << 30;
// Shifted as an unsigned DWORD, so a wider LPARAM gets bit 31 alone, without sign extension.
constexpr LPARAM kReleased = LPARAM(DWORD{1} << 31);
constexpr LPARAM kAltContext = LPARAM{1} << 29;

// What the pump handed out, less the characters that TranslateMessage added.
std::vector<Message> Keys(const std::vector<Message>& messages) {
    // Pump translates every message it takes, so characters arrive mixed in with the keys and
    // would upset the exact sequences the tests expect.
    std::vector<Message> keys;
    for (const Message& m : messages) {
        if (m.message != WM_CHAR && m.message != WM_SYSCHAR)
            keys.push_back(m);
    }
    return keys;
}

// Builds the lParam of a first key-down: repeat count 1 in the low word, the scan code from bit
// 16, the extended flag in bit 24. F2 (0x3C) gives 0x003C0001 and the extended Left arrow (0x4B)
// gives 0x014B0001.
LPARAM KeyBits(BYTE scan, bool extended) {
    return 1 | (LPARAM{scan} << 16) | (extended ? LPARAM{1} << 24 : 0);
}

TEST_F(win32Keys, KeysGiveTheirVirtualKeyAndScanCode) {
    struct Case {
        UINT vk;
        BYTE scan;
        bool extended;
    };
    const Case cases[] = {
        {VK_ESCAPE, 0x01, false}, {VK_F1, 0x3B, false},     {VK_F2, 0x3C, false},
        {VK_F5, 0x3F, false},     {VK_F11, 0x57, false},    {VK_F12, 0x58, false},
        {'A', 0x1E, false},       {'Z', 0x2C, false},       {'0', 0x0B, false},
        {'9', 0x0A, false},       {VK_RETURN, 0x1C, false}, {VK_SPACE, 0x39, false},
        {VK_LEFT, 0x4B, true},    {VK_UP, 0x48, true},      {VK_RIGHT, 0x4D, true},
        {VK_DOWN, 0x50, true},    {VK_DELETE, 0x53, true},  {VK_SHIFT, 0x2A, false},
    };
    HWND hwnd = MakeShownWindow();
    for (const Case& c : cases) {
        // Names the virtual key in a failure, since all the cases share the same checks.
        SCOPED_TRACE(c.vk);
        ASSERT_TRUE(probe::PressKey(hwnd, c.vk));
        std::vector<Message> got = Keys(Pump());
        ASSERT_EQ(Ids(got), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
        EXPECT_EQ(got[0].hwnd, hwnd);
        EXPECT_EQ(got[0].wParam, c.vk);
        EXPECT_EQ(got[0].lParam, KeyBits(c.scan, c.extended));
        EXPECT_EQ(got[1].wParam, c.vk);
        // A release has both the previous-state and the released bit set, so F1 goes up with
        // 0xC03B0001.
        EXPECT_EQ(got[1].lParam, KeyBits(c.scan, c.extended) | kPrevious | kReleased);
    }
}

TEST_F(win32Keys, AutoRepeatSetsThePreviousStateBit) {
    HWND hwnd = MakeShownWindow();
    ASSERT_TRUE(probe::KeyDown(hwnd, VK_F2));
    // Three repeats after the first press make four key-downs with no key-up between them; only
    // the first has bit 30 clear.
    ASSERT_TRUE(probe::KeyRepeat(hwnd, VK_F2, 3));
    ASSERT_TRUE(probe::KeyUp(hwnd, VK_F2));
    std::vector<Message> got = Keys(Pump());
    ASSERT_EQ(Ids(got),
              (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(got[0].lParam, KeyBits(0x3C, false));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(got[i].lParam, KeyBits(0x3C, false) | kPrevious) << "repeat " << i;
    EXPECT_EQ(got[4].lParam, KeyBits(0x3C, false) | kPrevious | kReleased);
    // Each repeat reaches the window procedure, as holding F2 needs.
    EXPECT_EQ(Only(received, WM_KEYDOWN).size(), 4u);
}

TEST_F(win32Keys, AltAndF10MakeSystemKeys) {
    HWND hwnd = MakeShownWindow();
    struct Step {
        bool down;
        UINT vk;
        UINT message;
        bool altContext;
    };
    // Alt turns the keys pressed with it into system keys and sets their context bit. Its own
    // release is still WM_SYSKEYUP, but with the bit clear because Alt is already up. F10 is a
    // system key without Alt, and holding Ctrl makes Alt combinations ordinary keys again. The
    // last X checks that no modifier state lingers.
    const Step steps[] = {
        {true, VK_MENU, WM_SYSKEYDOWN, true},  {true, 'X', WM_SYSKEYDOWN, true},
        {false, 'X', WM_SYSKEYUP, true},       {false, VK_MENU, WM_SYSKEYUP, false},
        {true, VK_F10, WM_SYSKEYDOWN, false},  {false, VK_F10, WM_SYSKEYUP, false},
        {true, VK_CONTROL, WM_KEYDOWN, false}, {true, VK_MENU, WM_KEYDOWN, false},
        {true, 'X', WM_KEYDOWN, false},        {false, 'X', WM_KEYUP, false},
        {false, VK_MENU, WM_KEYUP, false},     {false, VK_CONTROL, WM_KEYUP, false},
        {true, 'X', WM_KEYDOWN, false},
    };
    for (const Step& step : steps)
        ASSERT_TRUE(step.down ? probe::KeyDown(hwnd, step.vk) : probe::KeyUp(hwnd, step.vk));
    std::vector<Message> got = Keys(Pump());
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(got.size(), std::size(steps));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].message, steps[i].message);
        EXPECT_EQ(got[i].wParam, steps[i].vk);
        EXPECT_EQ((got[i].lParam & kAltContext) != 0, steps[i].altContext);
    }
}

TEST_F(win32Keys, AltEnterCallsTheAssociatedToggle) {
    HWND hwnd = MakeShownWindow();
    struct Toggle {
        HWND hwnd;
        int calls = 0;
        bool sizedInside = false;
    } toggle{hwnd};
    // The swap chain's toggle: full screen, then WM_SIZE from inside.
    auto handler = [](void* user) {
        Toggle* t = static_cast<Toggle*>(user);
        ++t->calls;
        SDL_SetWindowFullscreen(win32::SdlWindowOf(t->hwnd), SDL_WINDOW_FULLSCREEN_DESKTOP);
        // Exactly one more message, a WM_SIZE, must have reached the window procedure by the time
        // SyncWindowSize returns; one that was merely posted would not be counted yet.
        size_t before = received.size();
        win32::SyncWindowSize(t->hwnd);
        t->sizedInside = received.size() == before + 1 && received.back().message == WM_SIZE;
    };
    win32::SetAltEnterHandler(hwnd, handler, &toggle);
    probe::KeyDown(hwnd, VK_RETURN); // Enter alone toggles nothing
    probe::KeyUp(hwnd, VK_RETURN);
    probe::KeyDown(hwnd, VK_MENU);
    probe::KeyDown(hwnd, VK_RETURN);
    probe::KeyRepeat(hwnd, VK_RETURN, 2); // nor does holding it
    // Alt is not released here, so the Enter sent after the handler is removed is still Alt+Enter.
    probe::KeyUp(hwnd, VK_RETURN);
    std::vector<Message> got = Keys(Pump());
    EXPECT_EQ(toggle.calls, 1);
    EXPECT_TRUE(toggle.sizedInside);
    // The program still sees the keys.
    EXPECT_EQ(Only(got, WM_SYSKEYDOWN).size(), 4u);

    // Removing the handler also drops the pointer to toggle, which is a local of this test.
    win32::SetAltEnterHandler(hwnd, nullptr, nullptr);
    probe::KeyDown(hwnd, VK_RETURN);
    Pump();
    EXPECT_EQ(toggle.calls, 1);
}

TEST_F(win32Keys, LettersFollowTheLayout) {
    // On a French layout the key at Q's place types 'a': Windows gives 'A'
    // as the virtual key and keeps the physical scan code.
    HWND hwnd = MakeShownWindow();
    // Pushed straight into SDL's queue so that scancode and keysym can disagree, as they do on
    // such a layout.
    SDL_Event event{};
    event.key.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(win32::SdlWindowOf(hwnd));
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_Q;
    event.key.keysym.sym = SDLK_a;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // A key the layer does not know gives no message.
    event.key.keysym.scancode = SDL_SCANCODE_F13;
    // Only the key changes; the event keeps its window and pressed state, so the key itself is the
    // reason it is ignored.
    event.key.keysym.sym = SDLK_F13;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    std::vector<Message> got = Keys(Pump());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('A'));
    // 0x10 is the scan code of Q's place; the A key in the table above has 0x1E.
    EXPECT_EQ(got[0].lParam, KeyBits(0x10, false));
}

// Pump calls TranslateMessage before dispatching, and the characters that posts come out of later
// PeekMessageW calls in the same pump. The same key gives 'k' alone and 'K' under Shift, while
// Shift and F2 themselves give no character.
TEST_F(win32Keys, TranslatePostsCharacters) {
    HWND hwnd = MakeShownWindow();
    probe::PressKey(hwnd, 'K');
    probe::KeyDown(hwnd, VK_SHIFT);
    probe::PressKey(hwnd, 'K');
    probe::KeyUp(hwnd, VK_SHIFT);
    probe::PressKey(hwnd, VK_F2);
    probe::PressKey(hwnd, VK_RETURN);
    std::vector<std::pair<UINT, WPARAM>> chars;
    for (const Message& m : Pump()) {
        if (m.message == WM_CHAR)
            chars.emplace_back(m.message, m.wParam);
    }
    EXPECT_EQ(chars, (std::vector<std::pair<UINT, WPARAM>>{
                         {WM_CHAR, 'k'}, {WM_CHAR, 'K'}, {WM_CHAR, '\r'}}));
    MSG notKey{hwnd, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&notKey));
    MSG key{hwnd, WM_KEYUP, VK_F2, 0, 0, {0, 0}};
    // The result tells whether this was a key message, not whether a character was posted: the
    // release of F2 gives TRUE.
    EXPECT_TRUE(TranslateMessage(&key));
}

} // namespace
