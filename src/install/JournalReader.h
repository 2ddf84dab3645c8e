// Reading a journal back: its header and the actions its intact records describe, with what was skipped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "install/Actions.h"

namespace tw::install {

struct TJournalContents {
    bool hasHeader = false;
    std::string appID;
    std::string tempFolder;
    // The run waits for a restart: its journal belongs to the resumed run.
    bool suspended = false;
    // The actions of the intact records, in the order they were written.
    std::vector<std::unique_ptr<TInstallAction>> actions;
    // One line for each record passed over, saying which and why.
    std::vector<std::string> skipped;
};

// Parses the journal's text. A last line without its line end is torn and ignored; any other line that is
// not one complete known record is skipped and named in `skipped`. Never throws for any text.
TJournalContents ReadJournal(std::string_view text);

} // namespace tw::install
