// The wizard's pages and its answers to the engine's events.
#include "Wizard.h"

#include <algorithm>
#include <cctype>

namespace wizard {

namespace {

using Clock = std::chrono::steady_clock;

// Any text starting with '1' is true, so "1" and "10" are true while "", "0" and " 1" are false.
bool IsTrue(const std::string& text) {
    return text.starts_with("1");
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // Only blanks and tabs are trimmed; other whitespace stays.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "C:\Program Files\Acme": a drive letter, a backslash and no character that Windows refuses in a path.
bool ValidFolder(const std::string& folder) {
    // Lengths run from 3 to 259; the check starts at index 2, so the drive's colon at index 1
    // passes but any later colon is refused, as is "C:\a/b" for its slash.
    if (folder.size() < 3 || folder.size() > 259 || !std::isalpha(static_cast<unsigned char>(folder[0])) ||
        folder[1] != ':' || folder[2] != '\\')
        return false;
    for (std::size_t i = 2; i < folder.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(folder[i]);
        if (c < 32 || std::string("<>\"|?*/:").find(static_cast<char>(c)) != std::string::npos) return false;
    }
    return true;
}

// Trailing backslashes are dropped before cutting: "C:\A\B\" gives "C:\A\", while "C:\" gives ""
// because no backslash is left.
std::string ParentFolder(const std::string& folder) {
    std::string parent = folder;
    while (!parent.empty() && parent.back() == '\\') parent.pop_back();
    const auto slash = parent.find_last_of('\\');
    return slash == std::string::npos ? "" : parent.substr(0, slash + 1);
}

} // namespace

Wizard::~Wizard() {
    Shutdown();
}

// Shared by the destructor, EV_UNLOAD and the message handler's error path; once screen_ is reset,
// a second call does nothing.
void Wizard::Shutdown() {
    if (screen_) screen_->Close("");
    screen_.reset();
}

bool Wizard::Silent() {
    // Read once: a repair sets SilentMode itself after the pages, and the progress still belongs on screen.
    if (!silent_) {
        const std::string mode = Trimmed(engine_.Variable("SilentMode"));
        // Any non-blank value other than "0" counts as silent.
        silent_ = !mode.empty() && mode != "0";
    }
    return *silent_;
}

Wizard::Mode Wizard::CurrentMode() {
    const std::string installMode = engine_.Variable("InstallMode");
    // InstallMode "1" is removal and "2" maintenance, where MaintenanceMode "2" is repair and
    // anything else is modify; every other InstallMode is a fresh install.
    if (installMode == "1") return Mode::Remove;
    if (installMode != "2") return Mode::Install;
    return engine_.Variable("MaintenanceMode") == "2" ? Mode::Repair : Mode::Modify;
}

Words Wizard::CurrentWords() const {
    // Member pointers let one loop fill all twelve fields from their string names.
    static const std::pair<std::string Words::*, const char*> kNames[] = {
        {&Words::title, "Wizard.Title"},
        {&Words::keys, "Wizard.Keys"},
        {&Words::progressKeys, "Wizard.ProgressKeys"},
        {&Words::lineKeys, "Wizard.LineKeys"},
        {&Words::defaultMark, "Wizard.Default"},
        {&Words::choice, "Wizard.Choice"},
        {&Words::number, "Wizard.Number"},
        {&Words::tooSmall, "Wizard.TooSmall"},
        {&Words::cancel, "Wizard.Cancel"},
        {&Words::yes, "Wizard.Yes"},
        {&Words::no, "Wizard.No"},
        {&Words::noInput, "Wizard.NoInput"}};
    Words words;
    for (const auto& [field, name] : kNames) words.*field = texts_.Get(name);
    return words;
}

Screen& Wizard::Display() {
    if (!screen_) {
        const bool lines = Trimmed(engine_.Variable("WizardMode")) == "lines";
        // The words are fixed when the screen opens, so a language change closes the screen and
        // the next call reopens it in the new language.
        screen_ = OpenScreen(lines, CurrentWords(), [this] { engine_.Pump(); });
    }
    return *screen_;
}

Nav Wizard::Run(Page& page, Answer& answer) {
    answer = Display().Run(page);
    return answer.nav;
}

// Back on the first page stays on it; Cancel on any page ends the run with false.
bool Wizard::RunPages(const std::vector<PageStep>& pages) {
    for (std::size_t i = 0; i < pages.size();) {
        const Nav nav = pages[i]();
        if (nav == Nav::Cancel) return false;
        if (nav == Nav::Back)
            i = i > 0 ? i - 1 : 0;
        else
            ++i;
    }
    return true;
}

int32_t Wizard::Cancel() {
    cancelled_ = true;
    // The cancellation is remembered so progress stops asking, and 1 goes back to the engine for
    // the event being handled.
    engine_.Abort();
    return 1;
}

int32_t Wizard::Handle(const std::string& name, const std::vector<std::string>& parameters) {
    // A missing parameter reads as "".
    auto parameter = [&](std::size_t i) { return i < parameters.size() ? parameters[i] : std::string(); };
    // Handled before the silent check, since the engine reports these while FeatureTree::Toggle
    // has its SetFeatureState call running.
    if (name == "EV_FEATURESTATECHANGED") {
        features_.Changed(parameter(0));
        return 0;
    }
    if (name == "EV_SELECTINSTALLMODE") return Silent() ? 0 : SelectMode();
    if (name == "EV_START") {
        // The pages show the progress: the engine's own progress line would write over them.
        if (!Silent()) engine_.SetVariable("ConsoleProgress", "0");
        return 0;
    }
    if (name == "EV_SHOWDIALOGS") {
        if (Silent()) return 0;
        // A true first parameter means the dialogs after the installation, the finish page;
        // otherwise the pages before it run.
        return IsTrue(parameter(0)) ? ShowFinish() : ShowWizard();
    }
    // In silent mode every event below is ignored.
    if (Silent()) return 0;
    if (name == "EV_BEFOREINSTALL") {
        ShowProgress("", "", 0);
    } else if (name == "EV_INSTALLPROGRESS") {
        ShowProgress(parameter(0), parameter(1), std::atoi(parameter(2).c_str()));
    } else if (name == "EV_BEFOREPROCESSITEM" && progressStarted_ && !cancelled_) {
        // Keys are checked only once progress has begun and only until a cancel has been made.
        if (screen_ && screen_->CancelRequested() && screen_->Confirm(texts_.Get("Wizard.Cancel"))) Cancel();
    } else if (name == "CM_GETACTIVEWINDOW" && screen_) {
        // A box of the engine comes next and asks on the terminal; the next page or progress takes it back.
        screen_->Suspend();
    } else if (name == "CM_SHOWSTATUSTEXT" && screen_) {
        ShowProgress(parameter(0), "", 100);
    } else if (name == "EV_QUERYREBOOT") {
        return QueryReboot();
    } else if (name == "EV_FINISH") {
        Finish(IsTrue(parameter(0)));
    } else if (name == "EV_UNLOAD") {
        Shutdown();
    }
    return 0;
}

int32_t Wizard::SelectMode() {
    // Only maintenance with no mode chosen yet shows this page; otherwise 0 lets the engine go on.
    if (engine_.Variable("InstallMode") != "2" || engine_.Variable("MaintenanceMode") != "0") return 0;
    Page page;
    page.title = texts_.Get("Wizard.Maintenance");
    page.text = texts_.Get("Wizard.MaintenanceText");
    page.canGoBack = false;
    std::vector<std::pair<std::string, std::string>> choices; // option, mode
    if (!IsTrue(engine_.Variable("DisableAddRemove")))
        choices.emplace_back(texts_.Get("Wizard.Modify"), "modify");
    if (!IsTrue(engine_.Variable("DisableRepair")))
        choices.emplace_back(texts_.Get("Wizard.Repair"), "repair");
    choices.emplace_back(texts_.Get("Wizard.Remove"), "remove");
    for (const auto& choice : choices) page.options.push_back(choice.first);
    Answer answer;
    if (Run(page, answer) == Nav::Cancel) return Cancel();
    // Clamped, so an out-of-range option picks the first or last choice; with both Modify and
    // Repair disabled, Remove is the only choice.
    const std::string& mode = choices[std::clamp<int>(answer.option, 0, choices.size() - 1)].second;
    if (mode == "remove")
        engine_.SetVariable("InstallMode", "1");
    else
        engine_.SetVariable("MaintenanceMode", mode == "repair" ? "2" : "1");
    // Run opened the screen through Display, so screen_ is set here.
    screen_->Suspend();
    return 0;
}

int32_t Wizard::ShowWizard() {
    std::vector<PageStep> pages;
    const Mode mode = CurrentMode();
    if (mode == Mode::Install) {
        const std::vector<Language> languages = engine_.Languages();
        if (languages.size() > 1) pages.push_back([this, languages] { return LanguagePage(languages); });
        // The welcome page may go back only when a language page comes before it.
        pages.push_back([this, first = pages.empty()] { return WelcomePage(first); });
        const std::string licence = Trimmed(engine_.Variable("LicenseFile"));
        if (!licence.empty()) pages.push_back([this, licence] { return LicencePage(licence); });
        if (!engine_.Variable("PswCheckHash").empty()) pages.push_back([this] { return PasswordPage(); });
        const std::vector<InstallType> types = engine_.InstallTypes();
        if (types.size() > 1) pages.push_back([this, types] { return InstallTypePage(types); });
    }
    // Loaded in every mode, so the summary can name the selected features even when no features
    // page is shown.
    features_.Load();
    if ((mode == Mode::Install || mode == Mode::Modify) && !features_.Empty())
        pages.push_back([this] { return FeaturesPage(); });
    if (mode == Mode::Install) pages.push_back([this] { return DestinationPage(); });
    pages.push_back([this] { return SummaryPage(); });
    if (!RunPages(pages)) return Cancel();
    // The engine's own checks may show message boxes: they get the terminal.
    screen_->Suspend();
    return 0;
}

Nav Wizard::LanguagePage(const std::vector<Language>& languages) {
    Page page;
    page.title = texts_.Get("Wizard.Language");
    page.text = texts_.Get("Wizard.LanguageText");
    page.canGoBack = false;
    const std::string current = engine_.Variable("LangID");
    for (std::size_t i = 0; i < languages.size(); ++i) {
        page.options.push_back(languages[i].name);
        if (languages[i].id == current) page.selected = static_cast<int>(i);
    }
    Answer answer;
    const Nav nav = Run(page, answer);
    // Only a different language is applied; closing and resetting the screen makes Display reopen
    // it with the words of the new language.
    if (nav == Nav::Next && languages[answer.option].id != current) {
        engine_.SetLanguage(languages[answer.option].id);
        // The wizard speaks the new language from the next page on.
        screen_->Close("");
        screen_.reset();
    }
    return nav;
}

Nav Wizard::WelcomePage(bool first) {
    Page page;
    page.title = texts_.Get("Wizard.Welcome");
    page.text = texts_.Get("Wizard.WelcomeText", {engine_.Expand(engine_.Variable("AppVersion"))});
    // Without a version the sentence keeps one blank where it would stand.
    for (std::size_t at; (at = page.text.find("  ")) != std::string::npos;) page.text.erase(at, 1);
    page.canGoBack = !first;
    Answer answer;
    return Run(page, answer);
}

std::string Wizard::LicenceText(const std::string& file, std::string& problem) {
    const std::string path = engine_.Expand(file);
    if (!engine_.Holds("FileExists", {path})) {
        problem = texts_.Get("Wizard.LicenceMissing", {path});
        return "";
    }
    const std::string text = engine_.Call("LoadFile", {path});
    // The engine hands texts over as C strings: a NUL byte shortens the text below the file's size.
    const long long size = std::atoll(engine_.Call("FileSize", {path}).c_str());
    const auto control = std::count_if(text.begin(), text.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f';
    });
    if (static_cast<long long>(text.size()) < size || control * 100 > static_cast<long long>(text.size())) {
        problem = texts_.Get("Wizard.LicenceBinary", {path});
        return "";
    }
    std::string clean;
    // Carriage returns are dropped so CRLF files wrap like LF files.
    for (char c : text)
        if (c != '\r') clean += c;
    return clean;
}

Nav Wizard::LicencePage(const std::string& file) {
    Page page;
    page.title = texts_.Get("Wizard.Licence");
    std::string problem;
    const std::string licence = LicenceText(file, problem);
    page.text = texts_.Get("Wizard.LicenceText") + "\n\n" + (problem.empty() ? licence : problem);
    page.options = {texts_.Get("Wizard.LicenceAccept"), texts_.Get("Wizard.LicenceDecline")};
    for (;;) {
        Answer answer;
        const Nav nav = Run(page, answer);
        // Declining keeps the user on the page with a notice; only acceptance (option 0), Back or
        // Cancel leave it.
        if (nav != Nav::Next || answer.option == 0) return nav;
        page.notice = texts_.Get("Wizard.LicenceRefused");
    }
}

Nav Wizard::PasswordPage() {
    Page page;
    page.title = texts_.Get("Wizard.Password");
    page.text = texts_.Get("Wizard.PasswordText");
    page.label = texts_.Get("Wizard.PasswordLabel");
    page.secret = true;
    for (;;) {
        Answer answer;
        const Nav nav = Run(page, answer);
        if (nav != Nav::Next) return nav;
        if (engine_.SetPassword(answer.value) && engine_.PasswordValid()) return nav;
        // A refused password clears the field and shows a notice, and the page repeats until it is
        // accepted, or Back or Cancel is chosen.
        page.value.clear();
        page.notice = texts_.Get("Wizard.PasswordWrong");
    }
}

Nav Wizard::InstallTypePage(const std::vector<InstallType>& types) {
    Page page;
    page.title = texts_.Get("Wizard.InstallType");
    page.text = texts_.Get("Wizard.InstallTypeText");
    // The active type becomes the default row, and the page changes the type only when another row
    // is chosen.
    const std::string active = engine_.Call("ActiveInstallType");
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string option = types[i].name + " (" + SizeText(engine_.InstallTypeSizeKB(types[i].id)) + ")";
        if (!types[i].description.empty()) option += ": " + types[i].description;
        page.options.push_back(option);
        if (types[i].id == active) page.selected = static_cast<int>(i);
    }
    Answer answer;
    const Nav nav = Run(page, answer);
    if (nav == Nav::Next && types[answer.option].id != active)
        engine_.SetInstallType(types[answer.option].id);
    return nav;
}

