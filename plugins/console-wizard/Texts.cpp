// String lookup through the engine's text expansion, which searches the plug-in's table before the engine's.
#include "Texts.h"

#include <map>

#include "strings.inc" // kDefaultStrings: strings.xml of this folder

namespace wizard {

namespace {

// Parsed on first use and kept for the life of the process; a function-local static is initialized
// only once, even across threads.
const std::map<std::string, std::string>& Defaults() {
    static const std::map<std::string, std::string> defaults = [] {
        std::map<std::string, std::string> table;
        // Each string is one element <param name="..." value="..."/>; the file writes no escapes.
        const std::string text = kDefaultStrings, name = "<param name=\"", value = "\" value=\"";
        // The scan resumes after each value's closing quote; a name with no value marker after it,
        // or a value without a closing quote, ends the scan.
        for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos;) {
            const std::size_t nameEnd = text.find(value, at);
            if (nameEnd == std::string::npos) break;
            const std::size_t valueEnd = text.find('"', nameEnd + value.size());
            if (valueEnd == std::string::npos) break;
            // emplace keeps the first entry when a name appears twice.
            table.emplace(text.substr(at + name.size(), nameEnd - at - name.size()),
                          text.substr(nameEnd + value.size(), valueEnd - nameEnd - value.size()));
            at = valueEnd;
        }
        return table;
    }();
    return defaults;
}

std::string Fill(std::string text, const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        // The search resumes after the inserted text, so an argument containing its own mark is
        // not replaced again; marks are filled in order, so "{1}" inside argument 0 is still
        // replaced by argument 1.
        for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += arguments[i].size())
            text.replace(at, mark.size(), arguments[i]);
    }
    return text;
}

} // namespace

std::string DefaultText(const std::string& name) {
    const auto found = Defaults().find(name);
    return found == Defaults().end() ? std::string() : found->second;
}

std::string Texts::Get(const std::string& name, const std::vector<std::string>& arguments) const {
    // An expansion that returns the reference unchanged means no table knows the name; the shipped
    // English default is expanded instead, and an unknown name gives "".
    const std::string reference = "[" + name + "]";
    std::string text = engine_.Expand(reference);
    if (text == reference) text = engine_.Expand(DefaultText(name));
    return Fill(text, arguments);
}

} // namespace wizard
