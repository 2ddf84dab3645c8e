// Writing a tag tree back as text: one node per line, indented by depth with tabs, CR LF line ends.
#include <algorithm>
#include <cstdio>

#include "xml/nvXMLParser.h"

namespace tw::xml {

namespace {

constexpr std::string_view LineEnd = "\r\n";

void AppendIndent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(std::max(depth, 0)), '\t');
}

// Writes the node itself (a whole line for text, comments and empty elements, the start tag otherwise) and
// answers whether its children and end tag must follow.
bool AppendNodeStart(std::string& out, const TXMLTag& tag, int depth) {
    if (tag.Kind != xkElement) {
        if (TrimText(tag.Text).empty()) return false;
        if (tag.Kind == xkComment) out += "<!--";
        out += tag.Text;
        if (tag.Kind == xkComment) out += "-->";
        out += LineEnd;
        return false;
    }
    if (tag.Name().empty()) return false;
    AppendIndent(out, depth);
    out += '<';
    out += tag.Name();
    out += ' ';
    out += tag.GetAttributesText();
    while (static_cast<unsigned char>(out.back()) <= 32) out.pop_back();
    if (tag.Children.Count() == 0) {
        out += "/>";
        out += LineEnd;
        return false;
    }
    out += '>';
    out += LineEnd;
    return true;
}

void AppendEndTag(std::string& out, const TXMLTag& tag, int depth) {
    AppendIndent(out, depth);
    out += "</";
    out += tag.Name();
    out += '>';
    out += LineEnd;
}

} // namespace

std::string TXMLTag::GetText(int depth) const {
    std::string out;
    // An explicit stack of open elements and the index of the next child of each replaces recursion.
    struct Open {
        const TXMLTag* tag;
        int nextChild;
        int depth;
    };
    std::vector<Open> open;
    if (AppendNodeStart(out, *this, depth)) open.push_back({this, 0, depth});
    while (!open.empty()) {
        Open& top = open.back();
        if (top.nextChild == top.tag->Children.Count()) {
            AppendEndTag(out, *top.tag, top.depth);
            open.pop_back();
            continue;
        }
        const TXMLTag& child = top.tag->Children[top.nextChild++];
        const int childDepth = top.depth + 1;
        if (AppendNodeStart(out, child, childDepth)) open.push_back({&child, 0, childDepth});
    }
    return out;
}

std::string_view AttributeName(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

std::string_view AttributeValue(std::string_view entry) {
    const std::size_t equals = entry.find('=');
    return equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
}

std::string TXMLTag::GetAttributesText() const {
    std::string text;
    for (const std::string& entry : Attributes) {
        const std::string_view value = AttributeValue(entry);
        const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
        text += AttributeName(entry);
        text += '=';
        text += quote;
        text += EscapeAttributeValue(value, quote);
        text += quote;
        text += ' ';
    }
    return std::string(TrimText(text));
}

std::string EscapeAttributeValue(std::string_view value, char quote) {
    std::string text;
    text.reserve(value.size());
    for (char c : value) {
        const auto code = static_cast<unsigned char>(c);
        // NUL is escaped like the other controls rather than ending the value, so no byte is lost.
        if (code < 32 || code == '&' || (code >= 127 && code <= 191) || c == quote) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "&#x%02X;", code);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace tw::xml
