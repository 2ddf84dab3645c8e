// Message boxes on Windows: MessageBoxA, owned by the main window's last active pop-up and centred by a CBT
// hook when the box is activated. There is no transcript: Windows shows the box. A box that cannot be shown
// (no display) answers the declining default at once. Every box, shown or not, also goes to the debugger
// as a transcript line, which is all that a run without a window leaves of it.
#include "platform/win32/WindowsSupport.h"

#include "platform/MessageBox.h"
#include "platform/MessageBoxRules.h"
#include "platform/win32/MainThreadWindow.h"

#include <algorithm>

namespace tw::platform {

namespace {

// The rectangle a box is centred over: its owner's while the owner is shown, otherwise the work area.
RECT CentringTarget(HWND box) {
    RECT target{};
    const HWND owner = ::GetWindow(box, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && ::GetWindowRect(owner, &target)) return target;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &target, 0);
    return target;
}

// Centres the box over its target (halves rounded toward zero), then keeps it on the screen; it is moved
// only, not activated, resized or reordered.
void CentreBox(HWND box) {
    RECT bounds{};
    if (!::GetWindowRect(box, &bounds)) return;
    const RECT target = CentringTarget(box);
    const LONG width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    LONG left = target.left + (target.right - target.left - width) / 2;
    LONG top = target.top + (target.bottom - target.top - height) / 2;
    left -= std::max<LONG>(0, left + width - ::GetSystemMetrics(SM_CXSCREEN));
    top -= std::max<LONG>(0, top + height - ::GetSystemMetrics(SM_CYSCREEN));
    ::SetWindowPos(box, nullptr, std::max<LONG>(0, left), std::max<LONG>(0, top), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

thread_local HHOOK centringHook = nullptr;

void RemoveCentringHook() {
    if (centringHook) ::UnhookWindowsHookEx(std::exchange(centringHook, nullptr));
}

// The first window activated after the hook is set is the box: centred, and the hook goes.
LRESULT CALLBACK CentreOnActivation(int code, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = ::CallNextHookEx(centringHook, code, wParam, lParam);
    if (code == HCBT_ACTIVATE) {
        CentreBox(reinterpret_cast<HWND>(wParam));
        RemoveCentringHook();
    }
    return result;
}

// The hook of one box of this thread; a box shown while another one waits for activation gets its own.
class CentringHook {
public:
    CentringHook()
        : outer_(std::exchange(centringHook, ::SetWindowsHookExA(WH_CBT, CentreOnActivation, nullptr,
                                                                 ::GetCurrentThreadId()))) {}
    ~CentringHook() {
        RemoveCentringHook();
        centringHook = outer_;
    }
    CentringHook(const CentringHook&) = delete;
    CentringHook& operator=(const CentringHook&) = delete;

private:
    HHOOK outer_;
};

// Wine's trace of debug output cuts a string after about 300 characters, and escaping can quadruple a
// byte: the line goes in pieces short enough for any byte, and only the last one ends the line.
constexpr std::size_t kDebugPieceSize = 64;

// The box as a line of the emulator's transcript, to the debugger (OutputDebugStringA).
void ReportToDebugger(std::string_view caption, std::string_view text, uint32_t flags, int answer,
                      const char* source) {
    const std::string line =
        boxes::FormatRecord({std::string(caption), std::string(text), boxes::ButtonsText(flags),
                             boxes::IconText(flags), ButtonName(answer), source}) +
        '\n';
    for (std::size_t at = 0; at < line.size(); at += kDebugPieceSize)
        ::OutputDebugStringA(line.substr(at, kDebugPieceSize).c_str());
}

HWND Owner() {
    const HWND main = win32::MainThreadWindow();
    return main ? ::GetLastActivePopup(main) : nullptr;
}

} // namespace

int MessageBox(std::string_view caption, std::string_view text, uint32_t flags) {
    int answer = 0;
    {
        CentringHook hook;
        answer = ::MessageBoxA(Owner(), win32::CString(text).c_str(), win32::CString(caption).c_str(), flags);
    }
    const bool shown = answer > 0;
    if (!shown) answer = boxes::DecliningAnswer(flags);
    ReportToDebugger(caption, text, flags, answer, shown ? "user" : "default");
    return answer;
}

void RecordMessageBox(std::string_view caption, std::string_view text, uint32_t flags) {
    ReportToDebugger(caption, text, flags, boxes::DecliningAnswer(flags), "silent");
}

std::vector<MessageBoxRecord> ReadMessageBoxTranscript() {
    return {};
}

} // namespace tw::platform
