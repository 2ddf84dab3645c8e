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
    // The actions of the intact records after the last damaged one, in the order they were written: a
    // rollback undoes these and stops at the damage, which it cannot undo in its turn.
    std::vector<std::unique_ptr<TInstallAction>> actions;
    // A record was damaged: the journal up to the end of the last damaged line (what is left to undo once
    // `actions` are undone) is this long.
    bool damaged = false;
    size_t damagedLength = 0;
    // One line for each record passed over, saying which and why.
    std::vector<std::string> skipped;
};

// Parses the journal's text. A last line without its line end is torn and ignored; a line of an element that
// is not an action is passed over; any other line that is not one intact record is damage. Both are named in
// `skipped`. Never throws for any text.
TJournalContents ReadJournal(std::string_view text);

} // namespace tw::install
