// Rollback is exact: after every prefix of a list of mixed items, a rollback of the saved and reloaded action
// log gives back a machine whose snapshot equals the one taken before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "install/InstallFixture.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/Snapshot.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvShellLink.h"
#include "system/nvStrUtils.h"
#include "system/nvUtils.h"

namespace tw::install {
namespace {

using platform::posix::OsKind;
using project::TtwRegType;
using test::WriteHostFile;

using Step = std::function<void(TItemRun& run, project::TtwMainDatabase& database)>;

project::TtwComponent& OneComponent() {
    static project::TtwComponent component;
    component.ID = "core";
    component.Registry->Clear();
    component.IniFiles->Clear();
    component.Shortcuts->Clear();
    return component;
}

Step Reg(std::string key, std::string param, std::string value, TtwRegType type,
         project::TtwFlags flags = {}) {
    return [=](TItemRun& run, project::TtwMainDatabase& database) {
        auto& component = OneComponent();
        auto& item = component.Registry->AddNew();
        item.Key = key, item.Param = param, item.Value = value, item.ParamType = type, item.Flags = flags;
        ASSERT_TRUE(InstallRegistryItems(&database, component, run));
    };
}

Step Ini(std::string file, std::string section, std::string param, std::string value,
         project::TtwFlags flags = {}) {
    return [=](TItemRun& run, project::TtwMainDatabase& database) {
        auto& component = OneComponent();
        auto& item = component.IniFiles->AddNew();
        item.IniFile = file, item.Section = section, item.Param = param, item.Value = value,
        item.Flags = flags;
        ASSERT_TRUE(InstallIniItems(&database, component, run));
    };
}

Step Link(std::string name, std::string target) {
    return [=](TItemRun& run, project::TtwMainDatabase& database) {
        auto& component = OneComponent();
        auto& item = component.Shortcuts->AddNew();
        item.Name = name, item.CmdLine = target, item.Description = "made by the test";
        InstallShortcutItems(&database, component, run);
    };
}

// A file written as the file phase writes it: recorded (an existing one backed up and deleted, one in use
// left alone), its folders recorded, the new content in place or under the temporary name.
Step File(std::string path, std::string content) {
    return [=](TItemRun& run, project::TtwMainDatabase&) {
        run.Actions.ForceFolders(system::ExtractFileDir(path), true, "core");
        TInstallFile& action = run.Actions.RecordFile(path, {}, "core", true);
        ASSERT_TRUE(system::WriteWholeFile(action.InUse ? action.TmpFileName : path, content));
    };
}

Step Folder(std::string path) {
    return [=](TItemRun& run, project::TtwMainDatabase&) { run.Actions.ForceFolders(path, true, "core"); };
}

Step EnvVar(std::string name, std::string value, project::TtwFlags flags) {
    return [=](TItemRun& run, project::TtwMainDatabase& database) {
        database.Variables->Clear();
        auto& variable = database.Variables->AddNew();
        variable.Name = name, variable.Value = value, variable.VarType = project::vtEnvVar;
        variable.Flags = flags;
        ASSERT_TRUE(SetEnvironmentVariables(database, run));
    };
}

// What the machine holds before the items: values and files for the items to replace.
void Prepare(const test::TempMachine& machine) {
    WriteHostFile(machine.HostPath("Temp/backup/.keep"), "");
    WriteHostFile(machine.HostPath("Windows/System32/shared.dll"), "old shared library");
    WriteHostFile(machine.HostPath("Windows/System32/held.dll"), "library in use");
    WriteHostFile(machine.HostPath("Windows/app.ini"), "; settings\r\n[Main]\r\nMode=slow\r\n");
    // In place of a Windows 9x machine's AUTOEXEC.BAT: two names that differ only in case cannot exist on
    // Windows, and the machine would find either under the other's name.
    std::filesystem::remove(machine.HostPath("AUTOEXEC.BAT"));
    WriteHostFile(machine.HostPath("autoexec.bat"), "@ECHO OFF\r\nSET PATH=C:\\Windows\r\n");
    system::WriteRegString("HKLM\\Software\\Existing", "Name", "old name");
    system::WriteRegDWord("HKLM\\Software\\Existing", "Count", 3);
    system::WriteRegExpandString("HKLM\\Software\\Existing", "Path", "%SystemRoot%\\old");
    system::WriteRegValue("HKLM\\Software\\Existing", "Odd", 11, std::string("\x01\x02\x03\x04\0\0\0\0", 8));
    system::WriteRegString("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "APPSYS",
                           "old system value");
    platform::CreateDirectory("C:\\Menu");
    system::TnvShellLink old;
    old.Target = "C:\\Old\\old.exe";
    ASSERT_TRUE(old.SaveTo("C:\\Menu\\Existing.lnk"));
}

std::vector<Step> MixedItems() {
    return {
        File("C:\\Program Files\\App\\bin\\app.exe", "new program"),
        File("C:\\Windows\\System32\\shared.dll", "new shared library"),
        File("C:\\Windows\\System32\\held.dll", "new library"),
        Reg("HKLM\\Software\\Existing", "Name", "new name", TtwRegType::str),
        Reg("HKLM\\Software\\Existing", "Count", "0A0B", TtwRegType::bin), // another type over a DWORD
        Reg("HKLM\\Software\\Existing", "Path", "plain", TtwRegType::str), // over REG_EXPAND_SZ
        Reg("HKLM\\Software\\Existing", "Odd", "5", TtwRegType::int_),     // over a type without text form
        Reg("HKLM\\Software\\App\\Deep\\Key", "Count", "42", TtwRegType::int_),
        Reg("HKLM\\Software\\App\\Deep\\Key", "Lines", "a\r\nb", TtwRegType::mstr),
        Reg("HKCU\\Software\\App", "", "default value", TtwRegType::str),
        // Keys made for an item kept out of the installation log are still rolled back.
        Reg("HKCU\\Software\\Unlisted\\Key", "x", "1", TtwRegType::str, {project::dont_log}),
        Ini("C:\\Program Files\\App\\conf\\app.ini", "Main", "Path", "C:\\Program Files\\App"),
        Ini("C:\\Program Files\\App\\conf\\app.ini", "Main", "Mode", "fast"),
        Ini("app.ini", "Main", "Mode", "fast"), // a bare name lies in the Windows folder
        Ini("C:\\Unlisted\\deep\\u.ini", "S", "K", "V", {project::dont_log}),
        Link("C:\\Menu\\App\\App", "C:\\Program Files\\App\\bin\\app.exe"),
        Link("C:\\Menu\\Existing", "C:\\Program Files\\App\\bin\\app.exe"),
        Folder("C:\\Program Files\\App\\data\\cache"),
        EnvVar("APPHOME", "C:\\Program Files\\App", {}),
        EnvVar("APPSYS", "new system value", {project::sys_envvar}),
        EnvVar("PATH", "C:\\Program Files\\App\\bin", {project::add_path}),
    };
}

std::string Snapshot(const test::TempMachine& machine) {
    system::FlushIniFiles();
    return test::MachineSnapshot(machine.Folder());
}

void CheckEveryPrefix(OsKind kind) {
    test::TempMachine machine(kind);
    Prepare(machine);
    auto hold = platform::CreateFile("C:\\Windows\\System32\\held.dll", platform::GENERIC_READ,
                                     platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    const std::string before = Snapshot(machine);
    const std::vector<Step> items = MixedItems();
    for (std::size_t length = 1; length <= items.size(); ++length) {
        SCOPED_TRACE("the first " + std::to_string(length) + " items");
        project::TtwMainDatabase database;
        database.TempBackupPath = "C:\\Temp\\backup\\";
        TInstallActions actions;
        actions.Database = &database;
        test::RecordingEvents events;
        TItemRun run{actions, events};
        for (std::size_t i = 0; i < length; ++i) items[i](run, database);
        system::FlushIniFiles();
        ASSERT_NE(Snapshot(machine), before);

        TInstallActions loaded;
        loaded.LoadFromText(actions.SaveToText(TInstallActions::RootElement), TInstallActions::RootElement);
        ASSERT_EQ(loaded.Count(), actions.Count());
        loaded.Rollback();
        const std::string after = Snapshot(machine);
        ASSERT_EQ(test::SnapshotDifference(before, after), "");
        ASSERT_EQ(after, before);
    }
    EXPECT_TRUE(platform::ReadMessageBoxTranscript().empty());
}

TEST(RollbackSnapshotTest, EveryPrefixOfMixedItemsRollsBackExactlyOnWindowsNT) {
    CheckEveryPrefix(OsKind::WinXP);
}

TEST(RollbackSnapshotTest, EveryPrefixOfMixedItemsRollsBackExactlyOnWindows9x) {
    CheckEveryPrefix(OsKind::Win98);
}

} // namespace
} // namespace tw::install
