// The state files of a suspended run, the suspension, the registration of the continuation and the
// services that plug them into the main sequence.
#include "engine/Resume.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>
#include <utility>
#include <vector>

#include "engine/RunState.h"
#include "package/Password.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvUtils.h"

namespace tw::engine {

namespace {

constexpr const char* kRunOnceKey = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

struct TStateFile {
    const char* name;
    std::string_view root;
    xml::TXMLObject& object;
};

// The four documents of the state, in their fixed order.
std::vector<TStateFile> StateFiles(TtwRunState& state) {
    return {{kStateFileNames[0], project::TtwMainDatabase::RootElement, state.Database},
            {kStateFileNames[1], install::TInstallActions::RootElement, state.Actions},
            {kStateFileNames[2], install::TUninstallData::RootElement, state.UninstallData},
            {kStateFileNames[3], project::TFeaturesList::RootElement, state.FeaturesList}};
}

// While the database is written, it holds no password and no variable that holds the password (a state
// file is plain text on the disk), and the folder the setup was started from is written like a variable of
// the project, so the continuation keeps it.
class TStateView {
public:
    explicit TStateView(project::TtwMainDatabase& database)
        : database_(database), password_(std::exchange(database.Password, {})) {
        if (!password_.empty()) HideVariables(*database.Variables);
        for (int i = 0; !password_.empty() && i < database.Packages->Count(); ++i)
            HideVariables(*(*database.Packages)[i].Variables);
        sourcePath_ = database.Variables->FindVariable("SourcePath");
        if (sourcePath_ && sourcePath_->Predefined)
            sourcePath_->Predefined = false;
        else
            sourcePath_ = nullptr;
    }
    ~TStateView() {
        database_.Password = password_;
        for (auto& [variable, value] : hidden_) variable->Value = std::move(value);
        if (sourcePath_) sourcePath_->Predefined = true;
    }
    TStateView(const TStateView&) = delete;
    TStateView& operator=(const TStateView&) = delete;

private:
    void HideVariables(project::TtwVariables& variables) {
        for (int i = 0; i < variables.Count(); ++i)
            if (package::RevealsPassword(variables[i].Value, password_))
                hidden_.emplace_back(&variables[i], std::exchange(variables[i].Value, {}));
    }

    project::TtwMainDatabase& database_;
    std::string password_;
    std::vector<std::pair<project::TtwVariable*, std::string>> hidden_;
    project::TtwVariable* sourcePath_ = nullptr;
};

// A new run identifier: 128 bits from the system's random source, in hexadecimal.
std::string NewRunID() {
    std::random_device source;
    std::string id;
    for (int word = 0; word < 4; ++word) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", unsigned(source()));
        id += hex;
    }
    return id;
}

// Whether the name has the form the engine gives its run folders (MakeUniqueName without prefix).
bool IsRunFolderName(std::string_view name) {
    return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'V') || (c >= 'a' && c <= 'v');
           });
}

// The name of a new RunOnce value: "tw" and a random number, drawn again while the name is taken.
std::string NewRunOnceName() {
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int32_t> number(0, 2147483646);
    std::string name;
    do name = "tw" + std::to_string(number(generator));
    while (system::RegValueExists(kRunOnceKey, name));
    return name;
}

} // namespace

bool SaveStateFiles(TtwRunState& state) {
    const TStateView view(state.Database);
    for (const TStateFile& file : StateFiles(state))
        if (!system::WriteFileAtomically(state.TempFolder + file.name, file.object.SaveToText(file.root)))
            return false;
    return system::WriteFileAtomically(state.TempFolder + kRunIDFileName, state.RunID);
}

bool LoadStateFiles(TtwRunState& state, const std::string& folder) {
    try {
        for (const TStateFile& file : StateFiles(state))
            if (!file.object.LoadFromFile(folder + file.name, file.root, xml::TXMLEnd::RequireRootEnd))
                return false;
    } catch (const std::exception&) {
        return false; // a damaged document, or one cut short
    }
    return true;
}

std::string CheckedResumeFolder(const std::string& switchValue, const std::string& runID) {
    const std::string folder = system::RemoveBackslash(platform::GetFullPathName(switchValue));
    const auto slash = folder.find_last_of('\\');
    if (folder.empty() || slash == std::string::npos) return {};
    const uint32_t attributes = platform::GetFileAttributes(folder);
    const bool realFolder = attributes != platform::INVALID_FILE_ATTRIBUTES &&
                            (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) &&
                            !(attributes & platform::FILE_ATTRIBUTE_REPARSE_POINT);
    if (!realFolder || !SameText(folder.substr(0, slash + 1), system::GetTempFolder()) ||
        !IsRunFolderName(std::string_view(folder).substr(slash + 1)))
        return {};
    const std::string stored = system::ReadWholeFile(folder + "\\" + kRunIDFileName);
    return !runID.empty() && stored == runID ? folder + "\\" : std::string();
}

void SuspendForResume(TtwRunState& state, project::TtwInstallState stage, const std::string& stageData) {
    state.RunID = NewRunID();
    state.Database.InstallState = stage;
    state.Database.InstallStateData = stageData;
    // A state that cannot be written shows when the continuation cannot read it.
    SaveStateFiles(state);
    state.Suspended = true;
}

std::string ResumeCommandLine(const std::string& copy, const std::string& tempFolder,
                              const std::string& exeName, const std::string& runID) {
    // No backslash before a closing quote: it would escape the quote.
    std::string folder = tempFolder;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return "\"" + copy + "\" /resume:\"" + folder + "\" /exename:\"" + exeName + "\" /runid:" + runID;
}

bool RegisterResume(TtwRunState& state) {
    const std::string temp = system::GetTempFolder();
    const std::string copy = temp + system::MakeUniqueName(temp, "tw", ".exe", true);
    if (!system::CopyFile(state.TempFolder + "Resume.exe", copy)) {
        system::ShowMessageBox("Error", "Cannot prepare for resuming.",
                               platform::MB_OK | platform::MB_ICONHAND);
        return false;
    }
    system::WriteRegString(kRunOnceKey, NewRunOnceName(),
                           ResumeCommandLine(copy, state.TempFolder, state.ExeName, state.RunID));
    return true;
}

void AddResumeServices(TtwEngineServices& services) {
    services.LoadStateFiles = [](const std::string& folder) {
        TtwRunState* state = CurrentRunState();
        return state && LoadStateFiles(*state, folder);
    };
    services.SuspendForResume = [](int stage, const std::string& data) {
        if (TtwRunState* state = CurrentRunState())
            SuspendForResume(*state, project::TtwInstallState(stage), data);
    };
    services.FinishRun = [finish = services.FinishRun] {
        TtwRunState* state = CurrentRunState();
        if (finish && !finish()) return false;
        return !state || !state->Suspended || RegisterResume(*state);
    };
    // The predefined variables are computed again, but the source stays the folder the setup was started
    // from, not the folder of the engine copy.
    services.DefineStartVariables = [compute = services.DefineStartVariables] {
        TtwRunState* state = CurrentRunState();
        const project::TtwVariable* saved =
            state && state->Resuming ? state->Database.Variables->FindVariable("SourcePath") : nullptr;
        const std::string source = saved ? saved->Value : std::string();
        if (compute) compute();
        if (!source.empty()) project::SetPredefinedPath(&state->Database, "SourcePath", source);
    };
}

} // namespace tw::engine
