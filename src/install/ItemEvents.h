// What the item operations tell the engine while they run: the plug-in events around each item (delivered
// by the engine's dispatcher), the progress, and nothing else. The engine implements it; tests record it.
#pragma once

#include <string_view>
#include <vector>

#include "plugins/TWMessages.h"

namespace tw::install {

// Item kind codes, the first value of every item's parameter block.
enum TItemKind : int32_t {
    ikFiles = 0,
    ikRegistry = 1,
    ikIni = 2,
    ikShortcuts = 3,
    ikServers = 4,
    ikFonts = 5,
    ikApplications = 6
};

class TItemEvents {
public:
    virtual ~TItemEvents() = default;

    // A parameter block holding the values in order; released by ReleaseBlock after the item.
    virtual int CreateBlock(const std::vector<plugins::TtwParamValue>& values) = 0;
    virtual void ReleaseBlock(int block) = 0;
    // EV_BEFOREPROCESSITEM, not broadcast: a non-zero answer skips the item.
    virtual int BeforeProcessItem(int block) = 0;
    // EV_AFTERPROCESSITEM, broadcast.
    virtual void AfterProcessItem(int block) = 0;
    // ProgressPosition += ProgressStep.
    virtual void StepProgress() = 0;
    // ReportProgress of the run: the progress text of the item kind and the item's text.
    virtual void ReportProgress(std::string_view text, std::string_view itemText) = 0;
};

// A parameter block released however the item ends.
class TItemBlock {
public:
    TItemBlock(TItemEvents& events, const std::vector<plugins::TtwParamValue>& values)
        : events_(events), number_(events.CreateBlock(values)) {}
    ~TItemBlock() { events_.ReleaseBlock(number_); }
    TItemBlock(const TItemBlock&) = delete;
    TItemBlock& operator=(const TItemBlock&) = delete;
    int Number() const { return number_; }

private:
    TItemEvents& events_;
    int number_;
};

} // namespace tw::install