std::string Wizard::SpaceLine() {
    const std::string folder = engine_.Expand(engine_.Variable("InstallPath"));
    // Only "C:" is kept when the second character is a colon; otherwise the whole path is asked
    // about, with a backslash added.
    const std::string drive = folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) : folder;
    const int64_t free = engine_.FreeSpaceKB(drive + "\\");
    return texts_.Get("Wizard.Space",
                      {SizeText(engine_.SetupSizeKB()), drive, free < 0 ? std::string("?") : SizeText(free)});
}

Nav Wizard::FeaturesPage() {
    Page page;
    page.title = texts_.Get("Wizard.Features");
    page.text = texts_.Get("Wizard.FeaturesText");
    // Reloaded on every entry, so the rows show what the engine holds after the earlier pages.
    features_.Load();
    // The screen calls these again after each toggle, so the rows and the space line follow the
    // new states.
    page.rows = [this] { return features_.Rows(); };
    page.toggle = [this](int index) { return features_.Toggle(index); };
    page.footer = [this] { return SpaceLine(); };
    Answer answer;
    return Run(page, answer);
}

std::string Wizard::CheckDestination(const std::string& folder) {
    if (!ValidFolder(folder)) return texts_.Get("Wizard.BadFolder", {folder});
    // ValidFolder guarantees a drive letter, colon and backslash first, so this is like "C:\".
    const std::string drive = folder.substr(0, 3);
    if (!engine_.Holds("FolderExists", {drive})) return texts_.Get("Wizard.NoDrive", {drive.substr(0, 2)});
    const int64_t needed = engine_.SetupSizeKB(), free = engine_.FreeSpaceKB(drive);
    // The installation itself needs strictly more free space than it will use.
    if (free >= 0 && free <= needed)
        return texts_.Get("Wizard.NoSpace", {drive.substr(0, 2), SizeText(needed), SizeText(free)});
    std::string existing = folder;
    while (!existing.empty() && !engine_.Holds("FolderExists", {existing})) existing = ParentFolder(existing);
    if (existing.empty()) existing = drive;
    if (existing.back() != '\\') existing += '\\';
    const std::string probe = existing + "~twwizard.tmp";
    // Writing is tested by saving an empty file and checking that it exists; it is deleted at
    // once.
    engine_.Call("SaveFile", {probe, ""});
    const bool writable = engine_.Holds("FileExists", {probe});
    if (writable) engine_.Call("DeleteFile", {probe});
    return writable ? "" : texts_.Get("Wizard.NotWritable", {existing});
}

