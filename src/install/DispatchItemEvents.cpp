// Item events through the dispatcher, with the engine (plug-in 0) as sender.
#include "install/DispatchItemEvents.h"

#include "plugins/TWMessages.h"

namespace tw::install {

int TDispatchItemEvents::CreateBlock(const std::vector<plugins::TtwParamValue>& values) {
    return plugins_.Blocks().CreateBlock(values);
}

void TDispatchItemEvents::ReleaseBlock(int block) {
    plugins_.Blocks().DestroyBlock(block);
}

int TDispatchItemEvents::BeforeProcessItem(int block) {
    return plugins_.Dispatch(0, EV_BEFOREPROCESSITEM, block, 0, false, false);
}

void TDispatchItemEvents::AfterProcessItem(int block) {
    plugins_.Dispatch(0, EV_AFTERPROCESSITEM, block, 0, false, true);
}

} // namespace tw::install
