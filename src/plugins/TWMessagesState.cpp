// The per-message state: the mark below which blocks survive the message, and the saved values of the
// variables through which scripts see the message's blocks.
#include "plugins/TWMessages.h"
#include "project/TWClasses.h"

namespace tw::plugins {

namespace {

// EventParams and EventResult are created ahead of all other variables, so they are the first and second
// item; a list that lost them gets them back.
project::TtwVariable& EventVariable(project::TtwVariables& list, int index, std::string_view name) {
    if (list.Count() > index && SameText(list[index].Name, name)) return list[index];
    if (!list.FindByProp("Name", name, false)) list.SetParamInt(name, 0);
    return static_cast<project::TtwVariable&>(*list.FindByProp("Name", name, false));
}

} // namespace

void TMessageState::Begin(int inputBlock, int outputBlock) {
    mark_ = blocks_.Newest();
    project::TtwVariable& params = EventVariable(*database_.Variables, 0, "EventParams");
    project::TtwVariable& result = EventVariable(*database_.Variables, 1, "EventResult");
    savedParams_ = params.Value;
    savedResult_ = result.Value;
    params.Value = std::to_string(inputBlock);
    result.Value = std::to_string(outputBlock);
}

void TMessageState::End() {
    for (int block = blocks_.Newest(); block > mark_; --block) blocks_.DestroyBlock(block);
    EventVariable(*database_.Variables, 0, "EventParams").Value = savedParams_;
    EventVariable(*database_.Variables, 1, "EventResult").Value = savedResult_;
}

} // namespace tw::plugins
