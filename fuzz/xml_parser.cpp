// Parses any bytes as the XML dialect; a tree that parses is written back, and the written text must parse.
// Written once more, the text must then stay as it is (the first writing may still join text nodes that
// a dropped declaration had separated).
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
    TXMLTag again;
    again.LoadFromText(tag.GetText());
    const std::string text = again.GetText();
    TXMLTag third;
    third.LoadFromText(text);
    if (third.GetText() != text) std::abort();
    return 0;
}
