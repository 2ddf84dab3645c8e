// `tarnwick xml format FILE`: parses a file with the engine's XML dialect and prints the tree written back,
// or the parser's message.
#include <cstdio>

#include "Command.h"
#include "FileArgument.h"
#include "xml/nvXMLParser.h"

namespace tw::tool {

// Parses the document a file argument names into `tag`; false after printing the parser's message on
// stderr. Shared by the commands that take documents.
bool ParseDocumentFile(const std::string& path, xml::TXMLTag& tag) {
    const std::string text = ReadFileArgument(path);
    try {
        tag.LoadFromText(text);
        return true;
    } catch (const xml::TXMLParserError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
}

namespace {

int FormatXml(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError{"expects one FILE"};
    xml::TXMLTag tag;
    if (!ParseDocumentFile(arguments[0], tag)) return 1;
    const std::string written = tag.GetText(0);
    std::fwrite(written.data(), 1, written.size(), stdout);
    return 0;
}

const Registration xmlFormat{"xml format", "FILE",
                             "parse FILE with the engine's XML dialect and print the tree written back",
                             FormatXml};

} // namespace
} // namespace tw::tool