Nav Wizard::DestinationPage() {
    Page page;
    page.title = texts_.Get("Wizard.Destination");
    page.text = texts_.Get("Wizard.DestinationText");
    page.label = texts_.Get("Wizard.DestinationLabel");
    page.value = engine_.Expand(engine_.Variable("InstallPath"));
    page.footer = [this] { return SpaceLine(); };
    for (;;) {
        Answer answer;
        const Nav nav = Run(page, answer);
        if (nav != Nav::Next) return nav;
        // The typed value is expanded and trimmed, and trailing backslashes go except the drive's
        // own: "C:\App\\" becomes "C:\App", while "C:\" stays.
        std::string folder = Trimmed(engine_.Expand(answer.value));
        while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
        page.notice = CheckDestination(folder);
        if (page.notice.empty()) {
            engine_.SetVariable("InstallPath", folder);
            return nav;
        }
        // A refused folder stays in the field in its cleaned form for editing.
        page.value = folder;
    }
}

Nav Wizard::SummaryPage() {
    Page page;
    const Mode mode = CurrentMode();
    const std::string folder = engine_.Expand(engine_.Variable("InstallPath"));
    page.title = texts_.Get("Wizard.Summary");
    // Repair and removal show one sentence naming the folder; install and modify list type,
    // features, folder and size.
    if (mode == Mode::Repair || mode == Mode::Remove) {
        page.text = texts_.Get(mode == Mode::Repair ? "Wizard.RepairText" : "Wizard.RemoveText", {folder});
    } else {
        std::vector<std::string> lines{texts_.Get("Wizard.SummaryText"), ""};
        const std::string active = engine_.Call("ActiveInstallType");
        for (const InstallType& type : engine_.InstallTypes())
            if (type.id == active) lines.push_back(texts_.Get("Wizard.SummaryType", {type.name}));
        std::string names;
        // These are the states after the last toggle, as the tree refreshes them on every switch.
        for (const std::string& name : features_.SelectedNames()) names += (names.empty() ? "" : ", ") + name;
        if (!features_.Empty()) lines.push_back(texts_.Get("Wizard.SummaryFeatures", {names}));
        lines.push_back(texts_.Get("Wizard.SummaryFolder", {folder}));
        lines.push_back(texts_.Get("Wizard.SummarySize", {SizeText(engine_.SetupSizeKB())}));
        for (const std::string& line : lines) page.text += line + "\n";
    }
    Answer answer;
    return Run(page, answer);
}

