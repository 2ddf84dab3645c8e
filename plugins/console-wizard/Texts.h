// The wizard's texts: the "[Name]" strings of the project's language tables (the wizard's own table first,
// then the engine's), with the English table that ships with the plug-in as the fallback.
#pragma once

#include <string>
#include <vector>

#include "EngineLink.h"

namespace wizard {

class Texts {
public:
    explicit Texts(EngineLink& engine) : engine_(engine) {}
    // The string `name` in the current language, expanded, with {0}, {1}... replaced by `arguments`.
    std::string Get(const std::string& name, const std::vector<std::string>& arguments = {}) const;

private:
    EngineLink& engine_;
};

// The English default of `name` as the plug-in ships it; "" when there is none.
std::string DefaultText(const std::string& name);

} // namespace wizard
