// The preparation and splash windows on the machine.
#include "engine/Presetup.h"

#include <chrono>
#include <optional>

#include "engine/MainWnd.h"
#include "engine/Pictures.h"
#include "platform/MessageQueue.h"
#include "platform/Screen.h"
#include "system/nvFileUtils.h"
#include "system/nvUtils.h"

namespace tw::engine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBarWidth = 40;
constexpr int kCornerGap = 20;

struct Splash {
    TtwBitmapInfo picture;
    uint32_t minimumMs = 0;
    Clock::time_point shown;
};

struct Preparation {
    std::string title;
    int position = -1;
    bool picture = false;
};

std::optional<Splash> splash;
std::optional<Preparation> preparation;

std::string RegionText(const std::string& path) {
    if (system::GetFileSize(path) < 0) return "";
    const std::optional<TtwRegion> region = LoadRegionFile(path);
    if (!region) return ", damaged region ignored";
    return ", region of " + std::to_string(region->Rects.size()) + " rectangles";
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('\\');
    return (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path
                                                                                    : path.substr(0, dot)) +
           extension;
}

// Where a window of the size goes: centred in the work area, or in its bottom right corner.
system::TRect Place(int32_t width, int32_t height, bool corner) {
    const system::TRect area = system::GetWorkArea();
    system::TRect rect;
    rect.Left = corner ? area.Right - kCornerGap - width : area.Left + (area.Right - area.Left - width) / 2;
    rect.Top = corner ? area.Bottom - kCornerGap - height : area.Top + (area.Bottom - area.Top - height) / 2;
    rect.Right = rect.Left + width, rect.Bottom = rect.Top + height;
    return rect;
}

std::string At(const system::TRect& rect) {
    return std::to_string(rect.Right - rect.Left) + "x" + std::to_string(rect.Bottom - rect.Top) + " at " +
           std::to_string(rect.Left) + "," + std::to_string(rect.Top);
}

// round(opacity x 2.55), halves to even, in whole numbers.
uint32_t Alpha(uint32_t opacity) {
    const uint64_t scaled = uint64_t(opacity) * 255;
    uint64_t alpha = scaled / 100;
    const uint64_t rest = scaled % 100;
    if (rest > 50 || (rest == 50 && alpha % 2 == 1)) ++alpha;
    return static_cast<uint32_t>(alpha);
}

void DrawBar() {
    if (!preparation || !platform::StderrIsTerminal()) return;
    const int filled = preparation->position * kBarWidth / 100;
    platform::WriteStderr("\r" + preparation->title + " [" + std::string(filled, '#') +
                          std::string(kBarWidth - filled, ' ') + "] " +
                          std::to_string(preparation->position) + "%");
}

} // namespace

void ShowSplash(const std::string& bitmapPath) {
    const std::string bytes = system::ReadWholeFile(bitmapPath);
    const std::optional<TtwBitmapInfo> picture = ReadBitmap(bytes);
    if (!picture || bytes.size() < 8) {
        platform::RecordWindow("splash: damaged picture, not shown");
        return;
    }
    auto trailer = [&](std::size_t from) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[from + i]);
        return value;
    };
    splash = Splash{*picture, trailer(bytes.size() - 8) * 1000, Clock::now()};
    const uint32_t opacity = trailer(bytes.size() - 4);
    const system::TOSVersion os = system::GetOSVersion();
    const bool layered = opacity < 100 && (os.Kind == system::osWin2000 || os.Kind == system::osWinXP);
    const std::string look =
        layered ? "opacity " + std::to_string(opacity) + "% (alpha " + std::to_string(Alpha(opacity)) + ")"
                : "opaque";
    platform::RecordWindow("splash: " + At(Place(picture->Width, picture->Height, false)) + ", minimum " +
                           std::to_string(splash->minimumMs) + " ms, " + look +
                           RegionText(ChangeExtension(bitmapPath, ".rgn")));
}

bool SplashVisible() {
    return splash.has_value();
}

void CloseSplash() {
    if (!splash) return;
    const auto until = splash->shown + std::chrono::milliseconds(splash->minimumMs);
    while (Clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        platform::WaitForMessages(static_cast<uint32_t>(std::max<int64_t>(1, std::min<int64_t>(left, 100))));
        ProcessMainWindowMessages();
    }
    splash.reset();
    platform::RecordWindow("splash: closed");
}

std::string PreparationTitle(const std::string& packageFileName) {
    return "Preparing \"" + packageFileName + "\" package...";
}

void ShowPreparationWindow(const std::string& tempPath, const std::string& title) {
    if (preparation) return;
    preparation = Preparation{title};
    const std::optional<TtwBitmapInfo> picture = ReadBitmap(system::ReadWholeFile(tempPath + "presetup.bmp"));
    const bool corner = SplashVisible();
    if (picture) {
        preparation->picture = true;
        platform::RecordWindow("preparation: picture " + At(Place(picture->Width, picture->Height, corner)) +
                               RegionText(tempPath + "presetup.rgn"));
    } else {
        // The built-in dialog: 200 x 70 dialog units of an 8-point font are about 300 x 114 pixels.
        platform::RecordWindow("preparation: dialog \"" + preparation->title + "\" " +
                               At(Place(300, 114, corner)));
    }
    SetPreparationProgress(0);
}

bool PreparationWindowVisible() {
    return preparation.has_value();
}

void SetPreparationWindowTitle(const std::string& title) {
    if (!preparation || preparation->title == title) return;
    preparation->title = title;
    if (!preparation->picture) platform::RecordWindow("preparation: title \"" + preparation->title + "\"");
    DrawBar();
}

void SetPreparationProgress(int percent) {
    ProcessMainWindowMessages();
    if (!preparation || percent == preparation->position) return;
    preparation->position = percent;
    DrawBar();
}

void ClosePreparationWindow() {
    if (preparation) {
        if (platform::StderrIsTerminal()) platform::WriteStderr("\n");
        platform::RecordWindow("preparation: closed at " + std::to_string(preparation->position) + "%");
        preparation.reset();
    }
    CloseSplash();
}

} // namespace tw::engine