std::string Wizard::TimeLeft(int percent) {
    // No estimate at 0%, where the division would fail, or at 100%.
    if (percent < 1 || percent >= 100) return "";
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - progressStart_).count();
    // Elapsed time scales by the share left: 40 s at 20% gives 40 * 80 / 20 = 160 s, shown as "3
    // min" because minutes round up; the result is never below 1 s.
    const long long left = std::max<long long>(1, elapsed * (100 - percent) / percent);
    const std::string amount =
        left < 60 ? std::to_string(left) + " s" : std::to_string((left + 59) / 60) + " min";
    return texts_.Get("Wizard.TimeLeft", {amount});
}

void Wizard::ShowProgress(const std::string& status, const std::string& item, int percent) {
    // The clock starts at the first progress call, which EV_BEFOREINSTALL makes with 0%.
    if (!progressStarted_) {
        progressStarted_ = true;
        progressStart_ = Clock::now();
    }
    const std::string title =
        texts_.Get(CurrentMode() == Mode::Remove ? "Wizard.Removing" : "Wizard.Installing");
    Display().Progress(title, status, item, percent, TimeLeft(percent));
    // Checked on every progress event; once a cancel is confirmed, later events no longer ask.
    if (!cancelled_ && screen_->CancelRequested() && screen_->Confirm(texts_.Get("Wizard.Cancel"))) Cancel();
}

