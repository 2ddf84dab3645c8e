// The item events of a run delivered through the engine's dispatcher: each item's parameter block lives in
// the run's registry of blocks, EV_BEFOREPROCESSITEM goes out without broadcast and EV_AFTERPROCESSITEM
// with it. Progress goes to the run state through the two functions the engine hands over.
#pragma once

#include <functional>

#include "install/ItemEvents.h"
#include "plugins/TWPlugins.h"

namespace tw::install {

class TDispatchItemEvents : public TItemEvents {
public:
    using StepFunction = std::function<void()>;
    using ReportFunction = std::function<void(std::string_view text, std::string_view itemText)>;

    TDispatchItemEvents(plugins::TPluginList& plugins, StepFunction step, ReportFunction report)
        : plugins_(plugins), step_(std::move(step)), report_(std::move(report)) {}

    int CreateBlock(const std::vector<plugins::TtwParamValue>& values) override;
    void ReleaseBlock(int block) override;
    int BeforeProcessItem(int block) override;
    void AfterProcessItem(int block) override;
    void StepProgress() override { step_(); }
    void ReportProgress(std::string_view text, std::string_view itemText) override {
        report_(text, itemText);
    }

private:
    plugins::TPluginList& plugins_;
    StepFunction step_;
    ReportFunction report_;
};

} // namespace tw::install
