// Registry and INI items carried out, the installation log written and everything rolled back, at 10,000
// and 100,000 items of each kind, beside a reference that does the least the same work needs: the registry
// values written and deleted through the platform alone, and the INI file written once as plain text.
// Run: build/default/bench/bench_install_items  (the BigO lines tell whether the cost grows linearly)
#include <benchmark/benchmark.h>

#include <memory>

#include "install/Actions.h"
#include "install/InstallLog.h"
#include "install/Items.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "project/TWMainDatabase.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"

namespace {

using namespace tw;

test::TempMachine& Machine() {
    static auto machine = std::make_unique<test::TempMachine>();
    return *machine;
}

// Items spread over keys and sections of 1,000 values each; every INI item goes into one file.
void FillComponent(project::TtwComponent& component, int count) {
    component.ID = "bench";
    for (int i = 0; i < count; ++i) {
        auto& reg = component.Registry->AddNew();
        reg.Key = "HKLM\\Software\\Bench\\K" + std::to_string(i / 1000);
        reg.Param = "v" + std::to_string(i);
        reg.Value = "data " + std::to_string(i);
        auto& ini = component.IniFiles->AddNew();
        ini.IniFile = "C:\\Bench\\bench.ini";
        ini.Section = "S" + std::to_string(i / 1000);
        ini.Param = "k" + std::to_string(i);
        ini.Value = "value " + std::to_string(i);
    }
}

class QuietEvents : public install::TItemEvents {
public:
    int CreateBlock(const std::vector<plugins::TtwParamValue>&) override { return 0; }
    void ReleaseBlock(int) override {}
    int BeforeProcessItem(int) override { return 0; }
    void AfterProcessItem(int) override {}
    void StepProgress() override {}
    void ReportProgress(std::string_view, std::string_view) override {}
};

void ItemsLogAndRollback(benchmark::State& state) {
    Machine();
    const int count = static_cast<int>(state.range(0));
    project::TtwMainDatabase database;
    database.TempBackupPath = "C:\\Temp\\backup\\";
    project::TtwComponent component;
    FillComponent(component, count);
    for (auto _ : state) {
        install::TInstallActions actions;
        actions.Database = &database;
        QuietEvents events;
        install::TItemRun run{actions, events};
        install::InstallLog() = {"C:\\Bench\\install.log", true};
        if (!install::InstallRegistryItems(&database, component, run) ||
            !install::InstallIniItems(&database, component, run))
            state.SkipWithError("an item failed");
        actions.WriteLog();
        system::FlushIniFiles();
        actions.Rollback();
        system::DeleteFileForced("C:\\Bench\\install.log");
        platform::RemoveDirectory("C:\\Bench");
    }
    state.SetComplexityN(count);
}

// The same registry values written and deleted through the platform alone, and the INI file's text written
// once and deleted.
void Reference(benchmark::State& state) {
    Machine();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string ini;
        for (int i = 0; i < count; ++i) {
            const std::string key = "Software\\Bench\\K" + std::to_string(i / 1000);
            const std::string data = "data " + std::to_string(i) + '\0';
            platform::RegSetValue(platform::RegRoot::LocalMachine, key, "v" + std::to_string(i),
                                  {platform::REG_SZ, data});
            if (i % 1000 == 0) ini += "[S" + std::to_string(i / 1000) + "]\r\n";
            ini += "k" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
        }
        platform::CreateDirectory("C:\\Bench");
        system::WriteWholeFile("C:\\Bench\\bench.ini", ini);
        for (int i = 0; i < count; ++i)
            platform::RegDeleteValue(platform::RegRoot::LocalMachine,
                                     "Software\\Bench\\K" + std::to_string(i / 1000),
                                     "v" + std::to_string(i));
        system::DeleteFileForced("C:\\Bench\\bench.ini");
        platform::RemoveDirectory("C:\\Bench");
    }
    state.SetComplexityN(count);
}

BENCHMARK(ItemsLogAndRollback)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(Reference)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
