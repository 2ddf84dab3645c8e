// The journal's records, line by line, through the action log's own element classes.
#include "install/JournalReader.h"

#include <cstdlib>
#include <optional>

#include "install/Journal.h"
#include "platform/AsciiCase.h"
#include "system/Crc32.h"
#include "xml/nvXMLParser.h"

namespace tw::install {

namespace {

constexpr size_t kChecksumDigits = 8;

std::string AttributeOf(const xml::TXMLTag& tag, std::string_view name) {
    for (const std::string& entry : tag.Attributes)
        if (SameText(xml::AttributeName(entry), name)) return std::string(xml::AttributeValue(entry));
    return {};
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string RecordName(int line) {
    return "record " + std::to_string(line);
}

bool IsLowerHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The record of a line that carries its checksum, when the checksum holds.
std::optional<std::string_view> CheckedRecord(std::string_view line) {
    if (line.size() <= kChecksumDigits || line[kChecksumDigits] != ' ') return std::nullopt;
    const std::string_view digits = line.substr(0, kChecksumDigits);
    for (char c : digits)
        if (!IsLowerHexDigit(c)) return std::nullopt;
    const std::string_view record = line.substr(kChecksumDigits + 1);
    const auto stored = static_cast<uint32_t>(std::strtoul(std::string(digits).c_str(), nullptr, 16));
    if (system::Crc32(record) != stored) return std::nullopt;
    return record;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    TJournalContents Read() {
        size_t start = 0;
        while (start < text_.size()) {
            const size_t end = text_.find('\n', start);
            if (end == std::string_view::npos) break; // torn: the writer died in the middle of it
            ++line_;
            ReadLine(text_.substr(start, end - start), end + 1);
            start = end + 1;
        }
        if (!contents_.hasHeader)
            contents_.skipped.insert(contents_.skipped.begin(), "the journal has no header");
        return std::move(contents_);
    }

private:
    void ReadLine(std::string_view line, size_t lineEnd) {
        if (line_ == 1) checksummed_ = !line.empty() && line.front() != '<';
        std::string_view record = line;
        if (checksummed_) {
            const std::optional<std::string_view> checked = CheckedRecord(line);
            if (!checked) return Damage("fails its checksum", lineEnd);
            record = *checked;
        } else if (record.empty()) {
            return; // the line end that an older engine wrote after a torn record
        }
        xml::TXMLTag tag;
        try {
            tag.LoadFromText(record);
        } catch (const std::exception&) {
            return Damage("is damaged", lineEnd);
        }
        if (line_ == 1 && tag.Name() == kJournalHeaderElement) {
            contents_.hasHeader = true;
            contents_.appID = AttributeOf(tag, "appid");
            contents_.tempFolder = AttributeOf(tag, "tempfolder");
            return;
        }
        if (tag.Name() == kJournalSuspendedElement) {
            contents_.suspended = true;
            return;
        }
        ReadAction(tag, record, lineEnd);
    }

    void ReadAction(const xml::TXMLTag& tag, std::string_view record, size_t lineEnd) {
        if (!kinds_.ClassForElement(tag.Name())) {
            contents_.skipped.push_back(RecordName(line_) + " is not an action (<" + tag.Name() + ">)");
            return;
        }
        std::unique_ptr<TInstallAction> action;
        try {
            action = kinds_.LoadRecord(tag);
        } catch (const std::exception&) {
        }
        // An older engine wrote the action's own text: a record that does not give it back exactly was
        // damaged, even where the lenient parser made something of it.
        if (!action || (!checksummed_ && Trimmed(kinds_.RecordText(*action)) != record))
            return Damage("is damaged", lineEnd);
        contents_.suspended = false; // a resumed run writes on
        contents_.actions.push_back(std::move(action));
    }

    // What came before the damage cannot be undone past it: only the records after it remain to undo.
    void Damage(const std::string& why, size_t lineEnd) {
        contents_.skipped.push_back(RecordName(line_) + " " + why);
        contents_.actions.clear();
        contents_.damaged = true;
        contents_.damagedLength = lineEnd;
    }

    std::string_view text_;
    const TInstallActions kinds_;
    TJournalContents contents_;
    int line_ = 0;
    bool checksummed_ = false;
};

} // namespace

TJournalContents ReadJournal(std::string_view text) {
    return Reader(text).Read();
}

} // namespace tw::install
