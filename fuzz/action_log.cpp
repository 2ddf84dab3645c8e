// Loads any bytes as a saved action log, as a resumed run or `tarnwick items rollback` does, and checks that
// the log written back loads to the same text: every stored action survives a save and a load unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/Actions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tw::install::TInstallActions;
    tw::xml::TXMLTag tag;
    try {
        tag.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tw::xml::TXMLParserError&) {
        return 0;
    }
    TInstallActions actions;
    actions.Assign(tag);
    const std::string saved = actions.SaveToText(TInstallActions::RootElement);
    TInstallActions again;
    again.LoadFromText(saved, TInstallActions::RootElement);
    if (again.Count() != actions.Count() || again.SaveToText(TInstallActions::RootElement) != saved)
        std::abort();
    for (int i = 0; i < actions.Count(); ++i) {
        tw::xml::TXMLTag record;
        record.LoadFromText(actions.RecordText(actions[i]));
        if (!actions.LoadRecord(record)) std::abort();
    }
    return 0;
}
