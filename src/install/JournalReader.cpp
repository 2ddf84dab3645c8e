// The journal's records, line by line, through the action log's own element classes.
#include "install/JournalReader.h"

#include "install/Journal.h"
#include "platform/AsciiCase.h"
#include "xml/nvXMLParser.h"

namespace tw::install {

namespace {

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

} // namespace

TJournalContents ReadJournal(std::string_view text) {
    TJournalContents contents;
    const TInstallActions kinds;
    int line = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) break; // torn: the writer died in the middle of it
        const std::string_view record = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++line;
        if (record.empty()) continue;
        xml::TXMLTag tag;
        try {
            tag.LoadFromText(record);
        } catch (const std::exception&) {
            contents.skipped.push_back(RecordName(line) + " is damaged");
            continue;
        }
        if (line == 1 && tag.Name() == kJournalHeaderElement) {
            contents.hasHeader = true;
            contents.appID = AttributeOf(tag, "appid");
            contents.tempFolder = AttributeOf(tag, "tempfolder");
            continue;
        }
        if (tag.Name() == kJournalSuspendedElement) {
            contents.suspended = true;
            continue;
        }
        std::unique_ptr<TInstallAction> action;
        try {
            action = kinds.LoadRecord(tag);
        } catch (const std::exception&) {
        }
        if (!action) {
            contents.skipped.push_back(RecordName(line) + " is not an action (<" + tag.Name() + ">)");
            continue;
        }
        // The writer wrote the action's own text: a record that does not give it back exactly was damaged,
        // even where the lenient parser made something of it.
        if (Trimmed(kinds.RecordText(*action)) != record) {
            contents.skipped.push_back(RecordName(line) + " is damaged");
            continue;
        }
        contents.suspended = false; // a resumed run writes on
        contents.actions.push_back(std::move(action));
    }
    if (!contents.hasHeader) contents.skipped.insert(contents.skipped.begin(), "the journal has no header");
    return contents;
}

} // namespace tw::install
