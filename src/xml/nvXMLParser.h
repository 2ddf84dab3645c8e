// The XML tag tree of the engine's documents: nodes, the single-pass parser of the engine's XML dialect, the
// indented writer, and load and save through the machine's files.
//
// The dialect is not XML: names are letters, digits, '-' and '_'; tag names are kept in lower case;
// attribute values must be quoted and know one escape, "&#x" with two hexadecimal digits; text is neither
// escaped nor decoded; the parse ends at the end tag of the first element.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw::xml {

// Elements nest at most this deep below the root. A deeper document is refused with a parser error, so
// that the recursive walks of the object layer stay well within the stack and the indented text written
// back stays in proportion to the input.
constexpr int MaxTagDepth = 1000;

// A syntax error, with the message of the parser and its " Line %d, position %d." suffix.
class TXMLParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when an object is asked to copy itself into a kind of object it does not know.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The copy protocol shared by tags and persistent objects: `Assign` copies from a source, and a source that
// the destination does not know is asked to assign itself to it instead.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual void Assign(const TPersistent& source) { source.AssignTo(*this); }
    // Fills `destination` from this object; the default knows no destination and throws EConvertError.
    virtual void AssignTo(TPersistent& destination) const;
    virtual std::string ClassName() const = 0;
};

enum TXMLTagKind : uint8_t { xkElement, xkText, xkComment };

// What a text that ends before its root element is closed gives. The dialect keeps what was read. A
// document that the engine wrote itself and must read back whole (the state of a suspended run) asks for
// the root's end tag, so that a file cut short is refused instead of loading as a smaller document.
enum class TXMLEnd { KeepWhatWasRead, RequireRootEnd };

class TXMLTag;
class TXMLTextParser;

// The children of one tag, in document order; the list owns them.
class TXMLTagList {
public:
    explicit TXMLTagList(TXMLTag* owner) : Owner(owner) {}
    ~TXMLTagList() { Clear(); }
    TXMLTagList(const TXMLTagList&) = delete;
    TXMLTagList& operator=(const TXMLTagList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TXMLTag& operator[](int index) const { return *items_[index]; }
    // Appends the tag, makes Owner its parent and answers its index.
    int AddChild(std::unique_ptr<TXMLTag> tag);
    // Destroys every item with its subtree (level by level, so that no depth exhausts the stack).
    void Clear();

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    TXMLTag* const Owner;

private:
    std::vector<std::unique_ptr<TXMLTag>> items_;
};

class TXMLTag : public TPersistent {
public:
    TXMLTag() = default;
    TXMLTag(const TXMLTag&) = delete;
    TXMLTag& operator=(const TXMLTag&) = delete;

    TXMLTagKind Kind = xkElement;
    TXMLTag* Parent = nullptr;
    TXMLTagList Children{this};
    // One "name=value" entry per attribute, in document order; duplicates are kept.
    std::vector<std::string> Attributes;
    std::string Text;
    // Where the parser met the element's '<' (1-based); 0 for the root, text and comments.
    int32_t Column = 0;
    int32_t Line = 0;

    const std::string& Name() const { return name_; }
    // Stores the name in lower case.
    void SetName(std::string_view name);
    // Empties name, text, attributes and children and makes the node an element.
    void Clear();

    // Parses `text` into this node, which becomes the document's root element. Throws TXMLParserError, also
    // for a text that ends inside an element when `end` requires the root's end tag.
    void LoadFromText(std::string_view text, TXMLEnd end = TXMLEnd::KeepWhatWasRead);
    // The node and its subtree as indented text, lines ended by CR LF.
    std::string GetText(int depth = 0) const;
    std::string GetAttributesText() const;
    // Reads a file of the machine; false when it is missing or unreadable. Syntax errors throw.
    bool LoadFromFile(std::string_view fileName, TXMLEnd end = TXMLEnd::KeepWhatWasRead);
    // Replaces a file of the machine with GetText(); false for a node without name or a failed write.
    bool SaveToFile(std::string_view fileName) const;

    // From a tag: a deep copy (Line and Column excepted). Any other source assigns itself to the tag.
    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TXMLTag"; }

private:
    friend class TXMLTextParser; // appends to the names it reads
    void CopyNode(const TXMLTag& source);

    std::string name_;
};

// The name and value parts of an attribute entry: before and after its first '='.
std::string_view AttributeName(std::string_view entry);
std::string_view AttributeValue(std::string_view entry);

// Decodes "&#xHH" sequences (scanning backwards, so a decoded character is never decoded again) and trims.
std::string UnescapeAttributeValue(std::string_view value);
// Writes the characters that may not stand in a quoted value (controls, '&', 127-191, the quote) as "&#xHH;".
std::string EscapeAttributeValue(std::string_view value, char quote);

// The text without leading and trailing characters of codes up to 32.
std::string_view TrimText(std::string_view text);

} // namespace tw::xml
