// The progress of an installation run on the console: one bar on standard error with the current file, the
// bytes and an estimate of the time left when it is a terminal; one line per percent when the variable
// LogProgress is true and it is not; nothing otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tw::engine {

class TInstallProgress {
public:
    TInstallProgress(bool terminal, bool logLines);
    ~TInstallProgress();
    TInstallProgress(const TInstallProgress&) = delete;
    TInstallProgress& operator=(const TInstallProgress&) = delete;

    // The run's position and total (bytes plus item weights), and the file or item being handled.
    void Show(int64_t position, int64_t total, const std::string& item);

    // The line as drawn: bar, percentage, position, estimate and item (exposed for tests).
    static std::string Line(int64_t position, int64_t total, double secondsSoFar, const std::string& item);

private:
    bool terminal_, logLines_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    std::string lastItem_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
};

} // namespace tw::engine
