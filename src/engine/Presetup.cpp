// What the preparation window and the splash picture show, where and for how long.
#include "engine/Presetup.h"

#include <chrono>
#include <optional>

#include "engine/MainWnd.h"
#include "engine/Pictures.h"
#include "platform/MessageQueue.h"
#include "platform/PresetupWindows.h"
#include "system/nvFileUtils.h"
#include "system/nvUtils.h"

namespace tw::engine {

namespace {

using Clock = std::chrono::steady_clock;

// Pixels between a corner-placed window and the work area's right and bottom edges.
constexpr int kCornerGap = 20;

// CloseSplash keeps the splash until `shown` plus `minimumMs` has passed.
struct Splash {
    uint32_t minimumMs = 0;
    Clock::time_point shown;
};

// The last title and progress sent to the window, so that repeating either makes no platform call.
struct Preparation {
    std::string title;
    int position = 0;
};

// Shared by all the functions below: a value is present exactly while its window is shown.
std::optional<Splash> splash;
std::optional<Preparation> preparation;

platform::TWindowRect WindowRect(const TtwRect& rect) {
    return {rect.Left, rect.Top, rect.Right, rect.Bottom};
}

// The shape that the region file gives a picture window.
platform::TWindowShape ShapeOf(const std::string& regionPath) {
    platform::TWindowShape shape;
    // Without a region file the window keeps the default shape. A file that exists but does not
    // read as a region is marked Damaged.
    if (system::GetFileSize(regionPath) < 0) return shape;
    const std::optional<TtwRegion> region = LoadRegionFile(regionPath);
    if (!region) {
        shape.File = platform::TRegionFile::Damaged;
        return shape;
    }
    shape.File = platform::TRegionFile::Read;
    shape.Bound = WindowRect(region->Bound);
    for (const TtwRect& rect : region->Rects) shape.Rects.push_back(WindowRect(rect));
    return shape;
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
    // A dot only counts when it lies after the last backslash. So "C:\tmp\s.bmp" gives
    // "C:\tmp\s.rgn", while "C:\a.b\s" gives "C:\a.b\s.rgn".
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('\\');
    return (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path
                                                                                    : path.substr(0, dot)) +
           extension;
}

// Where a window of the size goes: centred in the work area, or in its bottom right corner.
platform::TWindowRect Place(int32_t width, int32_t height, bool corner) {
    const system::TRect area = system::GetWorkArea();
    platform::TWindowRect rect;
    // In a 1920 by 1040 work area at the origin, a 400 by 300 window centres at (760, 370). In the
    // corner it goes to (1920 - 20 - 400, 1040 - 20 - 300) = (1500, 720).
    rect.Left = corner ? area.Right - kCornerGap - width : area.Left + (area.Right - area.Left - width) / 2;
    rect.Top = corner ? area.Bottom - kCornerGap - height : area.Top + (area.Bottom - area.Top - height) / 2;
    rect.Right = rect.Left + width, rect.Bottom = rect.Top + height;
    return rect;
}

// round(opacity x 2.55), halves to even, in whole numbers.
uint8_t Alpha(uint32_t opacity) {
    // For 40 percent: 10200 / 100 gives 102 with rest 0. For 50: 127 rest 50, and 127 is odd, so
    // the result is 128. For 30: 76 rest 50, which stays 76.
    const uint32_t scaled = opacity * 255;
    uint32_t alpha = scaled / 100;
    const uint32_t rest = scaled % 100;
    if (rest > 50 || (rest == 50 && alpha % 2 == 1)) ++alpha;
    return static_cast<uint8_t>(alpha);
}

// The splash is translucent only below full opacity, and only on the systems where the engine looks for
// layered windows.
std::optional<uint8_t> SplashAlpha(uint32_t opacity) {
    const system::TOSVersion os = system::GetOSVersion();
    // No alpha means the splash is shown opaque.
    if (opacity >= 100 || (os.Kind != system::osWin2000 && os.Kind != system::osWinXP)) return std::nullopt;
    return Alpha(opacity);
}

} // namespace

void ShowSplash(const std::string& bitmapPath) {
    const std::string bytes = system::ReadWholeFile(bitmapPath);
    const std::optional<TtwBitmapInfo> picture = ReadBitmap(bytes);
    if (!picture || bytes.size() < 8) {
        platform::SplashPictureUnreadable();
        return;
    }
    auto trailer = [&](std::size_t from) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[from + i]);
        return value;
    };
    // Both trailer fields are little-endian like the bitmap's. The earlier one is in seconds, so 3
    // becomes 3000 ms.
    const uint32_t opacity = trailer(bytes.size() - 4);
    const platform::TSplashLook look{trailer(bytes.size() - 8) * 1000, opacity, SplashAlpha(opacity)};
    const platform::TPictureWindow window{bitmapPath, Place(picture->Width, picture->Height, false),
                                          ShapeOf(ChangeExtension(bitmapPath, ".rgn"))};
    // The state is set only when the window was created. Otherwise SplashVisible stays false and
    // CloseSplash returns at once.
    if (platform::CreateSplashWindow(window, look)) splash = Splash{look.MinimumMs, Clock::now()};
}

