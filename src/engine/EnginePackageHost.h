// The package steps' view of the engine: the run's paths, the media prompt through the dispatcher, the
// abort, and the engine's own preparation and splash windows.
#pragma once

#include "package/PackageHost.h"

namespace tw::engine {

struct TtwRunState;

class TtwEnginePackageHost : public package::TPackageHost {
public:
    explicit TtwEnginePackageHost(TtwRunState& state) : state_(state) {}

    // Takes the run's paths before each package step.
    TtwEnginePackageHost& Synced();

    int GetPackage(const std::string& fileName, const std::string& folder, std::string& newFolder) override;
    void AbortInstall() override;
    void SetPreparationTitle(const std::string& title) override;
    bool PreparationVisible() const override;
    void ShowPreparation() override;
    void SetPreparationProgress(int percent) override;
    void ClosePreparation() override;
    bool SplashVisible() const override;
    void ShowSplash(const std::string& bitmapPath) override;
    void Sleep(int milliseconds) override;

private:
    TtwRunState& state_;
    std::string title_;
};

} // namespace tw::engine
