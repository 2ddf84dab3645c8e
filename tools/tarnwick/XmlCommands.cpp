// `tarnwick xml format FILE`: parses a host file with the engine's XML dialect and prints the tree written
// back, or the parser's message.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Command.h"
#include "xml/nvXMLParser.h"

namespace tw::tool {

// Reads a document the author names on the command line (a host path; no machine is involved). Shared by the
// commands that take documents.
std::string ReadHostDocument(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return text;
}

// Parses a host document into `tag`; false after printing the parser's message on stderr.
bool ParseHostDocument(const std::string& path, xml::TXMLTag& tag) {
    const std::string text = ReadHostDocument(path);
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
    if (!ParseHostDocument(arguments[0], tag)) return 1;
    const std::string written = tag.GetText(0);
    std::fwrite(written.data(), 1, written.size(), stdout);
    return 0;
}

const Registration xmlFormat{"xml format", "FILE",
                             "parse FILE with the engine's XML dialect and print the tree written back",
                             FormatXml};

} // namespace
} // namespace tw::tool
