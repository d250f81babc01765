// The message queue: retrieval order, WM_QUIT, posting and dispatching,
// window events from SDL and re-entry of the window procedure.
#include "tests/win32/fixture.h"
#include "tests/win32/new_counter.h"

#include "platform/linux/probe/probe.h"

#include <SDL2/SDL.h>

#include <atomic>

using win32test::LayerTest;
using win32test::Message;
using win32test::reaction;
using win32test::received;

namespace {

class win32Messages : public LayerTest {};

// The calls are made in a different order from the expected retrieval: the key goes in first and
// the quit message second, yet both posted messages overtake them.
TEST_F(win32Messages, PostedComeBeforeInputAndQuitComesLast) {
    HWND hwnd = MakeShownWindow();
    ASSERT_TRUE(probe::KeyDown(hwnd, VK_F2));
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 2, 0));
    std::vector<Message> got = Pump();
    ASSERT_EQ(Ids(got), (std::vector<UINT>{WM_USER, WM_USER + 1, WM_KEYDOWN, WM_QUIT}));
    EXPECT_EQ(got[3].wParam, 7u);
    // The quit message belongs to the thread, so it carries no window.
    EXPECT_EQ(got[3].hwnd, nullptr);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT comes once";
}

TEST_F(win32Messages, QuitEndsTheProgramsLoopWithItsCode) {
    // The program's shape: Esc posts WM_CLOSE, the default destroys the
    // window, WM_DESTROY posts the quit message, the loop returns its wParam.
    HWND hwnd = MakeShownWindow();
    reaction = [](HWND h, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        *result = 0;
        if (message == WM_KEYDOWN && wParam == VK_ESCAPE)
            PostMessageW(h, WM_CLOSE, 0, 0);
        if (message == WM_DESTROY)
            PostQuitMessage(3);
        // Only WM_DESTROY is answered here. WM_CLOSE must fall through to DefWindowProcW, because
        // that is what destroys the window.
        return message == WM_DESTROY;
    };
    ASSERT_TRUE(probe::PressKey(hwnd, VK_ESCAPE));
    MSG msg{};
    int idlePasses = 0;
    do {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            // An empty queue is allowed for a while, but the bound turns a lost quit message into
            // a failure instead of an endless loop.
            ASSERT_LT(++idlePasses, 100) << "the loop never saw WM_QUIT";
        }
    } while (msg.message != WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // TranslateMessage posts WM_CHAR before the key-down is dispatched, so it precedes the
    // WM_CLOSE posted by the procedure. Both overtake the waiting key-up, which finds its window
    // gone.
    EXPECT_EQ(Ids(received),
              (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(win32::SdlWindowOf(hwnd), nullptr);
}

TEST_F(win32Messages, FiltersAndNoRemove) {
    HWND a = MakeShownWindow();
    HWND b = MakeWindow();
    PostMessageW(a, WM_USER, 0, 0);
    PostMessageW(b, WM_USER + 5, 0, 0);
    PostQuitMessage(0);
    MSG msg{};
    // PM_NOREMOVE leaves the message where it is.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // The second look must find the same message for window a, which it could not if the first had
    // removed it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, a);
    // A window filter takes only that window's messages, and never WM_QUIT.
    ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_FALSE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
    // A range filter takes only messages inside it.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    // Asking for WM_QUIT by range gets it even though a posted WM_USER is still waiting; without a
    // filter it would come last.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(win32Messages, PostAndDispatchCheckTheirWindow) {
    HWND hwnd = MakeShownWindow();
    HWND dead = MakeWindow();
    DestroyWindow(dead);
    // Clears the error, so that the code read below can only come from the failed post.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(dead, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    MSG toDead{dead, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&toDead), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    // Dispatching calls the class's procedure with the message and returns its answer.
    received.clear();
    reaction = [](HWND, UINT, WPARAM, LPARAM, LRESULT* result) {
        *result = 99;
        return true;
    };
    MSG live{hwnd, WM_USER + 2, 11, 22, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&live), 99);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].wParam, 11u);
    EXPECT_EQ(received[0].lParam, 22);

    // A null window posts a thread message, which no window procedure sees.
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 3, 0, 0));
    std::vector<Message> got = Pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, nullptr);
    // Still the one message dispatched directly above; pumping the thread message added none.
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(win32Messages, PostingStopsAtAFullQueue) {
    HWND hwnd = MakeShownWindow();
    int posted = 0;
    // The post is tried before the count is checked, so a refused message is not counted. The cap
    // ends the loop if the queue never fills.
    while (PostMessageW(hwnd, WM_USER, 0, 0) && posted < 100000)
        ++posted;
    // These bounds show that a limit exists without fixing its exact size.
    EXPECT_GT(posted, 100);
    EXPECT_LT(posted, 100000);
    EXPECT_EQ(GetLastError(), 1816u) << "ERROR_NOT_ENOUGH_QUOTA";
    EXPECT_EQ(static_cast<int>(Pump().size()), posted);
    // Emptying the queue makes room for posts again.
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 0, 0));
}

