// Loads any bytes as a project document (the class chosen by the root element, the project database by
// default), saves it back, and checks that the saved text parses again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"
#include "project/TWClasses.h"

namespace {

std::unique_ptr<tw::xml::TXMLObject> ObjectFor(std::string_view root) {
    using namespace tw::project;
    if (tw::SameText(root, "languages")) return std::make_unique<TtwLngTables>();
    if (tw::SameText(root, "silentsettings")) return std::make_unique<TtwSilentSettings>();
    if (tw::SameText(root, "variables")) return std::make_unique<TtwVariables>();
    if (tw::SameText(root, "actions")) return std::make_unique<TtwActions>();
    return std::make_unique<TtwMainDatabase>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tw::xml::TXMLTag tag;
    try {
        tag.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tw::xml::TXMLParserError&) {
        return 0;
    }
    const std::unique_ptr<tw::xml::TXMLObject> object = ObjectFor(tag.Name());
    object->Assign(tag);
    const std::string saved = object->SaveToText("root");
    tw::xml::TXMLTag again;
    try {
        again.LoadFromText(saved);
    } catch (const tw::xml::TXMLParserError&) {
        std::abort();
    }
    return 0;
}