std::string Wizard::DoneText() {
    static const char* const kDone[] = {"Wizard.FinishText", "Wizard.ModifyDone", "Wizard.RepairDone",
                                        "Wizard.RemoveDone"};
    // Indexed by the Mode value, so this array must keep the order of Mode's numbering.
    return texts_.Get(kDone[static_cast<int>(CurrentMode())]);
}

int32_t Wizard::ShowFinish() {
    Page page;
    page.title = texts_.Get("Wizard.Finish");
    page.text = DoneText();
    page.canGoBack = false;
    // With a restart pending the user picks now or later; later (option 1) clears Reboot, and
    // restartAsked_ keeps QueryReboot from asking again.
    const bool restart = IsTrue(engine_.Variable("Reboot"));
    if (restart) {
        page.text += "\n\n" + texts_.Get("Wizard.RestartText");
        page.options = {texts_.Get("Wizard.RestartNow"), texts_.Get("Wizard.RestartLater")};
    }
    Answer answer;
    if (Run(page, answer) == Nav::Cancel) return Cancel();
    if (restart) {
        restartAsked_ = true;
        if (answer.option == 1) engine_.SetVariable("Reboot", "0");
    }
    return 0;
}

int32_t Wizard::QueryReboot() {
    // The question is asked at most once per wizard, whether here or on the finish page.
    if (restartAsked_) return 0;
    restartAsked_ = true;
    Page page;
    page.title = texts_.Get("Wizard.Restart");
    page.text = texts_.Get("Wizard.RestartText");
    page.options = {texts_.Get("Wizard.RestartNow"), texts_.Get("Wizard.RestartLater")};
    page.canGoBack = false;
    Answer answer;
    // Cancelling this question only keeps the restart for later: the product is installed.
    if (Run(page, answer) != Nav::Next || answer.option == 1) engine_.SetVariable("Reboot", "0");
    return 0;
}

void Wizard::Finish(bool success) {
    // Without a screen nothing was shown, so no last line is printed.
    if (!screen_) return;
    // The last line tells of success, a cancel by the user, or a failure.
    const std::string last = success      ? DoneText()
                             : cancelled_ ? texts_.Get("Wizard.Cancelled")
                                          : texts_.Get("Wizard.Failed");
    screen_->Close(last);
    screen_.reset();
}

} // namespace wizard
