// A machine for the action log and item tests, with the run's shared state (the installation log settings
// and the INI cache) reset around each test, and a recorder of the item events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "install/Actions.h"
#include "install/InstallLog.h"
#include "install/Items.h"
#include "platform/MessageBox.h"
#include "project/TWMainDatabase.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"

namespace tw::test {

// Records every event as text: "before 1|HKLM\X|name|value|0|0", "after ...", "progress TEXT|ITEM" and
// "step"; answers EV_BEFOREPROCESSITEM through `answer` (0 when unset).
class RecordingEvents : public install::TItemEvents {
public:
    std::vector<std::string> events;
    std::function<int(const std::string& block)> answer;

    int CreateBlock(const std::vector<plugins::TtwParamValue>& values) override {
        std::string text;
        for (const auto& value : values) {
            if (!text.empty()) text += '|';
            std::visit(
                [&](const auto& v) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                        text += v;
                    else
                        text += std::to_string(v);
                },
                value.Value());
        }
        blocks_.push_back(text);
        return static_cast<int>(blocks_.size());
    }
    void ReleaseBlock(int block) override { events.push_back("release " + std::to_string(block)); }
    int BeforeProcessItem(int block) override {
        events.push_back("before " + blocks_[block - 1]);
        return answer ? answer(blocks_[block - 1]) : 0;
    }
    void AfterProcessItem(int block) override { events.push_back("after " + blocks_[block - 1]); }
    void StepProgress() override { events.push_back("step"); }
    void ReportProgress(std::string_view text, std::string_view itemText) override {
        events.push_back("progress " + std::string(text) + "|" + std::string(itemText));
    }

    // The events that start with the prefix, in order.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& event : events)
            if (event.starts_with(prefix)) found.push_back(event);
        return found;
    }

private:
    std::vector<std::string> blocks_;
};

class InstallTest : public ::testing::Test {
protected:
    explicit InstallTest(platform::posix::OsKind kind = platform::posix::OsKind::WinXP) : machine(kind) {
        install::InstallLog() = {};
        database.TempBackupPath = "C:\\Temp\\backup\\";
        actions.Database = &database;
    }
    ~InstallTest() override {
        system::FlushIniFiles();
        install::InstallLog() = {};
    }

    // The text shown in each message box so far.
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : platform::ReadMessageBoxTranscript())
            texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    TempMachine machine;
    project::TtwMainDatabase database;
    install::TInstallActions actions;
    RecordingEvents events;
    install::TItemRun run{actions, events};
};

} // namespace tw::test
