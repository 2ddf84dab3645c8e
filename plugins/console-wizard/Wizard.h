// The console wizard: answers the engine's events with pages. A fresh installation shows language,
// welcome, licence, password, install type, features, destination and summary before the files are
// installed, then progress and the finish page; an installed product first offers modify, repair and remove.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineLink.h"
#include "FeatureTree.h"
#include "Screen.h"
#include "Texts.h"

namespace wizard {

class Wizard {
public:
    explicit Wizard(EngineLink& engine) : engine_(engine), texts_(engine), features_(engine, texts_) {}
    ~Wizard();

    // The answer to one message from the engine.
    int32_t Handle(const std::string& name, const std::vector<std::string>& parameters);
    // Gives the terminal back after a failure inside the wizard.
    void Shutdown();

private:
    enum class Mode { Install, Modify, Repair, Remove };
    using PageStep = std::function<Nav()>;

    bool Silent();
    Mode CurrentMode();
    Screen& Display();
    Words CurrentWords() const;
    Nav Run(Page& page, Answer& answer);
    bool RunPages(const std::vector<PageStep>& pages);
    int32_t Cancel();

    int32_t SelectMode();
    int32_t ShowWizard();
    int32_t ShowFinish();
    int32_t QueryReboot();
    void ShowProgress(const std::string& status, const std::string& item, int percent);
    void Finish(bool success);

    Nav LanguagePage(const std::vector<Language>& languages);
    Nav WelcomePage(bool first);
    Nav LicencePage(const std::string& file);
    Nav PasswordPage();
    Nav InstallTypePage(const std::vector<InstallType>& types);
    Nav FeaturesPage();
    Nav DestinationPage();
    Nav SummaryPage();
    std::string LicenceText(const std::string& file, std::string& problem);
    std::string CheckDestination(const std::string& folder);
    std::string SpaceLine();
    std::string TimeLeft(int percent);
    // What the finish page says about the run's mode.
    std::string DoneText();

    EngineLink& engine_;
    Texts texts_;
    FeatureTree features_;
    std::unique_ptr<Screen> screen_;
    std::optional<bool> silent_;
    bool cancelled_ = false;
    bool restartAsked_ = false;
    bool progressStarted_ = false;
    std::chrono::steady_clock::time_point progressStart_;
};

} // namespace wizard
