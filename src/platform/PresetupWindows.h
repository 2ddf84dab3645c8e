// The windows the engine shows while it prepares a package: the splash picture and the preparation window
// with its progress bar (the package's picture or the built-in dialog). The engine decides what to show,
// where and for how long; these put it on the screen. On Windows they are windows of the main thread owned
// by the hidden main window; on the machine each one is a line of the window transcript and the progress
// bar is drawn on the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::platform {

struct TWindowRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What the region file beside a picture gave: no file, a file that holds no region, or a region.
enum class TRegionFile { Missing, Damaged, Read };

// A picture window's shape: the region's rectangles (as an RGNDATA block lists them, in window coordinates)
// when its file was read; otherwise the window stays rectangular.
struct TWindowShape {
    TRegionFile File = TRegionFile::Missing;
    TWindowRect Bound;
    std::vector<TWindowRect> Rects;
};

struct TPictureWindow {
    std::string BitmapPath; // a Windows bitmap file; bytes after the picture are ignored
    TWindowRect Placement;  // the picture's size at its place on the screen
    TWindowShape Shape;
};

struct TSplashLook {
    uint32_t MinimumMs = 0;       // how long the engine keeps it at least (the machine notes it)
    uint32_t Opacity = 100;       // in percent, as the picture gives it (the machine notes it)
    std::optional<uint8_t> Alpha; // translucent with this alpha when set; opaque otherwise
};

// Shows the splash picture; false when the bitmap cannot be loaded (nothing is shown then). On Windows the
// translucency needs SetLayeredWindowAttributes; without it the splash is opaque.
bool CreateSplashWindow(const TPictureWindow& picture, const TSplashLook& look);
// The splash picture cannot be read, so none is shown (the machine notes it).
void SplashPictureUnreadable();
void DestroySplashWindow();

// Where a window of the size goes on the screen.
using TPlaceWindow = std::function<TWindowRect(int32_t width, int32_t height)>;

// Shows the preparation window with its progress bar at 0 of 0..100: the picture when one is given and it
// can be loaded, else the built-in dialog titled `title` and placed by `placeDialog` from its size. The
// title is also what the terminal's progress line shows.
void CreatePreparationWindow(const std::string& title, const std::optional<TPictureWindow>& picture,
                             const TPlaceWindow& placeDialog);
void SetPreparationCaption(const std::string& title);
// Moves the progress bar to `percent`.
void SetPreparationBar(int percent);
void DestroyPreparationWindow();

} // namespace tw::platform
