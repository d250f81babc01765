// Classes, window creation, showing, destruction, frame metrics and icons.
#include "tests/win32/fixture.h"

#include "platform/linux/probe/probe.h"
#include "platform/linux/win32/process.h"

#include <SDL2/SDL.h>

#include <cstring>

using win32test::LayerTest;
using win32test::Message;
using win32test::reaction;
using win32test::received;

namespace {

// Both suites share one fixture: every test begins with no windows, no recorded messages and no
// reaction, and the test class is registered by the first MakeWindow of that test.
class win32Classes : public LayerTest {};
class win32Windows : public LayerTest {};

// Class names are compared without regard to case. Atoms for names begin at 0xC000, so the lower
// bound tells a real atom from the 0 of a failure.
TEST_F(win32Classes, RegisterRejectsDuplicatesWhateverTheCase) {
    ATOM atom = RegisterTestClass(L"KorvexCase");
    EXPECT_GE(atom, 0xC000);
    // Clearing the last error first makes sure that the code read afterwards was set by the
    // failing call.
    SetLastError(0);
    EXPECT_EQ(RegisterTestClass(L"KORVEXCASE"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_NE(RegisterTestClass(L"KorvexOther"), atom);
}

// Each bad class is the good one with a single flaw, so a rejection can only come from that flaw.
// The long name has 300 characters, over the 256 that Win32 allows, and longName must outlive the
// structure that points into it.
TEST_F(win32Classes, RegisterRejectsIncompleteClasses) {
    WNDCLASSW good{};
    good.lpfnWndProc = win32test::RecordingProc;
    good.lpszClassName = L"KorvexBad";
    WNDCLASSW noName = good;
    noName.lpszClassName = nullptr;
    WNDCLASSW noProc = good;
    noProc.lpfnWndProc = nullptr;
    std::wstring longName(300, L'x');
    WNDCLASSW tooLong = good;
    tooLong.lpszClassName = longName.c_str();
    const WNDCLASSW* bad[] = {nullptr, &noName, &noProc, &tooLong};
    for (const WNDCLASSW* wc : bad) {
        SetLastError(0);
        EXPECT_EQ(RegisterClassW(wc), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

// The same call fails for two different reasons here, and only the last error tells them apart:
// first a window of the class is alive, later the class itself is gone. In between, destroying the
// window is enough to let the class go.
TEST_F(win32Classes, UnregisterFailsWhileWindowsOfTheClassLive) {
    HWND hwnd = MakeWindow();
    EXPECT_FALSE(UnregisterClassW(win32test::kClassName, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_TRUE(UnregisterClassW(win32test::kClassName, nullptr));

    EXPECT_FALSE(UnregisterClassW(win32test::kClassName, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

// MAKEINTRESOURCEW puts the atom into the pointer's own value, so both creation and unregistration
// must recognise a small number before they read the argument as a string.
TEST_F(win32Classes, AtomsNameTheClass) {
    ATOM atom = RegisterTestClass(L"KorvexAtom");
    HWND hwnd =
        CreateWindowExW(0, MAKEINTRESOURCEW(atom), L"by atom", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 200, 200, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassW(MAKEINTRESOURCEW(atom), nullptr));
}

TEST_F(win32Windows, CreateSendsNcCreateThenCreateAndMakesAHiddenGlWindow) {
    // The title holds characters of two, three and four UTF-8 bytes, so the comparison with SDL's
    // title below covers each length of conversion beyond ASCII.
    HWND hwnd = MakeWindow(L"Korvex \u00fc\u2713 \U0001F600");
    // Nothing has been pumped, so both messages were sent directly from inside CreateWindowExW.
    // The count is asserted because the next lines index the vector.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(received[1].message, static_cast<UINT>(WM_CREATE));
    for (const Message& m : received) {
        EXPECT_EQ(m.hwnd, hwnd);
        EXPECT_NE(m.lParam, 0) << "lParam points at the CREATESTRUCTW";
    }
    SDL_Window* window = win32::SdlWindowOf(hwnd);
    ASSERT_NE(window, nullptr);
    Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Korvex \xc3\xbc\xe2\x9c\x93 \xf0\x9f\x98\x80");
    // Never shown is not occluded: the platform presents to such a window.
    EXPECT_FALSE(win32::IsWindowOccluded(hwnd));
}

// With WS_VISIBLE, creation itself does the showing: the last two messages are the ones that
// ShowWindow would send, and no ShowWindow call is made here.
TEST_F(win32Windows, VisibleStyleShowsAtCreation) {
    HWND hwnd = MakeWindow(L"visible", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(Ids(received), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_SIZE}));
    EXPECT_FALSE(win32::IsWindowOccluded(hwnd));
}

TEST_F(win32Windows, ClientSizeIsTheOuterSizeLessTheFrame) {
    // What the program does: a 640 x 480 client request adjusted with the menu
    // flag, for a window without a menu, comes out one menu bar taller.
    RECT rect{0, 0, 640, 480};
    // With the menu the rectangle becomes {-8, -51, 648, 488}, an outer size of 656 x 539. Taking
    // off the frame of 16 x 39 leaves a client area of 640 x 500, which is why 500 and not 480 is
    // expected below.
    ASSERT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, TRUE));
    // Registering directly leaves classRegistered false, so a MakeWindow added to this test would
    // try to register the same class again and fail its own check.
    ASSERT_TRUE(RegisterTestClass());
    HWND hwnd = CreateWindowExW(0, win32test::kClassName, L"sized", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    RECT client{};
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 500);
}

TEST_F(win32Windows, AdjustWindowRectAddsTheFrameOfTheStyle) {
    struct Case {
        DWORD style;
        BOOL menu;
        RECT expected;
    };
    // The top edge is border plus caption plus menu: 8 + 23 = 31 for the resizable frame, 51 with
    // a 20-pixel menu bar, and 3 + 23 = 26 for the fixed frame. A menu moves only the top, even
    // for a popup without any frame.
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, FALSE, {-8, -31, 648, 488}},
        {WS_OVERLAPPEDWINDOW, TRUE, {-8, -51, 648, 488}},
        {WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE, {-3, -26, 643, 483}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 641, 481}},
        {WS_POPUP, FALSE, {0, 0, 640, 480}},
        {WS_POPUP, TRUE, {0, -20, 640, 480}},
    };
    for (const Case& c : cases) {
        RECT rect{0, 0, 640, 480};
        ASSERT_TRUE(AdjustWindowRect(&rect, c.style, c.menu));
        // A bytewise comparison is enough, as RECT is four LONGs with no padding between them.
        EXPECT_EQ(std::memcmp(&rect, &c.expected, sizeof rect), 0)
            << std::hex << "style 0x" << c.style << " menu " << c.menu << ": " << std::dec
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
    EXPECT_FALSE(AdjustWindowRect(nullptr, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(win32Windows, CreationFailsWhenTheProcedureRefusesIt) {
    struct Case {
        UINT refused;
        LRESULT answer;
        std::vector<UINT> expected;
    };
    // The two messages refuse with different values, FALSE for WM_NCCREATE and -1 for WM_CREATE. A
    // window refused at WM_NCCREATE gets no WM_DESTROY, because it never reached WM_CREATE.
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    ASSERT_TRUE(RegisterTestClass());
    for (const Case& c : cases) {
        received.clear();
        // The answer is written for every message but counts only when true is returned. Other
        // messages go on to DefWindowProcW, whose TRUE for WM_NCCREATE lets the second case get as
        // far as WM_CREATE.
        reaction = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
            *result = c.answer;
            return message == c.refused;
        };
        EXPECT_EQ(CreateWindowExW(0, win32test::kClassName, L"refused", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 300, 300, nullptr, nullptr, nullptr,
                                  nullptr),
                  nullptr);
        EXPECT_EQ(Ids(received), c.expected);
    }
    // Nothing of the refused windows is left behind.
    EXPECT_TRUE(UnregisterClassW(win32test::kClassName, nullptr));
}

TEST_F(win32Windows, CreateFailsOnBadArguments) {
    // Yields a handle that was once valid, and registers the test class as well, so the row with
    // the dead parent cannot fail for want of a class.
    HWND dead = MakeWindow();
    DestroyWindow(dead);
    const wchar_t kGone[] = L"KorvexGone";
    RegisterTestClass(kGone);
    ASSERT_TRUE(UnregisterClassW(kGone, nullptr));
    const struct {
        const char* name;
        const wchar_t* className;
        HWND parent;
        DWORD error;
    } cases[] = {
        {"a class never registered", L"NoSuchClass", nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"a class registered and gone", kGone, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"a dead parent", win32test::kClassName, dead, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateWindowExW(0, c.className, L"x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  c.parent, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(win32Windows, ShowWindowSendsSizeBeforeItReturns) {
    HWND hwnd = MakeWindow();
    received.clear();
    bool sizedInside = false;
    // Returning false leaves the default handling in place, so this only observes. It captures
    // locals by reference, which is sound because TearDown clears reaction before it resets the
    // windows.
    reaction = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
        if (message == WM_SIZE) {
            EXPECT_EQ(wParam, static_cast<WPARAM>(SIZE_RESTORED));
            EXPECT_EQ(lParam, MAKELPARAM(640, 480));
            sizedInside = true;
        }
        return false;
    };
    // ShowWindow returns whether the window was visible before, not whether it succeeded, so FALSE
    // is the right answer for a first showing.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL)) << "it was hidden before";
    EXPECT_TRUE(sizedInside);
    EXPECT_EQ(Ids(received), (std::vector<UINT>{WM_SHOWWINDOW, WM_SIZE}));
    EXPECT_EQ(received[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_FALSE(win32::IsWindowOccluded(hwnd));
    EXPECT_FALSE(SDL_GetWindowFlags(win32::SdlWindowOf(hwnd)) & SDL_WINDOW_HIDDEN);

    // The same size again is not reported twice, not even by the SDL events
    // that showing produced.
    received.clear();
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOWNORMAL));
    Pump();
    EXPECT_TRUE(Only(received, WM_SIZE).empty());
}

TEST_F(win32Windows, ShowCommandsChangeStateAndSize) {
    struct Step {
        int command;
        BOOL wasVisible;
        std::vector<UINT> messages;
        WPARAM sizeKind;
        LPARAM size;
        bool occluded;
    };
    // The rows form one sequence on one window, each starting from the state the row before left,
    // so they cannot be reordered freely. A minimised window still counts as visible, hence TRUE
    // for SW_RESTORE. SW_SHOW after SW_HIDE sends no WM_SIZE, because the size is still the 640 x
    // 480 last reported.
    const Step steps[] = {
        {SW_SHOWNORMAL,
         FALSE,
         {WM_SHOWWINDOW, WM_SIZE},
         SIZE_RESTORED,
         MAKELPARAM(640, 480),
         false},
        {SW_MINIMIZE, TRUE, {WM_SIZE}, SIZE_MINIMIZED, 0, true},
        {SW_RESTORE, TRUE, {WM_SIZE}, SIZE_RESTORED, MAKELPARAM(640, 480), false},
        // Hidden by the program is not occluded, as on the platform.
        {SW_HIDE, TRUE, {WM_SHOWWINDOW}, 0, 0, false},
        {SW_HIDE, FALSE, {}, 0, 0, false},
        {SW_SHOW, FALSE, {WM_SHOWWINDOW}, 0, 0, false},
        {SW_SHOWMINIMIZED, TRUE, {WM_SIZE}, SIZE_MINIMIZED, 0, true},
        {SW_SHOWDEFAULT, TRUE, {WM_SIZE}, SIZE_RESTORED, MAKELPARAM(640, 480), false},
    };
    HWND hwnd = MakeWindow();
    for (const Step& step : steps) {
        received.clear();
        SCOPED_TRACE(step.command);
        EXPECT_EQ(ShowWindow(hwnd, step.command), step.wasVisible);
        EXPECT_EQ(Ids(received), step.messages);
        // Rows that expect no WM_SIZE skip this loop, so their zero sizeKind and size are never
        // compared.
        for (const Message& m : Only(received, WM_SIZE)) {
            EXPECT_EQ(m.wParam, step.sizeKind);
            EXPECT_EQ(m.lParam, step.size);
        }
        EXPECT_EQ(win32::IsWindowOccluded(hwnd), step.occluded);
        // Whatever SDL reports about these changes later adds no WM_SIZE.
        received.clear();
        Pump();
        EXPECT_TRUE(Only(received, WM_SIZE).empty());
    }
}

TEST_F(win32Windows, MinimisedClientAreaIsEmpty) {
    HWND hwnd = MakeShownWindow();
    ShowWindow(hwnd, SW_MINIMIZE);
    // Starts from ones so that the zeros below must have been written by GetClientRect.
    RECT rect{1, 1, 1, 1};
    ASSERT_TRUE(GetClientRect(hwnd, &rect));
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
}

TEST_F(win32Windows, DestroySendsDestroyThenNcDestroyWhileTheSdlWindowLives) {
    HWND hwnd = MakeShownWindow();
    std::vector<bool> sdlAlive;
    // Records for each of the two messages whether the handle still leads to an SDL window, as a
    // procedure may need it for cleanup up to WM_NCDESTROY. Once DestroyWindow has returned, the
    // lookup gives null and the dead handle counts as occluded, unlike a live hidden window.
    reaction = [&](HWND h, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_DESTROY || message == WM_NCDESTROY)
            sdlAlive.push_back(win32::SdlWindowOf(h) != nullptr);
        return false;
    };
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(Ids(received), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(sdlAlive, (std::vector<bool>{true, true}));
    EXPECT_EQ(win32::SdlWindowOf(hwnd), nullptr);
    EXPECT_TRUE(win32::IsWindowOccluded(hwnd));

    // A second destruction, and the null handle the program may pass after
    // WM_DESTROY, fail harmlessly.
    for (HWND bad : {hwnd, static_cast<HWND>(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(DestroyWindow(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
}

// A nested DestroyWindow succeeds but sends nothing, so each message still appears once and the
// procedure does not recurse without end. After destruction has finished, the same call on the
// handle would fail instead.
TEST_F(win32Windows, DestroyFromInsideDestroyIsHarmless) {
    HWND hwnd = MakeShownWindow();
    reaction = [&](HWND h, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_DESTROY || message == WM_NCDESTROY) {
            EXPECT_TRUE(DestroyWindow(h));
        }
        return false;
    };
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(Ids(received), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(win32::SdlWindowOf(hwnd), nullptr);
}

TEST_F(win32Windows, DestroyDropsTheWindowsQueuedMessages) {
    HWND kept = MakeShownWindow();
    HWND doomed = MakeWindow();
    // The doomed window's message is posted first, so it would come out ahead of the other if
    // destruction left it in the queue.
    ASSERT_TRUE(PostMessageW(doomed, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageW(kept, WM_USER, 2, 0));
    DestroyWindow(doomed);
    std::vector<Message> got = Pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, kept);
}

TEST_F(win32Windows, HandlesOfDestroyedWindowsStayDead) {
    HWND first = MakeWindow();
    DestroyWindow(first);
    HWND second = MakeWindow();
    EXPECT_NE(first, second) << "a reused slot must not revive the old handle";
    EXPECT_EQ(win32::SdlWindowOf(first), nullptr);
    EXPECT_NE(win32::SdlWindowOf(second), nullptr);
    RECT rect{};
    // The unary plus turns each lambda into a plain function pointer, giving the braced list a
    // single element type. ShowWindow's FALSE could also mean that the window was hidden, so the
    // last error is what proves the failure.
    for (auto call : {+[](HWND h, RECT*r) { return GetClientRect(h, r); },
                      +[](HWND h, RECT*) { return ShowWindow(h, SW_SHOW); },
                      +[](HWND h, RECT*) { return UpdateWindow(h); }}) {
        SetLastError(0);
        EXPECT_FALSE(call(first, &rect));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
    // The live window accepts the same call, which shows that the failures above come from the old
    // handle.
    EXPECT_TRUE(UpdateWindow(second));
}

TEST_F(win32Windows, DefaultProcedureClosesByDestroying) {
    // Calling DefWindowProcW directly bypasses RecordingProc, so received stays empty through the
    // first three calls. WM_CLOSE then destroys the window, and that sends its two messages
    // through the procedure. Escape has no default effect, so closing on it is left to the
    // program's own procedure.
    HWND hwnd = MakeShownWindow();
    EXPECT_EQ(DefWindowProcW(hwnd, WM_NCCREATE, 0, 0), TRUE);
    EXPECT_EQ(DefWindowProcW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    EXPECT_EQ(DefWindowProcW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1, 1)), 0);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(DefWindowProcW(hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(Ids(received), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(win32::SdlWindowOf(hwnd), nullptr);
}

// Another ordinal gives null and an error rather than falling back to the arrow.
TEST_F(win32Windows, ArrowIsTheOnlyCursor) {
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(win32Windows, IconsExistOnceRegistered) {
    HINSTANCE instance = win32::ModuleInstance();
    // Needs 201 to be unregistered at this point, so an earlier test in the same process must not
    // register that id.
    EXPECT_EQ(LoadIconW(instance, MAKEINTRESOURCEW(201)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

    // Four bytes a pixel: 1024 bytes for the small image and 9216 for the large one. Both go under
    // the same id, as one icon may hold several sizes.
    std::vector<uint8_t> small(16 * 16 * 4, 0x80), large(48 * 48 * 4, 0xFF);
    EXPECT_TRUE(win32::RegisterIconImage(201, small.data(), 16, 16));
    EXPECT_TRUE(win32::RegisterIconImage(201, large.data(), 48, 48));
    // Null pixels and a zero width are both refused, and neither attempt leaves 202 behind, as the
    // later LoadIconW confirms.
    EXPECT_FALSE(win32::RegisterIconImage(202, nullptr, 16, 16));
    EXPECT_FALSE(win32::RegisterIconImage(202, small.data(), 0, 16));
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(201));
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(instance, MAKEINTRESOURCEW(202)), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(201)), nullptr) << "no system icons";

    // A class with the icon gives its windows the SDL window icon.
    ASSERT_NE(RegisterTestClass(L"KorvexIconClass", icon), 0);
    HWND hwnd = CreateWindowExW(0, L"KorvexIconClass", L"icon", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 300, 300, nullptr, nullptr, instance, nullptr);
    EXPECT_NE(hwnd, nullptr);
}

TEST_F(win32Windows, FullScreenSizeIsSentFromInsideSyncWindowSize) {
    // What the swap chain does: SDL changes the window at once on the
    // offscreen driver (and on X11 for entering full screen) but tells only
    // later, by events; SyncWindowSize sends WM_SIZE now.
    HWND hwnd = MakeShownWindow();
    SDL_Window* window = win32::SdlWindowOf(hwnd);
    ASSERT_EQ(SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP), 0);
    SDL_DisplayMode mode{};
    // Desktop full screen takes the size of the desktop mode, so this gives the size that WM_SIZE
    // must carry without fixing a resolution in the test.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    win32::SyncWindowSize(hwnd);
    ASSERT_EQ(Ids(received), (std::vector<UINT>{WM_SIZE}));
    EXPECT_EQ(received[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(received[0].lParam, MAKELPARAM(mode.w, mode.h));
    // The size is already reported, so a second sync sends nothing. received is deliberately not
    // cleared, and the count of one below covers this call and the pumped events together.
    win32::SyncWindowSize(hwnd);
    Pump();
    EXPECT_EQ(Only(received, WM_SIZE).size(), 1u) << "SDL's own events add nothing";
    win32::SyncWindowSize(nullptr);
}

TEST_F(win32Windows, InjectedFaultsFailWithTheirCode) {
    HWND hwnd = MakeShownWindow();
    RECT rect{0, 0, 1, 1};
    struct Case {
        const char* name;
        std::function<bool()> fails;
    };
    // Each call is set up to succeed without the fault where it can: the class exists, the window
    // is shown so that ShowWindow would return TRUE, and the rectangle is valid. UnregisterClassW
    // fails on an unknown name anyway, so there only the code 1234 proves that the fault was used.
    const Case cases[] = {
        {"RegisterClassW", [] { return RegisterTestClass(L"KorvexFault") == 0; }},
        {"CreateWindowExW",
         [] {
             return CreateWindowExW(0, win32test::kClassName, L"f", WS_OVERLAPPEDWINDOW, 0, 0, 99,
                                    99, nullptr, nullptr, nullptr, nullptr) == nullptr;
         }},
        {"ShowWindow", [&] { return !ShowWindow(hwnd, SW_SHOW); }},
        {"UpdateWindow", [&] { return !UpdateWindow(hwnd); }},
        {"DestroyWindow", [&] { return !DestroyWindow(hwnd); }},
        {"AdjustWindowRect", [&] { return !AdjustWindowRect(&rect, WS_POPUP, FALSE); }},
        {"GetClientRect", [&] { return !GetClientRect(hwnd, &rect); }},
        {"UnregisterClassW", [] { return !UnregisterClassW(L"none", nullptr); }},
        {"LoadCursorW", [] { return LoadCursorW(nullptr, IDC_ARROW) == nullptr; }},
        {"PostMessageW", [&] { return !PostMessageW(hwnd, WM_USER, 0, 0); }},
        {"PeekMessageW",
         [&] {
             // Queues a message first, so that an empty queue cannot be the reason for
             // PeekMessageW's FALSE.
             PostMessageW(hwnd, WM_USER, 0, 0);
             MSG msg{};
             return !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
         }},
        {"IsProcessorFeaturePresent",
         [] { return !IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the first call of that name from here on fail with the code 1234.
        probe::FailCall(c.name, 1, 1234);
        SetLastError(0);
        EXPECT_TRUE(c.fails());
        // This function's result is the whole answer, so no last error is expected from it.
        if (std::strcmp(c.name, "IsProcessorFeaturePresent") != 0) {
            EXPECT_EQ(GetLastError(), 1234u);
        }
        // Keeps a fault that was not used up from reaching a later row, as some rows call
        // functions that other rows name.
        probe::ClearFaults();
    }
    EXPECT_NE(win32::SdlWindowOf(hwnd), nullptr) << "the failed DestroyWindow did nothing";
}

TEST_F(win32Windows, CallsAreTracedWithTheirArguments) {
    probe::StartTrace();
    // The first MakeWindow of a test also registers the class, which is why three calls are
    // expected. Using MakeWindow earlier in this test, before the trace starts, would leave only
    // two.
    HWND hwnd = MakeWindow(L"Traced title");
    ShowWindow(hwnd, SW_SHOWNORMAL);
    probe::StopTrace();
    std::vector<probe::TraceCall> calls;
    for (const probe::TraceCall& call : probe::Trace()) {
        if (call.name != "DefWindowProcW") // what RecordingProc passes on
            calls.push_back(call);
    }
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "RegisterClassW");
    EXPECT_EQ(calls[1].name, "CreateWindowExW");
    EXPECT_NE(calls[1].args.find("Traced title"), std::string::npos) << calls[1].args;
    EXPECT_NE(calls[1].args.find("KorvexTestClass"), std::string::npos) << calls[1].args;
    EXPECT_EQ(calls[2].name, "ShowWindow");
}

} // namespace
