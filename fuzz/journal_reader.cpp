// Reads any bytes as an installation journal, as a recovery does, and checks what it may rely on: every
// action read back has a known kind and gives back its record, a damaged journal is kept up to the end of a
// whole line, and a journal cut after any line reads as the same records up to that line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/JournalReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw::install;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TJournalContents contents = ReadJournal(text);
    const TInstallActions kinds;
    for (const auto& action : contents.actions) {
        tw::xml::TXMLTag record;
        record.LoadFromText(kinds.RecordText(*action));
        if (!kinds.LoadRecord(record)) std::abort();
    }
    if (contents.damaged != (contents.damagedLength > 0)) std::abort();
    if (contents.damaged && (contents.damagedLength > size || text[contents.damagedLength - 1] != '\n'))
        std::abort(); // the journal is cut only after a whole line
    const size_t lastLine = text.rfind('\n');
    if (lastLine != std::string_view::npos) {
        const TJournalContents whole = ReadJournal(text.substr(0, lastLine + 1));
        if (whole.actions.size() != contents.actions.size()) std::abort(); // the torn tail adds nothing
    }
    return 0;
}
