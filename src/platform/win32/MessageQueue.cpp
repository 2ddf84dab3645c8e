// The main thread's queue on Windows is the message queue of the hidden main window: a posted call is a
// message that carries it, a sent call the event delivery message, which SendMessage runs on the main thread
// while the sender waits. The main thread runs them when it drains its queue, and so does every modal loop
// it enters (a message box, a plug-in's dialog).
#include "platform/win32/WindowsSupport.h"

#include "platform/MessageQueue.h"
#include "platform/win32/MainThreadWindow.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace tw::platform {

namespace {

constexpr UINT kDeliverMessage = 0x5911;     // a sent call: WPARAM points to it, the sender waits
constexpr UINT kPostedCallMessage = 0x5912;  // a posted call: LPARAM owns it
constexpr UINT kQueryEndSession = 0x0011;    // WM_QUERYENDSESSION
constexpr UINT kMainClassStyle = 0x203;      // CS_VREDRAW | CS_HREDRAW | CS_NOCLOSE
constexpr DWORD kMainWindowStyle = 0xCD0000; // WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX

struct MainWindowState {
    std::mutex mutex; // guards the window's creation, the calls posted before it and the session-end query
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> thread{0}; // stored after the window, so that a main thread always has one
    std::vector<std::unique_ptr<QueuedCall>> early; // posted while there was no main thread yet
    std::function<bool()> sessionEndQuery;
};

MainWindowState& State() {
    static MainWindowState state;
    return state;
}

// The calls the window procedure ran on this thread, and the first exception one of them threw: no exception
// may leave a window procedure, so ProcessMessages throws it again.
thread_local unsigned callsRun = 0;
thread_local std::exception_ptr callFailure;

void RunCall(const QueuedCall& call) {
    ++callsRun;
    try {
        call();
    } catch (...) {
        if (!callFailure) callFailure = std::current_exception();
    }
}

std::function<bool()> SessionEndQuery() {
    std::lock_guard lock(State().mutex);
    return State().sessionEndQuery;
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kDeliverMessage:
        RunCall(*reinterpret_cast<const QueuedCall*>(wParam));
        return 0;
    case kPostedCallMessage:
        RunCall(*std::unique_ptr<QueuedCall>(reinterpret_cast<QueuedCall*>(lParam)));
        return 0;
    case kQueryEndSession:
        if (const auto query = SessionEndQuery()) {
            bool agreed = false;
            RunCall([&] { agreed = query(); });
            return agreed;
        }
        break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

void RegisterMainWindowClass() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = kMainClassStyle;
    windowClass.lpfnWndProc = MainWindowProcedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.hIcon = ::LoadIconA(windowClass.hInstance, "MAINICON");
    windowClass.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    windowClass.lpszClassName = win32::kMainWindowClass;
    ::RegisterClassExA(&windowClass);
}

// At 0,0 with no size and never shown. Without a display Windows creates no top-level window; a message-only
// window carries the calls then.
HWND CreateMainWindow() {
    static std::once_flag registered;
    std::call_once(registered, RegisterMainWindowClass);
    const HINSTANCE module = ::GetModuleHandleA(nullptr);
    if (HWND window = ::CreateWindowExA(0, win32::kMainWindowClass, "", kMainWindowStyle, 0, 0, 0, 0, nullptr,
                                        nullptr, module, nullptr))
        return window;
    return ::CreateWindowExA(0, win32::kMainWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                             nullptr);
}

// A full queue (Windows keeps ten thousand messages) drops the call, as it drops any message then.
void PostCall(HWND window, std::unique_ptr<QueuedCall> call) {
    if (::PostMessageA(window, kPostedCallMessage, 0, reinterpret_cast<LPARAM>(call.get()))) call.release();
}

// With the state's lock held: the calling thread gets a window of its own and becomes the main thread.
void BecomeMainThread(MainWindowState& state) {
    const DWORD self = ::GetCurrentThreadId();
    HWND window = state.window;
    if (!window || ::GetWindowThreadProcessId(window, nullptr) != self) {
        window = CreateMainWindow();
        state.window = window;
        for (auto& call : state.early) PostCall(window, std::move(call));
        state.early.clear();
    }
    state.thread = self;
}

} // namespace

HWND win32::MainThreadWindow() {
    return State().window;
}

void win32::SetSessionEndQuery(std::function<bool()> query) {
    std::lock_guard lock(State().mutex);
    State().sessionEndQuery = std::move(query);
}

void SetMainThread() {
    std::lock_guard lock(State().mutex);
    BecomeMainThread(State());
}

bool IsMainThread() {
    MainWindowState& state = State();
    const DWORD self = ::GetCurrentThreadId();
    if (const DWORD main = state.thread) return main == self;
    // The first thread that asks becomes the main thread, unless one was set.
    std::lock_guard lock(state.mutex);
    if (!state.thread) BecomeMainThread(state);
    return state.thread == self;
}

void PostToMainThread(QueuedCall call) {
    MainWindowState& state = State();
    auto owned = std::make_unique<QueuedCall>(std::move(call));
    std::lock_guard lock(state.mutex);
    if (HWND window = state.window)
        PostCall(window, std::move(owned));
    else
        state.early.push_back(std::move(owned));
}

void SendToMainThread(const QueuedCall& call) {
    if (IsMainThread()) return call();
    ::SendMessageA(State().window, kDeliverMessage, reinterpret_cast<WPARAM>(&call), 0);
}

// Takes and dispatches every waiting message, as the engine drains its queue: a WM_QUIT stops at once.
bool ProcessMessages() {
    IsMainThread(); // the first thread that drains the queue becomes the main thread, unless one was set
    const unsigned before = callsRun;
    for (MSG message; ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT;) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    if (callFailure) std::rethrow_exception(std::exchange(callFailure, nullptr));
    return callsRun != before;
}

bool WaitForMessages(uint32_t milliseconds) {
    IsMainThread(); // as in ProcessMessages
    return ::MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
           WAIT_OBJECT_0;
}

} // namespace tw::platform