bool SplashVisible() {
    return splash.has_value();
}

void CloseSplash() {
    if (!splash) return;
    const auto until = splash->shown + std::chrono::milliseconds(splash->minimumMs);
    while (Clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // Waits in slices of 1 to 100 ms while answering the main window's queue, so a session end
        // is still handled. For example, 250 ms left waits 100, 100 and 50.
        platform::WaitForMessages(static_cast<uint32_t>(std::max<int64_t>(1, std::min<int64_t>(left, 100))));
        ProcessMainWindowMessages();
    }
    splash.reset();
    platform::DestroySplashWindow();
}

std::string PreparationTitle(const std::string& packageFileName) {
    return "Preparing \"" + packageFileName + "\" package...";
}

void ShowPreparationWindow(const std::string& tempPath, const std::string& title) {
    // A second call while the window is shown changes nothing, not even the title.
    if (preparation) return;
    preparation = Preparation{title};
    // While the splash is shown, the preparation window goes to the bottom right corner instead of
    // the centre.
    const bool corner = SplashVisible();
    std::optional<platform::TPictureWindow> window;
    const std::string bitmapPath = tempPath + "presetup.bmp";
    // A picture window is used only when presetup.bmp reads as a bitmap. Otherwise the platform
    // gets no picture and the placer to size its own dialog.
    if (const std::optional<TtwBitmapInfo> picture = ReadBitmap(system::ReadWholeFile(bitmapPath)))
        window = platform::TPictureWindow{bitmapPath, Place(picture->Width, picture->Height, corner),
                                          ShapeOf(tempPath + "presetup.rgn")};
    platform::CreatePreparationWindow(
        title, window, [corner](int32_t width, int32_t height) { return Place(width, height, corner); });
    ProcessMainWindowMessages();
}

bool PreparationWindowVisible() {
    return preparation.has_value();
}

void SetPreparationWindowTitle(const std::string& title) {
    if (!preparation || preparation->title == title) return;
    preparation->title = title;
    platform::SetPreparationCaption(title);
}

void SetPreparationProgress(int percent) {
    // Messages are processed on every call, even when the percentage is unchanged or no window is
    // shown.
    ProcessMainWindowMessages();
    if (!preparation || percent == preparation->position) return;
    preparation->position = percent;
    platform::SetPreparationBar(percent);
}

void ClosePreparationWindow() {
    if (preparation) {
        platform::DestroyPreparationWindow();
        preparation.reset();
    }
    // Runs even without a preparation window, so the splash still waits out its minimum time.
    CloseSplash();
}

} // namespace tw::engine
