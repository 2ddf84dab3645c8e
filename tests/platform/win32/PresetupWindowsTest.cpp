/*
 * Builds the splash and preparation windows through the engine's presetup functions and inspects
 * them with raw Win32 calls: it finds this process's top-level windows by title and reads their
 * class, owner, style, screen rectangle, region and layered alpha. Rectangles and regions are
 * compared as text, so a failure prints both sides. The fixture skips when no top-level window can
 * be made and keeps the hidden main window as the owner every window must have. It writes pictures
 * into a temporary folder for this process, and at teardown it destroys both windows and removes
 * the files and the folder. Bitmap writes uncompressed one-colour pictures, so a painted pixel can
 * be compared with kPictureColor.
 */
#include "platform/win32/WindowsSupport.h"

#include "platform/MessageQueue.h"
#include "platform/PresetupWindows.h"
#include "platform/win32/MainThreadWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace tw::platform {
namespace {

// Every pixel of every test picture has this colour, and the painted check on the picture window
// compares against it.
constexpr COLORREF kPictureColor = RGB(0x20, 0x40, 0x80);
// PBM_GETBARCOLOR and PBM_GETBKCOLOR, which the headers declare only for targets newer than the engine's.
constexpr UINT kGetBarColor = WM_USER + 15, kGetBackgroundColor = WM_USER + 14;
// The text the fallback dialog must show in its item 102.
const std::string kDialogText =
    "Setup is preparing the Tarnwick Wizard which will guide you through the program "
    "setup process. Please wait.";

// A 24-bit Windows bitmap file of one colour, followed by `extra` bytes (the splash's trailer).
std::string Bitmap(int width, int height, const std::string& extra = "") {
    // Each row is padded to a multiple of 4 bytes. For width 5, (15+3)/4*4 gives 16; for widths 40
    // and 320 the 120 and 960 bytes need no padding.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string pixels;
    for (int y = 0; y < height; ++y) {
        std::string row;
        // The pixels are stored blue, green, red, the reverse of the RGB macro's order.
        for (int x = 0; x < width; ++x)
            row += {char(GetBValue(kPictureColor)), char(GetGValue(kPictureColor)),
                    char(GetRValue(kPictureColor))};
        pixels += row + std::string(stride - row.size(), '\0');
    }
    // The file header holds the total size and the pixel offset, which is the 14-byte file header
    // plus the 40-byte info header.
    BITMAPFILEHEADER file{0x4D42, DWORD(14 + 40 + pixels.size()), 0, 0, 14 + 40};
    // One plane, 24 bits per pixel, uncompressed, with the pixel byte count. The height is
    // positive, so rows run bottom-up, which a single colour makes irrelevant.
    BITMAPINFOHEADER info{40, width, height, 1, 24, BI_RGB, DWORD(pixels.size()), 0, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(&file), 14) +
           std::string(reinterpret_cast<const char*>(&info), 40) + pixels + extra;
}

struct FoundWindow {
    const char* title;
    HWND window = nullptr;
};

// Returning TRUE keeps EnumWindows going. It stops with FALSE at the first window of this process
// whose title matches exactly, and windows of other processes are skipped.
BOOL CALLBACK MatchTitle(HWND window, LPARAM found) {
    auto* wanted = reinterpret_cast<FoundWindow*>(found);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    char title[256] = {};
    ::GetWindowTextA(window, title, sizeof title);
    if (process != ::GetCurrentProcessId() || std::string(title) != wanted->title) return TRUE;
    wanted->window = window;
    return FALSE;
}

// This program's top-level window with the title, as EnumWindows and GetWindowTextA see it.
HWND TopLevelWindowTitled(const char* title) {
    // window stays null when no window matches.
    FoundWindow found{title};
    ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TitleOf(HWND window) {
    char title[256] = {};
    ::GetWindowTextA(window, title, sizeof title);
    return title;
}

TWindowRect ScreenRect(HWND window) {
    RECT rect;
    ::GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// The child's rectangle in its parent's client coordinates.
TWindowRect RectInParent(HWND child) {
    // MapWindowPoints takes the rectangle as two points, converting from screen coordinates (the
    // null window) into the parent's client coordinates.
    RECT rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// The rectangles of the window's region; none when it has no region.
std::optional<std::vector<TWindowRect>> RegionRects(HWND window) {
    // An empty region receives a copy of the window's region. GetWindowRgn returns ERROR when the
    // window has none.
    const HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    std::optional<std::vector<TWindowRect>> rects;
    if (::GetWindowRgn(window, region) != ERROR) {
        // The first call gives the byte count needed, and the RECT-typed block, rounded up by one,
        // holds at least that much. For example, a 32-byte header plus two rectangles gives 64
        // bytes, so 64/16+1 = 5 RECTs.
        std::vector<RECT> block(::GetRegionData(region, 0, nullptr) / sizeof(RECT) + 1);
        auto* data = reinterpret_cast<RGNDATA*>(block.data());
        ::GetRegionData(region, DWORD(block.size() * sizeof(RECT)), data);
        // The rectangles follow the header in Buffer, and rdh.nCount says how many there are.
        const auto* first = reinterpret_cast<const RECT*>(data->Buffer);
        rects.emplace();
        for (DWORD i = 0; i < data->rdh.nCount; ++i)
            rects->push_back({first[i].left, first[i].top, first[i].right, first[i].bottom});
    }
    ::DeleteObject(region);
    return rects;
}

// The alpha of a layered window; none when the window is not layered by alpha.
std::optional<int> LayeredAlpha(HWND window) {
    // Only a window layered purely by alpha reports a value. A window layered by colour key, or
    // one whose query fails, reports none, just like an unlayered one.
    if (!(::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED)) return std::nullopt;
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!::GetLayeredWindowAttributes(window, &key, &alpha, &flags) || flags != LWA_ALPHA)
        return std::nullopt;
    return alpha;
}

// Regions become text so expectations print readable rectangles; a missing region reads "no
// region".
std::string Describe(const std::optional<std::vector<TWindowRect>>& rects) {
    if (!rects) return "no region";
    std::string text;
    for (const TWindowRect& r : *rects)
        text += "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
                "," + std::to_string(r.Bottom) + ")";
    return text;
}

std::string Describe(const TWindowRect& r) {
    // A single rectangle uses the same text form as a one-rectangle region, so the two can be
    // compared directly.
    return Describe(std::vector<TWindowRect>{r});
}

// The bound grows to the largest right and bottom edges of the rectangles, while its left and top
// keep their initial values. For example, the splash rectangles give a right of 40 and a bottom of
// 30.
TWindowShape Shape(std::vector<TWindowRect> rects) {
    TWindowShape shape{TRegionFile::Read, {}, std::move(rects)};
    for (const TWindowRect& r : shape.Rects) {
        shape.Bound.Right = std::max(shape.Bound.Right, r.Right);
        shape.Bound.Bottom = std::max(shape.Bound.Bottom, r.Bottom);
    }
    return shape;
}

// The engine's hidden main window as the engine makes it at start, and a scratch folder for pictures. Without
// a display no window can be made, and the tests skip.
class PresetupWindows : public ::testing::Test {
protected:
    // A skip in SetUp leaves folder empty, so TearDown then removes no folder. The probe window is
    // destroyed when SetUp returns.
    void SetUp() override {
        // Without a display Wine makes no top-level window (the main window is then message-only).
        win32::UniqueWindow probe(
            ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
        if (!probe) GTEST_SKIP() << "no display: a window cannot be made";
        platform::SetMainThread();
        mainWindow = win32::MainThreadWindow();
        char temp[MAX_PATH];
        ::GetTempPathA(sizeof temp, temp);
        // The trailing backslash lets Put append bare file names.
        folder = std::string(temp) + "tw-presetup-" + std::to_string(::GetCurrentProcessId()) + "\\";
        ::CreateDirectoryA(folder.c_str(), nullptr);
    }
    // Both windows are destroyed whichever test ran, then the files recorded by Put, then the
    // folder, which must be empty first.
    void TearDown() override {
        DestroySplashWindow();
        DestroyPreparationWindow();
        for (const std::string& file : files) ::DeleteFileA(file.c_str());
        if (!folder.empty()) ::RemoveDirectoryA(folder.c_str());
    }

    // The path is recorded before writing so TearDown deletes it. The temporary stream closes at
    // the end of its statement, before the path is returned.
    std::string Put(const std::string& name, const std::string& bytes) {
        files.push_back(folder + name);
        std::ofstream(files.back(), std::ios::binary) << bytes;
        return files.back();
    }

    HWND mainWindow = nullptr;
    std::string folder;
    std::vector<std::string> files;
};

TEST_F(PresetupWindows, TheSplashTakesItsPlaceShapeAndAlpha) {
    // The picture, 40x30 with 8 trailer bytes, matches the placement's size.
    const std::string picture = Put("splash.bmp", Bitmap(40, 30, std::string(8, '\x01')));
    const TWindowRect placement{120, 90, 160, 120};
    const std::vector<TWindowRect> rects{{0, 0, 40, 10}, {5, 10, 35, 30}};
    struct Case {
        const char* name;
        TWindowShape shape;
        std::optional<uint8_t> alpha;
        std::optional<std::vector<TWindowRect>> region;
    } cases[] = {
        {"shaped and translucent", Shape(rects), 128, rects},
        {"rectangular and opaque", {}, std::nullopt, std::nullopt},
        {"a damaged region file, fully transparent", {TRegionFile::Damaged, {}, {}}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damaged region file gives no region, yet an alpha of 0 still makes the window
        // layered.
        ASSERT_TRUE(CreateSplashWindow({picture, placement, c.shape}, {1000, 50, c.alpha}));
        const HWND splash = TopLevelWindowTitled("TWSplashWindow");
        ASSERT_NE(splash, nullptr);
        EXPECT_EQ(ClassOf(splash), "TarnMainWindow");
        EXPECT_EQ(::GetWindow(splash, GW_OWNER), mainWindow);
        EXPECT_EQ(::GetWindowLongA(splash, GWL_STYLE) & (WS_POPUP | WS_CAPTION), LONG(WS_POPUP));
        EXPECT_TRUE(::IsWindowVisible(splash));
        EXPECT_EQ(Describe(ScreenRect(splash)), Describe(placement));
        EXPECT_EQ(Describe(RegionRects(splash)), Describe(c.region));
        EXPECT_EQ(LayeredAlpha(splash), c.alpha ? std::optional<int>(*c.alpha) : std::nullopt);
        // Each case destroys its splash so the next title lookup cannot find a stale window.
        DestroySplashWindow();
        EXPECT_FALSE(::IsWindow(splash));
        EXPECT_EQ(TopLevelWindowTitled("TWSplashWindow"), nullptr);
    }
}

TEST_F(PresetupWindows, ASplashPictureThatCannotBeLoadedShowsNothing) {
    const std::string notAPicture = Put("splash.bmp", "BM damaged");
    // A damaged picture and a missing file both make creation fail without leaving any window.
    EXPECT_FALSE(CreateSplashWindow({notAPicture, {0, 0, 40, 30}, {}}, {}));
    EXPECT_FALSE(CreateSplashWindow({folder + "missing.bmp", {0, 0, 40, 30}, {}}, {}));
    EXPECT_EQ(TopLevelWindowTitled("TWSplashWindow"), nullptr);
}

TEST_F(PresetupWindows, ThePictureWindowCarriesTheProgressBarInTheEnginesColours) {
    const std::string picture = Put("presetup.bmp", Bitmap(320, 200));
    const TWindowRect placement{50, 40, 370, 240};
    const std::vector<TWindowRect> rects{{0, 0, 320, 200}};
    // When the picture loads, the placement callback must never be called.
    CreatePreparationWindow("Preparing \"setup\" package...",
                            TPictureWindow{picture, placement, Shape(rects)}, [](int32_t, int32_t) {
                                ADD_FAILURE() << "the dialog was placed instead of the picture";
                                return TWindowRect{};
                            });
    const HWND window = TopLevelWindowTitled("TWPresetupWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassOf(window), "TarnMainWindow");
    EXPECT_EQ(::GetWindow(window, GW_OWNER), mainWindow);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(Describe(ScreenRect(window)), Describe(placement));
    EXPECT_EQ(Describe(RegionRects(window)), Describe(rects));
    const HDC surface = ::GetDC(window);
    // The pixel is read in client coordinates of the picture window.
    EXPECT_EQ(::GetPixel(surface, 10, 10), kPictureColor) << "the picture is painted";
    ::ReleaseDC(window, surface);

    const HWND bar = ::FindWindowExA(window, nullptr, "msctls_progress32", nullptr);
    ASSERT_NE(bar, nullptr);
    // The bar's rectangle is checked in the picture window's client coordinates.
    EXPECT_EQ(Describe(RectInParent(bar)), Describe(TWindowRect{76, 160, 76 + 167, 160 + 16}));
    EXPECT_EQ(::SendMessageA(bar, kGetBarColor, 0, 0), LRESULT(0xFFC876));
    EXPECT_EQ(::SendMessageA(bar, kGetBackgroundColor, 0, 0), LRESULT(0xFFFFEB));
    // With FALSE, PBM_GETRANGE returns the upper limit, here 100. The bar starts at 0 and follows
    // SetPreparationBar.
    EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
    SetPreparationBar(37);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 37);

    DestroyPreparationWindow();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(TopLevelWindowTitled("TWPresetupWindow"), nullptr);
}

TEST_F(PresetupWindows, TheBuiltInDialogStandsInForAMissingOrUnloadablePicture) {
    const std::string notAPicture = Put("presetup.bmp", "BM damaged");
    const std::optional<TPictureWindow> pictures[] = {std::nullopt,
                                                      TPictureWindow{notAPicture, {0, 0, 320, 200}, {}}};
    for (const std::optional<TPictureWindow>& picture : pictures) {
        SCOPED_TRACE(picture ? "unloadable picture" : "no picture");
        int32_t width = 0, height = 0;
        // The callback receives the dialog's size and returns its screen rectangle, and the test
        // checks that the dialog lands exactly there.
        CreatePreparationWindow("Preparing \"setup\" package...", picture, [&](int32_t w, int32_t h) {
            width = w, height = h;
            return TWindowRect{30, 20, 30 + w, 20 + h};
        });
        const HWND dialog = TopLevelWindowTitled("Preparing \"setup\" package...");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ClassOf(dialog), "#32770");
        EXPECT_EQ(::GetWindow(dialog, GW_OWNER), mainWindow);
        EXPECT_TRUE(::IsWindowVisible(dialog));
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        EXPECT_EQ(Describe(ScreenRect(dialog)), Describe(TWindowRect{30, 20, 30 + width, 20 + height}));
        // Item 102 holds the text, item 100 is a static control and item 101 is the progress bar.
        // SetPreparationCaption changes the dialog's own title.
        EXPECT_EQ(TitleOf(::GetDlgItem(dialog, 102)), kDialogText);
        EXPECT_EQ(ClassOf(::GetDlgItem(dialog, 100)), "Static");

        const HWND bar = ::GetDlgItem(dialog, 101);
        EXPECT_EQ(ClassOf(bar), "msctls_progress32");
        EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
        SetPreparationBar(55);
        EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 55);
        SetPreparationCaption("Preparing \"data\" package...");
        EXPECT_EQ(TitleOf(dialog), "Preparing \"data\" package...");

        DestroyPreparationWindow();
        EXPECT_FALSE(::IsWindow(dialog));
    }
}

} // namespace
} // namespace tw::platform
