// The sample product under Wine beyond a plain installation and removal: what the silent installation leaves
// (files, registry values, shortcut, installation log, Add/Remove Programs values); a feature removed and
// added back, a repair and the removal through the quiet uninstall command as registered; and a file in use,
// replaced by the restart, after which the logon continues the suspended installation. Skipped where wine64
// or the Windows build is missing.
#include <chrono>
#include <filesystem>
#include <sstream>

#include "WineFixture.h"
#include "platform/Digest.h"
#include "system/nvShellLink.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

const std::string kValuesKey = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme\\Widget";
const std::string kSessionManager = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager";
// The programs that the logon of Wine's user runs once, as a snapshot names their key.
const std::string kLogonRunOnce =
    "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string kHoldFile = kWindowsBuild + "/tests/windows/windows_hold_file.exe";
const std::string kSettings = kProductFolder + "/install.sss";
const std::string kWidgetIni = kProductPath + "\\widget.ini";

// The sample with its documentation as a feature of its own, beside the program's.
void DocsAsAFeature(std::string& projectXml) {
    const std::string docs = "<component id=\"Docs\"/>";
    projectXml.replace(projectXml.find(docs), docs.size(),
                       "</components></feature><feature id=\"Docs\" name=\"Documentation\"><components>" +
                           docs);
}

// The strings of a REG_MULTI_SZ value in its snapshot form "hex(7):5c,3f,...,00,00". They may be empty (a
// restart-time deletion has an empty destination), so only the list's last NUL ends it.
Lines MultiStrings(const std::string& value) {
    std::string text;
    for (std::size_t at = value.find(':') + 1; at + 1 < value.size(); at += 3)
        text += char(std::stoi(value.substr(at, 2), nullptr, 16));
    Lines strings;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        strings.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (!strings.empty() && strings.back().empty()) strings.pop_back();
    return strings;
}

