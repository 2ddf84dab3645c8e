// The preparation window and the splash picture shown while a package's presetup files are extracted: what
// they show, where and for how long. The windows themselves are the platform's (platform/PresetupWindows.h).
#pragma once

#include <string>

namespace tw::engine {

// Shows the splash picture (a bitmap with an 8-byte trailer: minimum display time in seconds, opacity in
// percent); a damaged picture shows nothing.
void ShowSplash(const std::string& bitmapPath);
bool SplashVisible();
// Closes the splash once it has been visible for its minimum time.
void CloseSplash();

// The preparation window's title for a package: "Preparing "NAME" package...".
std::string PreparationTitle(const std::string& packageFileName);
// Shows the preparation window of a package: its "presetup.bmp" picture when the package has a sound one,
// else the built-in dialog with the title.
void ShowPreparationWindow(const std::string& tempPath, const std::string& title);
bool PreparationWindowVisible();
void SetPreparationWindowTitle(const std::string& title);
void SetPreparationProgress(int percent);
// Closes the preparation window, then the splash.
void ClosePreparationWindow();

} // namespace tw::engine
