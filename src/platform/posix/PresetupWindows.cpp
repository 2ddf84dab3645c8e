// The preparation window and the splash on the machine: lines of the window transcript, and the progress
// bar drawn on the terminal.
#include "platform/PresetupWindows.h"

#include "platform/Console.h"
#include "platform/posix/Screen.h"

namespace tw::platform {

namespace {

// Number of cells between the brackets of the terminal bar; DrawBar scales the position onto it,
// so 50% fills 20 cells.
constexpr int kBarWidth = 40;
// The built-in dialog: 200 x 70 dialog units of an 8-point font are about 300 x 114 pixels.
constexpr int32_t kDialogWidth = 300, kDialogHeight = 114;

// State of the one open preparation window, shared by every function below. The picture flag
// records whether the window was opened with a picture, which keeps title changes out of the
// transcript.
struct Preparation {
    std::string title;
    bool picture = false;
    int position = 0;
};

// Empty while no preparation window is open; the setters and DestroyPreparationWindow then return
// without doing anything.
std::optional<Preparation> preparation;

// Formats a rectangle as width x height and top-left corner. For example, Left 10, Top 20, Right
// 310 and Bottom 134 give "300x114 at 10,20".
std::string At(const TWindowRect& rect) {
    return std::to_string(rect.Right - rect.Left) + "x" + std::to_string(rect.Bottom - rect.Top) + " at " +
           std::to_string(rect.Left) + "," + std::to_string(rect.Top);
}

// Suffix for a transcript line that describes the window's region file: nothing when there is no
// region, a note when the region could not be read, otherwise the number of rectangles.
std::string ShapeText(const TWindowShape& shape) {
    switch (shape.File) {
    case TRegionFile::Missing:
        return "";
    case TRegionFile::Damaged:
        return ", damaged region ignored";
    case TRegionFile::Read:
        break;
    }
    return ", region of " + std::to_string(shape.Rects.size()) + " rectangles";
}

// Redraws the bar in place: the leading carriage return goes back to column 0, so each call
// overwrites the previous bar. Nothing is written when stderr is not a terminal. Example: position
// 37 gives 37*40/100 = 14 '#' cells by integer division, followed by 26 spaces.
void DrawBar() {
    if (!preparation || !ErrorOutputIsTerminal()) return;
    const int filled = preparation->position * kBarWidth / 100;
    WriteStderr("\r" + preparation->title + " [" + std::string(filled, '#') +
                std::string(kBarWidth - filled, ' ') + "] " + std::to_string(preparation->position) + "%");
}

} // namespace

// Records the splash in the transcript instead of drawing it, and returns true in every case. With
// an alpha, the look reads like "opacity 80% (alpha 204)".
bool CreateSplashWindow(const TPictureWindow& picture, const TSplashLook& look) {
    const std::string lookText = look.Alpha ? "opacity " + std::to_string(look.Opacity) + "% (alpha " +
                                                  std::to_string(*look.Alpha) + ")"
                                            : "opaque";
    RecordWindow("splash: " + At(picture.Placement) + ", minimum " + std::to_string(look.MinimumMs) +
                 " ms, " + lookText + ShapeText(picture.Shape));
    return true;
}

void SplashPictureUnreadable() {
    RecordWindow("splash: damaged picture, not shown");
}

void DestroySplashWindow() {
    RecordWindow("splash: closed");
}

void CreatePreparationWindow(const std::string& title, const std::optional<TPictureWindow>& picture,
                             const TPlaceWindow& placeDialog) {
    // A new window replaces any earlier state and starts at position 0.
    preparation = Preparation{title, picture.has_value()};
    // A picture window is placed where the picture says; otherwise the caller's placement callback
    // is asked where to put a built-in dialog of the fixed size.
    if (picture)
        RecordWindow("preparation: picture " + At(picture->Placement) + ShapeText(picture->Shape));
    else
        RecordWindow("preparation: dialog \"" + title + "\" " + At(placeDialog(kDialogWidth, kDialogHeight)));
    DrawBar();
}

void SetPreparationCaption(const std::string& title) {
    if (!preparation) return;
    preparation->title = title;
    // Only a dialog's caption change goes into the transcript, since a picture window shows no
    // title; the terminal bar shows the new title either way.
    if (!preparation->picture) RecordWindow("preparation: title \"" + title + "\"");
    DrawBar();
}

void SetPreparationBar(int percent) {
    if (!preparation) return;
    preparation->position = percent;
    DrawBar();
}

void DestroyPreparationWindow() {
    if (!preparation) return;
    // Ends the bar's line so that later output starts on a fresh line; this is only needed when
    // the bar was drawn.
    if (ErrorOutputIsTerminal()) WriteStderr("\n");
    RecordWindow("preparation: closed at " + std::to_string(preparation->position) + "%");
    // After the reset, caption and bar calls are ignored until a new window is created.
    preparation.reset();
}

} // namespace tw::platform
