// The single-pass parser of the XML dialect: a state machine over the characters of the text that builds
// the tag tree as it goes, and the decoding of attribute values.
#include "xml/nvXMLParser.h"

#include <array>
#include <cstdio>

#include "platform/AsciiCase.h"

namespace tw::xml {

namespace {

// Text gathers character data inside elements; TagOpen follows a '<'; Bang and BangHyphen accept
// only the "<!--" that opens a comment; Comment runs to the first "--"; Declaration skips a
// "<?...?>" part without storing it.
enum class State {
    Text,
    TagOpen,
    TagName,
    EndName,
    Close,
    AttributeName,
    Equals,
    ValueOpen,
    Value,
    AfterValue,
    Bang,
    BangHyphen,
    Comment,
    CommentEnd,
    Declaration,
    DeclarationEnd,
};

// What a state asks of the loop after acting on a character.
enum class Next { Advance, StepBack, Finish };

// Bytes allowed in names: ASCII letters, digits, '-' and '_'. Every byte above 127 is excluded.
constexpr std::array<bool, 256> MakeNameCharTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_';
    return table;
}
constexpr std::array<bool, 256> NameChars = MakeNameCharTable();

// The cast to unsigned char makes bytes above 127 index 128 to 255 of the table rather than a
// negative slot.
bool IsNameChar(char c) {
    return NameChars[static_cast<unsigned char>(c)];
}

// Answers -1 for anything that is not a hexadecimal digit, in either case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Line and position of a 1-based character index: lines count LFs before it, positions the characters
// other than CR since the last LF.
std::string PositionSuffix(std::string_view text, std::size_t index) {
    int line = 1;
    int position = 0;
    // The min keeps an index past the end, such as the one FailUnclosed passes, inside the text.
    const std::size_t end = std::min(index - 1, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            position = 0;
        } else if (text[i] != '\r') {
            ++position;
        }
    }
    // Past the end nothing is added, so the position is the one just after the last character of
    // the last line.
    if (index <= text.size()) ++position;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, " Line %d, position %d.", line, position);
    return suffix;
}

// Tabs, LFs and CRs become spaces, so the collapse rule treats any run of white space as a single
// space.
char Normalise(char raw) {
    return raw == '\t' || raw == '\n' || raw == '\r' ? ' ' : raw;
}

} // namespace

// current_ is the open element that receives children and attributes; it is null until the first
// start tag. root_ becomes the document's first element itself, with no new node made for it.
class TXMLTextParser {
public:
    TXMLTextParser(TXMLTag& root, std::string_view text) : root_(root), text_(text) {}

    // Parses the text; false when it ended before the root element was closed.
    bool Run() {
        // SkimRun takes a run of plain text or value characters in one go and stops at the '<' or
        // closing quote. That delimiter then goes through Examine, and skimming resumes after it.
        for (std::size_t i = SkimRun(0); i < text_.size(); i = SkimRun(i + 1)) {
            const char raw = text_[i];
            Count(raw);
            // Once the root is closed, whatever follows in the text is ignored.
            if (!Examine(i, raw)) return true;
        }
        // Reaching the end counts as complete only when no element was opened, as with an empty
        // text or one holding only comments.
        return !current_;
    }

    // The error of a text that ends inside an element, at the end of the text.
    [[noreturn]] void FailUnclosed() {
        // Called only after Run answered false, which needs an open element, so current_ is set
        // here.
        Fail("The document ends inside the element \"" + current_->Name() + "\".", text_.size());
    }

private:
    // Follows PositionSuffix's rule, so column_ is the 1-based position of the last character
    // counted on its line.
    void Count(char raw) {
        if (raw == '\n') {
            ++line_;
            column_ = 0;
        } else if (raw != '\r') {
            ++column_;
        }
    }