class WineProductLife : public WineFixture {
protected:
    std::string InstalledText(const std::string& relative) {
        return ReadHostFile(HostPath(kProductFolder + "/" + relative));
    }
    std::string SourceText(const std::string& relative) {
        return ReadHostFile(work_ + "/widget/files/" + relative);
    }
    Lines LogEntries() { return InstallLogEntries(InstalledText("install.log")); }
    // A snapshot difference without the lines of the log, of its digest in the product's key and of `other`:
    // a maintenance run writes the log again, its entries in an order of its own.
    static std::string WithoutLogAnd(const std::string& difference, const std::string& other) {
        return LinesWithout(LinesWithout(LinesWithout(difference, "\\install.log "), "\"InstallLogDigest\""),
                            other);
    }
    // A run of the setup that must succeed.
    void SetupSucceeds(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& env = {}) {
        const ProgramResult run = Setup(arguments, env);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    // The quiet removal as registered, and how the prefix then differs from the baseline, which it took
    // before the setup came.
    std::string DifferenceAfterQuietRemoval(const std::string& baseline) {
        const ProgramResult remove = RunRegistered("QuietUninstallString");
        EXPECT_EQ(remove.exitCode, 0) << remove.out << remove.err;
        RemoveSetupFolder();
        return SnapshotDifference(baseline, Snapshot());
    }
};

// The shortcut is read back from its bytes; the log's entries and the registration's values are compared
// whole, but for the date of the installation.
TEST_F(WineProductLife, ASilentInstallationLeavesFilesValuesShortcutLogAndRegistration) {
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    PackSample();
    ASSERT_NO_FATAL_FAILURE(SetupSucceeds({"/s"}));
    const std::string snapshot = Snapshot();

    for (const auto& [source, installed] :
         std::map<std::string, std::string>{{"App/widget.sh", "widget.sh"},
                                            {"App/widget.ini", "widget.ini"},
                                            {"Docs/readme.txt", "Docs/readme.txt"},
                                            {"Docs/guide/install.txt", "Docs/guide/install.txt"},
                                            {"Docs/guide/usage.txt", "Docs/guide/usage.txt"}})
        EXPECT_EQ(InstalledText(installed), SourceText(source)) << installed;
    EXPECT_EQ(SnapshotValues(snapshot, kValuesKey),
              (Values{{"InstallPath", kProductPath}, {"Version", "1.0"}}));

    const std::string link =
        UserProfile() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Acme Widget.lnk";
    const auto fields = system::ReadShellLink(ReadHostFile(HostPathOf(link)));
    ASSERT_TRUE(fields) << link;
    EXPECT_EQ(fields->Target, kProductPath + "\\widget.sh");
    EXPECT_EQ(fields->WorkDir, kProductPath);

    const std::string folder = kProductPath + "\\";
    Lines expected = {"[App.AddReg] HKLM\\Software\\Acme\\Widget\\'InstallPath'=",
                      "[App.AddReg] HKLM\\Software\\Acme\\Widget\\'Version'=",
                      "[App.CopyFiles] " + folder + "widget.ini=",
                      "[App.CopyFiles] " + folder + "widget.sh=",
                      "[App.CreateKeys] HKLM\\Software\\Acme=",
                      "[App.CreateKeys] HKLM\\Software\\Acme\\Widget=",
                      "[App.Shortcuts] " + link + "=",
                      "[CreateDirs] " + kProductPath + "=",
                      "[Docs.CopyFiles] " + folder + "Docs\\guide\\install.txt=",
                      "[Docs.CopyFiles] " + folder + "Docs\\guide\\usage.txt=",
                      "[Docs.CopyFiles] " + folder + "Docs\\readme.txt=",
                      "[Docs.CreateDirs] " + folder + "Docs=",
                      "[Docs.CreateDirs] " + folder + "Docs\\guide=",
                      "[EndOfLog] Complete=1",
                      "[InstallLanguage] LangID=ENU",
                      "[InstalledFeature] Main=",
                      "[Strings] AdminRights=",
                      "[Strings] AppID=AcmeWidget"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(LogEntries(), expected);

    Values registration = SnapshotValues(snapshot, kProductKey);
    EXPECT_FALSE(registration["InstallDate"].empty());
    registration.erase("InstallDate");
    EXPECT_EQ(registration["InstallLogDigest"], platform::Sha256Hex(InstalledText("install.log")));
    registration.erase("InstallLogDigest");
    const std::string uninstall = "\"" + folder + "Uninstall.exe\" \"" + folder + "install.log\"";
    EXPECT_EQ(registration, (Values{{"@", ""},
                                    {"DisplayName", "Acme Widget"},
                                    {"DisplayVersion", "1.0"},
                                    {"InstallLocation", kProductPath},
                                    {"InstallSource", "C:\\Setup"},
                                    {"InstallSourceFile", "C:\\Setup\\setup.exe"},
                                    {"QuietUninstallString", uninstall + " /u /s"},
                                    {"SilentSettings", folder + "install.sss"},
                                    {"UninstallString", uninstall}}));
}

// Add/remove runs follow the features of the stored settings: the documentation's feature dropped from them
// is removed, put back it is installed again, and the prefix is as the installation left it. A repair puts
// back a deleted file; the quiet removal as registered leaves the prefix as it was before the setup came.
TEST_F(WineProductLife, AFeatureRemovedAndAddedBackARepairAndTheRegisteredQuietRemoval) {
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    const std::string baseline = Snapshot();
    PackSample(DocsAsAFeature);
    ASSERT_NO_FATAL_FAILURE(SetupSucceeds({"/s"}));
    const std::string installed = Snapshot();
    const Lines installedLog = LogEntries();
    const std::string settings = ReadHostFile(HostPath(kSettings));
    const std::string docsFeature = "<feature id=\"Docs\"/>";
    ASSERT_NE(settings.find(docsFeature), std::string::npos) << settings;

    WriteHostFile(HostPath(kSettings),
                  std::string(settings).erase(settings.find(docsFeature), docsFeature.size()));
    ASSERT_NO_FATAL_FAILURE(SetupSucceeds({"/c", "/s"}));
    const std::string removed = WithoutLogAnd(SnapshotDifference(installed, Snapshot()), "\\install.sss ");
    EXPECT_NE(removed, "");
    std::istringstream lines(removed);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("-" + kProductPath + "\\Docs\\", 0), 0u) << line;
    Lines withoutDocs;
    for (const std::string& entry : installedLog)
        if (entry.find("[Docs.") != 0 && entry != "[InstalledFeature] Docs=") withoutDocs.push_back(entry);
    EXPECT_EQ(LogEntries(), withoutDocs);

    WriteHostFile(HostPath(kSettings), settings);
    ASSERT_NO_FATAL_FAILURE(SetupSucceeds({"/c", "/s"}));
    const std::string addedBack = Snapshot();
    EXPECT_EQ(WithoutLogAnd(SnapshotDifference(installed, addedBack), "\\install.sss "), "");
    EXPECT_EQ(LogEntries(), installedLog);
    // A maintenance run stores the installation folder as the registration gives it.
    const std::string storedPath = "%ProgramFiles%\\Acme Widget";
    EXPECT_EQ(ReadHostFile(HostPath(kSettings)),
              std::string(settings).replace(settings.find(storedPath), storedPath.size(), kProductPath));

    ASSERT_TRUE(fs::remove(HostPath(kProductFolder + "/widget.ini")));
    ASSERT_NO_FATAL_FAILURE(SetupSucceeds({"/r", "/s"}));
    EXPECT_EQ(InstalledText("widget.ini"), SourceText("App/widget.ini"));
    EXPECT_EQ(WithoutLogAnd(SnapshotDifference(addedBack, Snapshot()), kShortcutLine), "");
    EXPECT_EQ(LogEntries(), installedLog);

    EXPECT_EQ(DifferenceAfterQuietRemoval(baseline), "");
}

// An older copy of a product file, held open by a running program while the setup installs the new one: the
// setup leaves it as it is, has Windows replace it at the restart, suspends until the logon after it and asks
// for the restart. The restart is the test's to make: Wine's ExitWindowsEx starts wineboot, which the setup's
// run does not have (Wine reports the request as it fails), so the pending renames are seen before
// `wineboot -r` carries them out. The logon's part, which wineboot does not play, is the test's too: it
// deletes the user's RunOnce entry and runs its command.
TEST_F(WineProductLife, AFileInUseIsReplacedAtTheRestartAndTheLogonFinishesTheInstallation) {
    if (!fs::exists(kHoldFile)) GTEST_SKIP() << "no " << kHoldFile;
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    const std::string older = HostPath(kProductFolder + "/widget.ini");
    WriteHostFile(older, "old");
    fs::last_write_time(older, fs::last_write_time(older) - std::chrono::hours(24 * 365));
    const std::string baseline = Snapshot();
    PackSample();

    const ProgramResult held =
        InPrefix({kHoldFile, kWidgetIni, "C:\\Setup\\setup.exe", "/s"},
                 {{"WINEDLLOVERRIDES", "wineboot.exe=d"}, {"WINEDEBUG", "-all,err+graphics"}});
    ASSERT_EQ(held.exitCode, 0) << held.out << held.err;
    // A restart: wineboot ends the session and starts again, where a shutdown would add "--shutdown".
    EXPECT_NE(held.err.find(
                  "ExitWindowsEx Failed to run L\"C:\\\\windows\\\\system32\\\\wineboot.exe --end-session\""),
              std::string::npos)
        << held.err;
    EXPECT_EQ(InstalledText("widget.ini"), "old");
    std::string snapshot = Snapshot();
    EXPECT_EQ(SnapshotValues(snapshot, kValuesKey).count("Version"), 0u) << "written after the restart";
    const Lines renames =
        MultiStrings(SnapshotValues(snapshot, kSessionManager)["PendingFileRenameOperations"]);
    ASSERT_GE(renames.size(), 2u);
    ASSERT_EQ(renames.size() % 2, 0u);
    // The last pair moves the new content over the file in use.
    EXPECT_EQ(renames.back(), "\\??\\" + kWidgetIni);
    const std::string replacement = renames[renames.size() - 2];
    ASSERT_EQ(replacement.rfind("\\??\\" + kProductPath + "\\", 0), 0u) << replacement;
    EXPECT_EQ(ReadHostFile(HostPathOf(replacement.substr(4))), SourceText("App/widget.ini"));
    Values runOnce = SnapshotValues(snapshot, kLogonRunOnce);
    runOnce.erase("@"); // the key's default value, which the machine's preparation gave it
    ASSERT_EQ(runOnce.size(), 1u);

    const ProgramResult restart = InPrefix({"wineboot", "-r"});
    ASSERT_EQ(restart.exitCode, 0) << restart.out << restart.err;
    EXPECT_EQ(InstalledText("widget.ini"), SourceText("App/widget.ini"));
    EXPECT_FALSE(fs::exists(HostPathOf(replacement.substr(4))));
    snapshot = Snapshot();
    EXPECT_EQ(SnapshotValues(snapshot, kSessionManager).count("PendingFileRenameOperations"), 0u);

    const auto& [name, command] = *runOnce.begin();
    ASSERT_EQ(InPrefix({"reg", "delete", kUserRunOnce, "/v", name, "/f"}).exitCode, 0);
    const ProgramResult logon = InPrefix(platform::SplitCommandLine(command));
    ASSERT_EQ(logon.exitCode, 0) << logon.out << logon.err;
    snapshot = Snapshot();
    EXPECT_EQ(SnapshotValues(snapshot, kValuesKey)["Version"], "1.0");
    EXPECT_EQ(SnapshotValues(snapshot, kLogonRunOnce), SnapshotValues(baseline, kLogonRunOnce));
    EXPECT_EQ(SnapshotValues(snapshot, kProductKey)["DisplayName"], "Acme Widget");

    // The removal takes the product's files, the older copy's replacement included, and nothing else.
    const std::string left = DifferenceAfterQuietRemoval(baseline);
    EXPECT_FALSE(fs::exists(older));
    EXPECT_EQ(LinesWithout(left, "-" + kProductPath + "\\widget.ini "), "") << left;
}

} // namespace
} // namespace tw::test
