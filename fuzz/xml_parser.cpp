// Parses any bytes as the XML dialect; a tree that parses is written back, and that text must parse to
// the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xml/nvXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tw::xml::TXMLTag;
    TXMLTag tag;
    try {
        tag.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tw::xml::TXMLParserError&) {
        return 0;
    }
    const std::string text = tag.GetText();
    TXMLTag again;
    again.LoadFromText(text);
    if (again.GetText() != text) std::abort();
    return 0;
}
