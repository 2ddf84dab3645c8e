// Loads any bytes as stored choices the way a maintenance run does, whole documents only: what loads is
// saved and, once settled, loads again to the same text, and that text cut short before its root's end tag is
// refused.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"
#include "project/TWMainDatabase.h"
#include "xml/nvXMLParser.h"

namespace {

using tw::project::TtwSilentSettings;
using tw::xml::TXMLEnd;
using tw::xml::TXMLParserError;
using tw::xml::TXMLTag;

// The settings of a whole document with the settings' root; false for any other text.
bool LoadWhole(std::string_view text, TtwSilentSettings& settings) {
    TXMLTag root;
    try {
        root.LoadFromText(text, TXMLEnd::RequireRootEnd);
    } catch (const TXMLParserError&) {
        return false;
    }
    if (!tw::SameText(root.Name(), TtwSilentSettings::RootElement)) return false;
    settings.Assign(root);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TtwSilentSettings settings;
    if (!LoadWhole(std::string_view(reinterpret_cast<const char*>(data), size), settings)) return 0;
    // A list that the input opened but left empty is saved as an empty element, which loads as no list:
    // the text settles after one more round, and from then on loads to the same text.
    TtwSilentSettings settled;
    if (!LoadWhole(settings.SaveToText(TtwSilentSettings::RootElement), settled)) std::abort();
    const std::string saved = settled.SaveToText(TtwSilentSettings::RootElement);
    TtwSilentSettings again;
    if (!LoadWhole(saved, again) || again.SaveToText(TtwSilentSettings::RootElement) != saved) std::abort();
    const std::size_t endTag = saved.rfind('<');
    TtwSilentSettings cut;
    if (endTag != std::string::npos && LoadWhole(std::string_view(saved).substr(0, size % (endTag + 1)), cut))
        std::abort();
    return 0;
}
