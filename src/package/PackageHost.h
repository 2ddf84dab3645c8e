// What the package steps need from the rest of the engine: the run's paths, the media prompt's event, the
// abort, and the preparation and splash windows. The engine plugs in its own; TTerminalPackageHost stands
// in with a progress bar on the terminal and no plug-ins.
#pragma once

#include <string>

namespace tw::package {

class TPackageHost {
public:
    virtual ~TPackageHost() = default;

    // The run state: the setup file, the run's temporary folder (with trailing backslash), the module.
    std::string ExeName, TempFolder, UnpackModulePath;

    // EV_GETPACKAGE (broadcast flag clear) with the file name and folder; the dispatcher's result. With the
    // result 1, `newFolder` holds the output block's first string.
    virtual int GetPackage(const std::string& fileName, const std::string& folder,
                           std::string& newFolder) = 0;
    virtual void AbortInstall() = 0;

    virtual void SetPreparationTitle(const std::string& title) = 0;
    virtual bool PreparationVisible() const = 0;
    virtual void ShowPreparation() = 0;
    virtual void SetPreparationProgress(int percent) = 0;
    // Closes the preparation window, then the splash once it has been visible for its minimum time.
    virtual void ClosePreparation() = 0;
    virtual bool SplashVisible() const = 0;
    virtual void ShowSplash(const std::string& bitmapPath) = 0;
    virtual void Sleep(int milliseconds) = 0;
};

// No plug-ins (a missing package aborts), a progress bar on standard error when it is a terminal, no splash.
class TTerminalPackageHost : public TPackageHost {
public:
    int GetPackage(const std::string&, const std::string&, std::string&) override { return 0; }
    void AbortInstall() override { Aborted = true; }
    void SetPreparationTitle(const std::string& title) override { title_ = title; }
    bool PreparationVisible() const override { return visible_; }
    void ShowPreparation() override;
    void SetPreparationProgress(int percent) override;
    void ClosePreparation() override;
    bool SplashVisible() const override { return false; }
    void ShowSplash(const std::string&) override {}
    void Sleep(int milliseconds) override;

    bool Aborted = false;

private:
    std::string title_;
    bool visible_ = false;
    int percent_ = 0;
};

} // namespace tw::package
