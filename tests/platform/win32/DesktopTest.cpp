// The desktop's shared state: the font table, the top-level windows and the broadcasts they receive.
#include "platform/win32/WindowsSupport.h"

#include "platform/Fonts.h"
#include "platform/TopLevelWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/win32/ScratchFolder.h"
#include "platform/win32/UniqueName.h"

namespace tw::platform {
namespace {

// True when the font table lists the file by this exact path.
bool Lists(const std::vector<std::string>& fonts, const std::string& file) {
    return std::find(fonts.begin(), fonts.end(), file) != fonts.end();
}

TEST(DesktopTest, FontFilesJoinAndLeaveTheTable) {
    const std::string wineFont = "Z:\\usr\\share\\wine\\fonts\\marlett.ttf";
    if (!std::filesystem::exists(wineFont)) GTEST_SKIP() << "no TrueType font of Wine's at " << wineFont;
    test::ScratchFolder folder;
    const std::string font = folder / "sample.ttf";
    // A copy in the scratch folder is added and removed, leaving Wine's own font alone.
    std::filesystem::copy_file(wineFont, font);
    test::WriteHostFile(folder / "text.ttf", "not a font");

    // AddFontResource returns the number of fonts added, 0 for a missing file or a file that is no
    // font.
    EXPECT_EQ(AddFontResource(folder / "missing.ttf"), 0);
    EXPECT_EQ(AddFontResource(folder / "text.ttf"), 0);
    ASSERT_GE(AddFontResource(font), 1);
    EXPECT_TRUE(Lists(FontResources(), font));
    EXPECT_TRUE(RemoveFontResource(font));
    EXPECT_FALSE(Lists(FontResources(), font));
    // The font is no longer in the table, so a second removal fails.
    EXPECT_FALSE(RemoveFontResource(font));
}

TEST(DesktopTest, RegisteredFontsAreInTheTable) {
    const std::string fontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    // A unique name keeps the value and file from clashing with real fonts or earlier runs.
    const std::string name = test::UniqueName("Tarnwick Sample"), file = name + ".ttf";
    const struct {
        std::string registered, listed;
    } cases[] = {
        {file, GetWindowsDirectory() + "\\Fonts\\" + file}, // a bare name lies in the fonts folder
        {"D:\\Fonts\\" + file, "D:\\Fonts\\" + file},
    };
    for (const auto& c : cases) {
        // The appended NUL terminates the REG_SZ data.
        ASSERT_EQ(RegSetValue(RegRoot::LocalMachine, fontsKey, name, {REG_SZ, c.registered + '\0'}), 0u);
        // A bare file name is listed under the Windows folder's Fonts, and a full path is listed
        // as given.
        EXPECT_TRUE(Lists(FontResources(), c.listed)) << c.registered;
        RegDeleteValue(RegRoot::LocalMachine, fontsKey, name);
        // Deleting the registry value takes the font out of the table again.
        EXPECT_FALSE(Lists(FontResources(), c.listed)) << c.registered;
    }
}

// A top-level window of this thread with a title of its own, which notes the broadcasts it receives.
class NotedWindow {
public:
    // RegisterClassA's result is not checked. When a later instance finds the class registered
    // already, CreateWindowExA still uses it, and a failure shows up as a null handle.
    NotedWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "TarnwickTestWindow";
        ::RegisterClassA(&windowClass);
        // WS_POPUP with no parent makes it a top-level window, so EnumTopLevelWindows must report
        // it. title_ is already set here, since member initializers run before the body.
        window_ = ::CreateWindowExA(0, "TarnwickTestWindow", title_.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, windowClass.hInstance, nullptr);
    }
    ~NotedWindow() {
        if (window_) ::DestroyWindow(window_);
    }

    HWND Handle() const { return window_; }
    const std::string& Title() const { return title_; }
    // One list shared by every window, because the static window procedure has no object to store
    // into.
    static std::vector<std::string>& Received() {
        static std::vector<std::string> received;
        return received;
    }

private:
    // Notes only WM_FONTCHANGE and WM_WININICHANGE, as "message wParam text", where a non-null
    // lParam is read as a C string.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_FONTCHANGE || message == WM_WININICHANGE)
            Received().push_back(std::to_string(message) + " " + std::to_string(wParam) + " " +
                                 (lParam ? reinterpret_cast<const char*>(lParam) : "(none)"));
        // Every message, noted or not, goes on to the default handling.
        return ::DefWindowProcA(window, message, wParam, lParam);
    }

    const std::string title_ = test::UniqueName("Tarnwick test window");
    HWND window_ = nullptr;
};

TEST(DesktopTest, TopLevelWindowsAndBroadcasts) {
    NotedWindow window;
    // CreateWindowExA gives a null handle when there is no display.
    if (!window.Handle()) GTEST_SKIP() << "no window without a display";
    const auto windows = EnumTopLevelWindows();
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const TopLevelWindow& w) {
        return w.handle == reinterpret_cast<WindowHandle>(window.Handle());
    });
    ASSERT_NE(found, windows.end());
    EXPECT_EQ(found->title, window.Title());

    // Cleared because the list is static and may hold messages from earlier windows.
    NotedWindow::Received().clear();
    BroadcastMessage(WM_WININICHANGE, 0, "Environment", 1000);
    BroadcastMessage(WM_FONTCHANGE, 0, "", 0);
    // 26 and 29 are the numeric values of WM_WININICHANGE and WM_FONTCHANGE. The empty text of the
    // second broadcast arrives as a null lParam.
    EXPECT_EQ(NotedWindow::Received(), (std::vector<std::string>{"26 0 Environment", "29 0 (none)"}));
}

} // namespace
} // namespace tw::platform
