// The engine's side of package preparation.
#include "engine/EnginePackageHost.h"

#include <chrono>

#include "engine/MainWnd.h"
#include "engine/Presetup.h"
#include "engine/RunState.h"
#include "platform/MessageQueue.h"
#include "tarnwick/plugin.h"

namespace tw::engine {

// Copies the run's executable name, temporary folder and unpack module path into the host and
// returns it. Callers can then write PackageHost.Synced() inline, so every package step starts
// with the current paths.
TtwEnginePackageHost& TtwEnginePackageHost::Synced() {
    ExeName = state_.ExeName;
    TempFolder = state_.TempFolder;
    UnpackModulePath = state_.UnpackModulePath;
    return *this;
}

int TtwEnginePackageHost::GetPackage(const std::string& fileName, const std::string& folder,
                                     std::string& newFolder) {
    const int output = state_.Blocks.CreateBlock();
    const int input = state_.Blocks.CreateBlock({fileName, folder});
    // The plug-ins get the file name and folder in the input block; only a result of 1 makes the
    // engine read string 0 of the output block as the new folder.
    const int result = state_.Plugins.Dispatch(0, EV_GETPACKAGE, input, output, true, false);
    if (result == 1) newFolder = state_.Blocks.GetString(output, 0);
    // The output block is destroyed on every result, after its string has been read.
    state_.Blocks.DestroyBlock(output);
    return result;
}

void TtwEnginePackageHost::AbortInstall() {
    engine::AbortInstall(state_);
}

void TtwEnginePackageHost::SetPreparationTitle(const std::string& title) {
    // Kept so ShowPreparation can open the window with the same title later.
    title_ = title;
    SetPreparationWindowTitle(title);
}

bool TtwEnginePackageHost::PreparationVisible() const {
    return PreparationWindowVisible();
}

// The window shows the picture of the package being extracted: the first one not prepared yet.
void TtwEnginePackageHost::ShowPreparation() {
    project::TtwPackages& packages = *state_.Database.Packages;
    // Packages are scanned in order. If all of them are prepared, no window is shown.
    for (int i = 0; i < packages.Count(); ++i)
        if (!packages[i].Prepared) return ShowPreparationWindow(packages[i].TempPath, title_);
}

void TtwEnginePackageHost::SetPreparationProgress(int percent) {
    engine::SetPreparationProgress(percent);
}

void TtwEnginePackageHost::ClosePreparation() {
    ClosePreparationWindow();
}

bool TtwEnginePackageHost::SplashVisible() const {
    return engine::SplashVisible();
}

void TtwEnginePackageHost::ShowSplash(const std::string& bitmapPath) {
    engine::ShowSplash(bitmapPath);
}

// Keeps the main window responsive during the pause rather than blocking it. Each wait can return
// early when a message arrives, and the loop then checks the deadline again. A zero or negative
// time returns at once, because now is not before the deadline.
void TtwEnginePackageHost::Sleep(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        platform::WaitForMessages(static_cast<uint32_t>(milliseconds));
        ProcessMainWindowMessages();
    }
}

} // namespace tw::engine