TEST_F(win32Messages, CloseButtonDestroysTheWindowFromInsideThePump) {
    HWND hwnd = MakeShownWindow();
    ASSERT_TRUE(probe::ClickCloseButton(hwnd));
    ASSERT_TRUE(probe::PressKey(hwnd, 'A')); // arrives after the window is gone
    MSG msg{};
    // The close is handled inside this call: its messages go straight to the procedure, the window
    // is destroyed, and the waiting key is dropped, so nothing is handed out.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(Ids(received), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(win32::SdlWindowOf(hwnd), nullptr);
}

TEST_F(win32Messages, ProcedureMayDestroyItsWindowFromASentSize) {
    HWND hwnd = MakeShownWindow();
    reaction = [](HWND h, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_SIZE)
            DestroyWindow(h);
        // Returning false passes the message on to DefWindowProcW after its window is already
        // destroyed, which the layer must withstand.
        return false;
    };
    ASSERT_TRUE(probe::ResizeWindow(hwnd, 800, 600));
    ASSERT_TRUE(probe::MinimizeWindow(hwnd));
    EXPECT_TRUE(Pump().empty());
    // There is one WM_SIZE, not two: the minimise comes after the window is gone.
    EXPECT_EQ(Ids(received), (std::vector<UINT>{WM_SIZE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(win32Messages, NestedPumpKeepsTheOrderOfEvents) {
    HWND hwnd = MakeShownWindow();
    std::vector<Message> nested;
    // The lambda refers to locals of this test. TearDown clears reaction before it resets the
    // windows, so later messages cannot reach them.
    reaction = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        // The resize pumps again from inside its WM_SIZE.
        if (message == WM_SIZE && lParam == MAKELPARAM(700, 500)) {
            std::vector<Message> got = Pump();
            nested.insert(nested.end(), got.begin(), got.end());
        }
        return false;
    };
    probe::ResizeWindow(hwnd, 700, 500);
    probe::PressKey(hwnd, VK_F5);
    probe::MinimizeWindow(hwnd);
    std::vector<Message> outer = Pump();
    std::vector<Message> sizes = Only(received, WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(700, 500));
    EXPECT_EQ(sizes[1].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_EQ(Ids(nested), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    // The nested pump has already taken the key messages and handled the minimise, so the outer
    // one has nothing left to return.
    EXPECT_TRUE(outer.empty());
}

TEST_F(win32Messages, WindowEventsGiveDeduplicatedSizes) {
    HWND hwnd = MakeShownWindow();
    struct Step {
        const char* what;
        std::function<bool()> act;
        std::vector<std::pair<WPARAM, LPARAM>> sizes;
        bool occluded;
    };
    // Each step starts from the state the previous one left, so the order matters. MAKELPARAM puts
    // the width in the low word: 800 x 600 is 0x02580320. Hiding and showing change only the
    // occlusion. In the double resize the window is already 330 x 210 when the first event is
    // handled, so the second event repeats that size and is dropped.
    const Step steps[] = {
        {"resize",
         [&] { return probe::ResizeWindow(hwnd, 800, 600); },
         {{SIZE_RESTORED, MAKELPARAM(800, 600)}},
         false},
        {"same size", [&] { return probe::ResizeWindow(hwnd, 800, 600); }, {}, false},
        {"minimise", [&] { return probe::MinimizeWindow(hwnd); }, {{SIZE_MINIMIZED, 0}}, true},
        {"restore",
         [&] { return probe::RestoreWindow(hwnd); },
         {{SIZE_RESTORED, MAKELPARAM(800, 600)}},
         false},
        {"hide", [&] { return probe::HideWindow(hwnd); }, {}, true},
        {"show again", [&] { return probe::RestoreWindow(hwnd); }, {}, false},
        // WM_SIZE tells the size the window has when it is sent.
        {"resize twice",
         [&] { return probe::ResizeWindow(hwnd, 320, 200) && probe::ResizeWindow(hwnd, 330, 210); },
         {{SIZE_RESTORED, MAKELPARAM(330, 210)}},
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        received.clear();
        ASSERT_TRUE(step.act());
        EXPECT_TRUE(Pump().empty()) << "window events are sent, not posted";
        std::vector<std::pair<WPARAM, LPARAM>> sizes;
        for (const Message& m : Only(received, WM_SIZE))
            sizes.emplace_back(m.wParam, m.lParam);
        EXPECT_EQ(sizes, step.sizes);
        EXPECT_EQ(win32::IsWindowOccluded(hwnd), step.occluded);
    }
}

TEST_F(win32Messages, ProgramsRestoreUndoesAProbeMinimise) {
    HWND hwnd = MakeShownWindow();
    probe::MinimizeWindow(hwnd);
    // Lets the layer process the minimise first, so that the restore has something to undo.
    Pump();
    ASSERT_TRUE(win32::IsWindowOccluded(hwnd));
    received.clear();
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(win32::IsWindowOccluded(hwnd));
    // No pump runs after ShowWindow, so the WM_SIZE must have been sent from inside that call.
    ASSERT_EQ(Only(received, WM_SIZE).size(), 1u);
    // The size is that of the client area, not the 656 x 519 asked for with the frame.
    EXPECT_EQ(received.back().lParam, MAKELPARAM(640, 480));
}

// SDL's allocator, wrapped to count; the wrapped one still does the work.
SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;
// Atomic because SDL may allocate on threads other than the test's.
std::atomic<long> sdlAllocations{0};
// The saved pointers must be filled in before SDL is given these wrappers, which call through them
// unconditionally.
void* CountingMalloc(size_t size) {
    ++sdlAllocations;
    return sdlMalloc(size);
}
void* CountingCalloc(size_t count, size_t size) {
    ++sdlAllocations;
    return sdlCalloc(count, size);
}
void* CountingRealloc(void* p, size_t size) {
    ++sdlAllocations;
    return sdlRealloc(p, size);
}

TEST_F(win32Messages, AnIdlePumpAllocatesNothing) {
    HWND hwnd = MakeShownWindow();
    // Clears pending events first, so that the loop below measures only idle passes.
    Pump();
    SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    // The original free stays in place: the wrappers return the real allocator's blocks, so memory
    // can cross the switch in either direction.
    ASSERT_EQ(SDL_SetMemoryFunctions(CountingMalloc, CountingCalloc, CountingRealloc, sdlFree), 0);
    long before = win32test::NewCalls();
    MSG msg{};
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        timeGetTime();
        win32::IsWindowOccluded(hwnd);
    }
    // Read before the allocator is restored and the results are checked, so that neither step can
    // add to the count.
    long ours = win32test::NewCalls() - before;
    SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree);
    EXPECT_EQ(ours, 0);
    EXPECT_EQ(sdlAllocations.load(), 0);
}

} // namespace