    // Text and attribute values are mostly runs of ordinary characters: they are taken here in one go, with
    // the normalisation and collapse that the character-wise states apply. Answers where the run ends.
    std::size_t SkimRun(std::size_t i) {
        // Only text and values are skimmed. Every other state goes character by character.
        if (state_ != State::Text && state_ != State::Value) return i;
        // find answers npos when there is no delimiter, and the min turns that into the end of the
        // text.
        const std::size_t end = std::min(text_.find(state_ == State::Text ? '<' : quote_, i), text_.size());
        std::string& target = state_ == State::Text ? buffer_ : value_;
        const bool collapse = state_ == State::Text;
        // Text before the root element is dropped. Values are always kept.
        const bool keep = state_ == State::Value || current_;
        for (; i < end; ++i) {
            const char raw = text_[i];
            Count(raw);
            const char c = Normalise(raw);
            // Spaces collapse in text only. Inside a value, repeated spaces are kept, which
            // matches Examine.
            if (collapse && c == ' ' && previous_ == ' ') continue;
            if (keep) target += c;
            previous_ = c;
        }
        return end;
    }

    // Normalises and collapses the character, then acts on it, again after a step back. False once the
    // root element is closed.
    bool Examine(std::size_t i, char raw) {
        // The loop repeats while Act answers StepBack, so the same character is examined again in
        // the new state.
        const char c = Normalise(raw);
        for (;;) {
            // Outside comments and values, a space after a space is dropped before any state sees
            // it. So `<a   b="1">` reaches AttributeName with one space.
            if (c == ' ' && previous_ == ' ' && state_ != State::Comment && state_ != State::Value)
                return true;
            const Next next = Act(i, c, raw);
            previous_ = c;
            if (next == Next::Finish) return false;
            if (next == Next::Advance) return true;
        }
    }

