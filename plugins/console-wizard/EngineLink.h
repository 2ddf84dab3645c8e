// The wizard's side of the engine's function table: each call sends one engine command with fresh
// parameter blocks and reads the answer, so the pages never touch blocks themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarnwick/plugin.h"

namespace wizard {

struct Language {
    std::string id, name;
};

struct Feature {
    std::string id, name, description, parent;
    bool required = false;
    int depth = 0;
};

struct InstallType {
    std::string id, name, description;
};

class EngineLink {
public:
    void Attach(const TtwStartupInfo& info) { engine_ = info; }

    std::string Variable(const std::string& name);
    void SetVariable(const std::string& name, const std::string& value);
    std::string Expand(const std::string& text);
    // A built-in function of the expression language called by the engine; the arguments travel in
    // variables, so no text typed by the user is ever read as part of an expression.
    std::string Call(const std::string& function, const std::vector<std::string>& arguments = {});
    bool Holds(const std::string& function, const std::vector<std::string>& arguments) {
        return Call(function, arguments).starts_with("1");
    }

    std::vector<Language> Languages();
    bool SetLanguage(const std::string& id);
    std::vector<Feature> Features();
    int FeatureState(const std::string& id);
    bool SetFeatureState(const std::string& id, bool selected);
    int64_t FeatureSizeKB(const std::string& id);
    int64_t SetupSizeKB();
    int64_t InstallTypeSizeKB(const std::string& id);
    std::vector<InstallType> InstallTypes();
    bool SetInstallType(const std::string& id);
    bool SetPassword(const std::string& password);
    bool PasswordValid();
    void Abort();
    // Free kilobytes of the drive that holds `folder`; -1 when the engine cannot tell.
    int64_t FreeSpaceKB(const std::string& folder);
    // Lets the engine's main window answer what waits for it (a session end) while a page waits for keys.
    void Pump();

private:
    using Values = std::vector<std::string>;
    struct Reply {
        int32_t result = 0;
        Values values;
    };
    // Walks one of the engine's lists: asks for "" first, then for the identifier that value `next` of each
    // answer names, until it is empty; `visit` sees each answer's values.
    void Walk(int32_t command, std::size_t next, const std::function<void(const Values&)>& visit);
    Reply Command(int32_t message, const std::vector<std::string>& texts,
                  const std::vector<int32_t>& numbers = {});
    Reply Request(const char* name, const std::vector<std::string>& texts);
    Reply Send(int32_t message, int32_t input);
    int32_t Block(const std::vector<std::string>& texts, const std::vector<int32_t>& numbers);

    TtwStartupInfo engine_{};
};

} // namespace wizard
