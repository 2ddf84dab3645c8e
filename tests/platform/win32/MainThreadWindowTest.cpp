// The hidden main window on Windows: its class, the calls it carries, the session end it answers and the
// message boxes it owns. Under Wine without a display it is a message-only window and boxes cannot be shown.
#include "platform/win32/WindowsSupport.h"

#include "platform/win32/MainThreadWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/SessionEnd.h"

namespace tw::platform {
namespace {

constexpr UINT kQueryEndSession = 0x0011; // WM_QUERYENDSESSION

// Sends a message to the main window from a worker thread while the main thread drains its queue, as
// Windows does when it asks; the window's answer.
LRESULT SendFromWorker(UINT message) {
    std::atomic<bool> answered = false;
    LRESULT answer = 0;
    std::thread worker([&] {
        answer = ::SendMessageA(win32::MainThreadWindow(), message, 0, 0);
        answered = true;
    });
    while (!answered) {
        WaitForMessages(50);
        ProcessMessages();
    }
    worker.join();
    return answer;
}

TEST(MainThreadWindowTest, TheWindowIsHiddenAndOfTheMainClass) {
    SetMainThread();
    const HWND window = win32::MainThreadWindow();
    ASSERT_TRUE(window);
    char className[64] = {};
    ::GetClassNameA(window, className, sizeof className);
    EXPECT_STREQ(className, "TarnMainWindow");
    EXPECT_EQ(::GetClassLongA(window, GCL_STYLE), 0x203u);
    EXPECT_FALSE(::IsWindowVisible(window));
    if (::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow()) return; // message-only: no display
    EXPECT_EQ(::GetWindowLongA(window, GWL_STYLE) & 0xCD0000, 0xCD0000);
    RECT bounds{}; // asked for no size, it has the least a captioned window has
    ::GetWindowRect(window, &bounds);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
}

TEST(MainThreadWindowTest, AnExceptionOfACallComesOutOfTheDrain) {
    SetMainThread();
    while (ProcessMessages()) {
    }
    bool laterCallRan = false;
    PostToMainThread([] { throw std::runtime_error("call failed"); });
    PostToMainThread([&] { laterCallRan = true; });
    EXPECT_THROW(ProcessMessages(), std::runtime_error);
    EXPECT_TRUE(laterCallRan) << "the drain goes on behind a call that threw";
    EXPECT_FALSE(ProcessMessages());
}

TEST(MainThreadWindowTest, TheSessionEndIsAnsweredByTheQueryOnTheMainThread) {
    SetMainThread();
    for (bool agree : {false, true}) {
        bool onMainThread = false;
        WatchSessionEnd(
            [&] {
                onMainThread = IsMainThread();
                return agree;
            },
            [] { FAIL() << "no hung-program end on Windows"; });
        EXPECT_EQ(SendFromWorker(kQueryEndSession), agree ? TRUE : FALSE);
        EXPECT_TRUE(onMainThread) << agree;
    }
    StopWatchingSessionEnd();
    EXPECT_EQ(SendFromWorker(kQueryEndSession), TRUE) << "Windows' own answer once nobody watches";
}

// With a display, a helper closes each box with its declining button once it has checked that the box is
// centred in the work area (the hidden main window owns it); without one the box cannot be shown, and the
// declining default answers at once.
TEST(MainThreadWindowTest, BoxesAreCentredOrAnsweredByTheDecliningDefault) {
    SetMainThread();
    const struct {
        uint32_t flags;
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONHAND, IDOK},        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_YESNOCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},     {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    RECT workArea{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    for (const auto& c : cases) {
        std::atomic<bool> answered = false;
        RECT shownAt{};
        std::thread closer([&] {
            while (!answered) {
                if (HWND box = ::FindWindowA("#32770", "Main window test")) {
                    ::SendMessageA(box, WM_NULL, 0, 0); // answered in the box's loop: it is placed and shown
                    ::GetWindowRect(box, &shownAt);
                    ::PostMessageA(box, WM_COMMAND, c.answer, 0);
                    return;
                }
                ::Sleep(10);
            }
        });
        const int answer =
            MessageBox("Main window test", "Go on?", c.flags | MB_TASKMODAL | MB_SETFOREGROUND);
        answered = true;
        closer.join();
        EXPECT_EQ(answer, c.answer) << c.flags;
        if (shownAt.right == 0) continue; // not shown: no display
        const LONG width = shownAt.right - shownAt.left, height = shownAt.bottom - shownAt.top;
        EXPECT_EQ(shownAt.left, workArea.left + (workArea.right - workArea.left - width) / 2) << c.flags;
        EXPECT_EQ(shownAt.top, workArea.top + (workArea.bottom - workArea.top - height) / 2) << c.flags;
    }
}

} // namespace
} // namespace tw::platform
