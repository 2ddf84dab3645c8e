// The console progress of an installation run.
#include "engine/InstallProgress.h"

#include <cstdio>

namespace tw::engine {

namespace {

// The number of cells in the bar: at 50 percent, int(0.5 * 24) gives 12 '#' cells followed by 12
// '.' cells.
constexpr int kBarWidth = 24;
constexpr size_t kItemWidth = 40;

// Divides by 1024 twice and prints one decimal, so 1572864 bytes becomes "1.5 MB".
std::string Megabytes(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// The end of a long path, which names the file.
std::string Shortened(const std::string& item) {
    // An item of up to 40 characters stays as it is; a longer one keeps its last 37 characters
    // behind "...", so the result is exactly 40 characters.
    return item.size() <= kItemWidth ? item : "..." + item.substr(item.size() - (kItemWidth - 3));
}

} // namespace

TInstallProgress::TInstallProgress(bool terminal, bool logLines) : terminal_(terminal), logLines_(logLines) {}

TInstallProgress::~TInstallProgress() {
    // Ends the line that was redrawn with '\r', so later output on standard error starts on a
    // fresh line.
    if (drawn_ && terminal_) std::fputc('\n', stderr);
}

std::string TInstallProgress::Line(int64_t position, int64_t total, double secondsSoFar,
                                   const std::string& item) {
    // A position past the total is clamped to a full bar, and a total of zero or less gives an
    // empty bar with no estimate.
    const double fraction = total > 0 ? std::min(1.0, double(position) / double(total)) : 0.0;
    const int filled = int(fraction * kBarWidth);
    std::string line =
        "[" + std::string(size_t(filled), '#') + std::string(size_t(kBarWidth - filled), '.') + "]";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%4d%%", int(fraction * 100));
    line += percent;
    line += "  " + Megabytes(position) + " of " + Megabytes(total);
    if (fraction > 0.0 && fraction < 1.0 && secondsSoFar >= 1.0) {
        // The time left assumes a steady rate: 30 seconds at 25 percent gives 30 * 0.75 / 0.25 =
        // 90 seconds, shown as "1:30 left".
        const int left = int(secondsSoFar * (1.0 - fraction) / fraction + 0.5);
        char eta[32];
        std::snprintf(eta, sizeof eta, "  %d:%02d left", left / 60, left % 60);
        line += eta;
    }
    if (!item.empty()) line += "  " + Shortened(item);
    return line;
}

void TInstallProgress::Show(int64_t position, int64_t total, const std::string& item) {
    if (!terminal_ && !logLines_) return;
    // Unclamped and used only to notice a change. start_ is set when the object is built, so the
    // elapsed time counts from then.
    const int percent = total > 0 ? int(double(position) / double(total) * 100) : 0;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (terminal_) {
        // A terminal is redrawn at most ten times a second, and whenever the percentage changes.
        if (percent == lastPercent_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
        // Padding to 100 columns makes a shorter line overwrite the tail of a longer line drawn
        // before it.
        std::fprintf(stderr, "\r%-100s", Line(position, total, seconds, item).c_str());
        std::fflush(stderr);
    } else {
        // Log lines are written only when the whole percentage changes, with no time limit.
        if (percent == lastPercent_) return;
        std::fprintf(stderr, "%s\n", Line(position, total, seconds, item).c_str());
    }
    drawn_ = true;
    lastPercent_ = percent;
    lastDrawn_ = now;
}

} // namespace tw::engine
