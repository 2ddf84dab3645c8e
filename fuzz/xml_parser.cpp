// Parses any bytes as the XML dialect; a tree that parses is written back, and the written text must parse,
// also when the root's end is required (the writer closes every element). Written once more, the text must
// then stay as it is (the first writing may still join text nodes that a dropped declaration had
// separated). A text that reaches its root's end parses alike whether that end is required or not.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xml/nvXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tw::xml::TXMLEnd;
    using tw::xml::TXMLTag;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    TXMLTag tag;
    try {
        tag.LoadFromText(input);
    } catch (const tw::xml::TXMLParserError&) {
        return 0;
    }
    TXMLTag required;
    try {
        required.LoadFromText(input, TXMLEnd::RequireRootEnd);
        if (required.GetText() != tag.GetText()) std::abort();
    } catch (const tw::xml::TXMLParserError&) {
        // cut short: only the lenient reading takes it
    }
    TXMLTag again;
    again.LoadFromText(tag.GetText(), TXMLEnd::RequireRootEnd);
    const std::string text = again.GetText();
    TXMLTag third;
    third.LoadFromText(text);
    if (third.GetText() != text) std::abort();
    return 0;
}