    Next Act(std::size_t i, char c, char raw) {
        switch (state_) {
        case State::Text:
            // Text is buffered only once an element is open.
            if (c != '<') {
                if (current_) buffer_ += c;
                return Next::Advance;
            }
            // At each '<' inside an element, the text gathered since the last tag becomes a
            // trimmed text child.
            if (current_) AddNode(xkText, std::string(TrimText(buffer_)));
            buffer_.clear();
            return Go(State::TagOpen);
        // '/' starts an end tag whose name is gathered into a freshly emptied endName_; any name
        // character starts a new element.
        case State::TagOpen:
            if (c == '!') return Go(State::Bang);
            if (c == '/') return Go(State::EndName, endName_);
            if (c == '?') return Go(State::Declaration);
            // Fail throws, so a bad character never reaches OpenElement.
            if (!IsNameChar(c)) Fail("Invalid character in the tag name.", i);
            OpenElement(i, c);
            return Go(State::TagName);
        case State::TagName:
            if (c == ' ') return Go(State::AttributeName, attributeName_);
            if (c == '/') return CloseEmptyElement();
            if (c == '>') return Go(State::Text);
            if (!IsNameChar(c)) Fail("Invalid character in the tag name.", i);
            // Tag names are stored lower-cased character by character. Attribute names and end-tag
            // names keep their case.
            current_->name_ += AsciiLower(c);
            return Next::Advance;
        case State::EndName:
            // The first non-name character is examined again in Close. So "</a >" fails there,
            // because the space is not '>'.
            if (!IsNameChar(c)) return StepBack(State::Close);
            endName_ += c;
            return Next::Advance;
        case State::Close:
            if (c != '>') Fail("Right angle bracket (\">\") expected.", i);
            return CloseElement(i);
        // A space or '=' ends the name and is examined again in Equals, which skips spaces until
        // the '='.
        case State::AttributeName:
            if (c == ' ' || c == '=') {
                if (attributeName_.empty()) Fail("Attribute name expected.", i);
                return StepBack(State::Equals);
            }
            if (c == '/') return CloseEmptyElement();
            if (c == '>') return Go(State::Text);
            if (!IsNameChar(c)) Fail("Invalid character in the attribute name.", i);
            attributeName_ += c;
            return Next::Advance;
        case State::Equals:
            if (c == ' ') return Next::Advance;
            if (c != '=') Fail("Equals sign (\"=\") expected between attribute name and value.", i);
            return Go(State::ValueOpen);
        case State::ValueOpen:
            if (c == ' ') return Next::Advance;
            // The opening quote is remembered, so the other kind of quote may appear inside the
            // value.
            if (c != '"' && c != '\'') Fail("Opening quote character (single or double) expected.", i);
            quote_ = c;
            value_.clear();
            return Go(State::Value);
        case State::Value:
            if (c != quote_) {
                // Value characters arrive normalised, so a line break inside a value is stored as
                // a space.
                value_ += c;
                return Next::Advance;
            }
            AddAttribute();
            return Go(State::AfterValue);
        // Attributes must be separated: `a="1"b="2"` fails here.
        case State::AfterValue:
            if (c == ' ') return Go(State::AttributeName, attributeName_);
            if (c == '/') return CloseEmptyElement();
            if (c == '>') return Go(State::Text);
            // Fail never returns, so control never falls into the Bang case.
            Fail("White space or tag closing expected.", i);
        case State::Bang:
            // Only comments may start with "<!"; "<!DOCTYPE" fails. The reported position i - 1 is
            // the '!'.
            if (c != '-') Fail("Syntax error.", i - 1);
            return Go(State::BangHyphen);
        case State::BangHyphen:
            if (c != '-') Fail("Double-hyphen (\"--\") expected.", i - 1);
            hyphens_ = 0;
            buffer_.clear();
            return Go(State::Comment);
        case State::Comment:
            // Two hyphens in a row always end the comment, so "--" cannot appear inside one. Raw
            // characters are stored, so line breaks in the comment are kept.
            hyphens_ = c == '-' ? hyphens_ + 1 : 0;
            buffer_ += raw;
            if (hyphens_ == 2) state_ = State::CommentEnd;
            return Next::Advance;
        case State::CommentEnd:
            if (c != '>') Fail("Right angle bracket (\">\") expected.", i);
            // The two trailing hyphens are cut off. Comments outside the root element are dropped.
            if (current_) AddNode(xkComment, buffer_.substr(0, buffer_.size() - 2));
            buffer_.clear();
            return Go(State::Text);
        case State::Declaration:
            // Any '?' ends the declaration, and the next character must then be '>'.
            if (c == '?') state_ = State::DeclarationEnd;
            return Next::Advance;
        case State::DeclarationEnd:
            if (c != '>') Fail("Right angle bracket (\">\") expected.", i);
            return Go(State::Text);
        }
        // Every case returns or throws, so this line is only reached for a value outside the
        // enumeration.
        return Next::Advance;
    }

    Next Go(State state) {
        state_ = state;
        return Next::Advance;
    }

    // Goes to a state that starts by collecting into an emptied buffer.
    Next Go(State state, std::string& emptied) {
        emptied.clear();
        return Go(state);
    }

    // The character is examined again in the new state.
    Next StepBack(State state) {
        state_ = state;
        return Next::StepBack;
    }

    void AddNode(TXMLTagKind kind, std::string text) {
        auto node = std::make_unique<TXMLTag>();
        node->Kind = kind;
        node->Text = std::move(text);
        current_->Children.AddChild(std::move(node));
    }

    void AddAttribute() {
        std::string entry;
        entry.reserve(attributeName_.size() + 1 + value_.size());
        entry += attributeName_;
        entry += '=';
        if (value_.find('&') == std::string::npos)
            entry += TrimText(value_);
        else
            entry += UnescapeAttributeValue(value_);
        // A small reservation, made once, for the usual handful of attributes.
        if (current_->Attributes.empty()) current_->Attributes.reserve(4);
        current_->Attributes.push_back(std::move(entry));
    }

