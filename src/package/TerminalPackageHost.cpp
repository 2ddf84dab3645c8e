// The stand-in preparation window: a one-line progress bar on standard error, drawn only on a terminal.
#include <chrono>
#include <cstdio>
#include <thread>

#include "package/PackageHost.h"
#include "platform/Console.h"

namespace tw::package {

namespace {

// '\r' returns to the start of the line, so each call overwrites the bar. At 50 percent, filled is
// 50 * 30 / 100 = 15, giving 15 '#' and 15 spaces.
void Draw(const std::string& title, int percent) {
    if (!platform::ErrorOutputIsTerminal()) return;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", title.c_str(), std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent);
    std::fflush(stderr);
}

} // namespace

void TTerminalPackageHost::ShowPreparation() {
    visible_ = true;
    Draw(title_, percent_);
}

void TTerminalPackageHost::SetPreparationProgress(int percent) {
    // The value is kept while the bar is hidden, so ShowPreparation draws the latest one.
    percent_ = percent;
    if (visible_) Draw(title_, percent_);
}

void TTerminalPackageHost::ClosePreparation() {
    // Ends the bar's line so that later output starts on a fresh line. Nothing is written off a
    // terminal, where no bar was drawn.
    if (visible_ && platform::ErrorOutputIsTerminal()) std::fprintf(stderr, "\n");
    visible_ = false;
}

void TTerminalPackageHost::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace tw::package