    // depth_ counts levels below the root, so the root itself does not count against MaxTagDepth.
    void OpenElement(std::size_t i, char first) {
        if (!current_) {
            root_.SetName(std::string_view(&first, 1));
            current_ = &root_;
            return;
        }
        if (depth_ == MaxTagDepth) Fail("Elements nested too deeply.", i);
        auto element = std::make_unique<TXMLTag>();
        element->SetName(std::string_view(&first, 1));
        // '<' always comes right before the name's first character, so one column back is the '<'.
        // For "  <b" at the start of a line, 'b' is column 4 and Column becomes 3.
        element->Column = column_ - 1;
        element->Line = line_;
        TXMLTag* raw = element.get();
        current_->Children.AddChild(std::move(element));
        current_ = raw;
        ++depth_;
    }

    // "/" inside a start tag: the element ends with the same name.
    Next CloseEmptyElement() {
        // Reuses the end-tag path with the start tag's own name, so the match check passes. Close
        // then requires '>' at once, so "<a/ >" fails.
        endName_ = current_->Name();
        return Go(State::Close);
    }

    Next CloseElement(std::size_t i) {
        // An end tag before any element is compared with an empty start name.
        static const std::string none;
        const std::string& startName = current_ ? current_->Name() : none;
        if (!SameText(endName_, startName))
            Fail("End tag \"" + endName_ + "\" does not match the start tag \"" + startName + "\".",
                 i - endName_.size());
        // Closing the root element, or an end tag before any element, finishes the parse.
        if (!current_ || current_ == &root_) return Next::Finish;
        current_ = current_->Parent;
        --depth_;
        return Go(State::Text);
    }

    // `i` is the 0-based index of the character the message is about.
    [[noreturn]] void Fail(const std::string& message, std::size_t i) {
        // PositionSuffix takes a 1-based index.
        throw TXMLParserError(message + PositionSuffix(text_, i + 1));
    }

    TXMLTag& root_;
    std::string_view text_;
    State state_ = State::Text;
    TXMLTag* current_ = nullptr;
    int depth_ = 0;
    char previous_ = '\0';
    char quote_ = '\0';
    int hyphens_ = 0;
    int line_ = 1;
    int column_ = 0;
    std::string buffer_;
    std::string endName_;
    std::string attributeName_;
    std::string value_;
};

void TXMLTag::LoadFromText(std::string_view text, TXMLEnd end) {
    // The node is emptied first, so it holds only this text's tree.
    Clear();
    TXMLTextParser parser(*this, text);
    if (!parser.Run() && end == TXMLEnd::RequireRootEnd) parser.FailUnclosed();
}

std::string UnescapeAttributeValue(std::string_view value) {
    if (value.find('&') == std::string_view::npos) return std::string(TrimText(value));
    // The decoded tail is kept reversed, so that each '&' met going backwards sees what follows it already
    // decoded, and replacing its six characters costs no shifting.
    std::string reversed;
    reversed.reserve(value.size());
    for (std::size_t i = value.size(); i-- > 0;) {
        const std::size_t tail = reversed.size();
        // The four characters after the '&' sit, decoded already, at the end of the reversed
        // buffer. Fewer than five of them leave the '&' literal.
        if (value[i] == '&' && tail >= 5 && reversed[tail - 1] == '#' && reversed[tail - 2] == 'x') {
            const int high = HexDigit(reversed[tail - 3]);
            const int low = HexDigit(reversed[tail - 4]);
            // Drops the "#x", both digits and the character after them (normally ';'). Invalid
            // digits give a NUL character.
            reversed.resize(tail - 5);
            reversed += high < 0 || low < 0 ? '\0' : static_cast<char>(high * 16 + low);
        } else {
            reversed += value[i];
        }
    }
    // For "&#x26;#x41;", the single '&' decodes to '&' and the result is "&#x41;"; that new '&' is
    // never decoded again.
    return std::string(TrimText(std::string(reversed.rbegin(), reversed.rend())));
}

std::string_view TrimText(std::string_view text) {
    // The cast keeps bytes above 127 from counting as blank.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

} // namespace tw::xml
