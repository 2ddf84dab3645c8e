// A run suspended for a restart: its state files, the registration of its continuation, and a continuation
// that finds no usable state.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/InstallRun.h"
#include "engine/Main.h"
#include "engine/Resume.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/posix/Machine.h"
#include "project/Variables.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvStrUtils.h"

namespace tw::engine {
namespace {

namespace fs = std::filesystem;

// Full registry path for the system helpers; the enumeration below names the same key by root and
// subkey.
constexpr const char* kRunOnce = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The run folder ends in a backslash; the command line drops it, as the expected /resume text
// shows.
const std::string kRunFolder = "C:\\Temp\\run\\";

// A run in the middle of an installation: its database with a password that two variables also hold (one
// inside a longer text), two recorded actions and an add/remove decision.
void FillRun(TtwRunState& state) {
    state.TempFolder = kRunFolder;
    state.ExeName = "C:\\Setup\\setup.exe";
    // Creates the run folder on the temporary machine, where the state files go.
    system::ForceDirectories(kRunFolder);
    // The password sits in the root attribute, whole in TypedPassword and inside the longer Login
    // text, so the checks can tell whether each copy is kept out of the files.
    state.Database.LoadFromText(
        "<tw2project password='secret'><variables><var name='AppID' value='Demo'/>"
        "<var name='TypedPassword' value='secret'/><var name='Login' value='user:secret@host'/></variables>"
        "<packages><package filename='setup' main='1' temppath='C:\\Temp\\run\\setup\\' prepared='1'/>"
        "</packages><components><component id='Core'><files><file src='a.txt' dst='C:\\App\\a.txt'/>"
        "</files></component></components></tw2project>",
        project::TtwMainDatabase::RootElement);
    // SourcePath is set explicitly so the resumed run can be checked to keep it.
    project::SetPredefinedPath(&state.Database, "SourcePath", "C:\\Setup");
    state.Database.TempBackupPath = kRunFolder + "backup\\";
    auto& file = state.Actions.AddAction<install::TInstallFile>("Core");
    file.FileName = "C:\\App\\a.txt";
    file.BackupFileName = kRunFolder + "backup\\a.txt";
    state.Actions.AddAction<install::TInstallFolder>("Core").Folder = "C:\\App";
    // A feature marked for removal, which comes back through the RemoveFeatList file.
    project::AddFeature(state.FeaturesList, "Extras").Action = project::actRemove;
}

// Reads a state file straight from the host disk, bypassing the engine's loaders.
std::string StateFile(const char* name) {
    return test::ReadHostFile(platform::posix::CurrentMachine().HostPath(kRunFolder + name));
}

class Resume : public ::testing::Test {
protected:
    test::TempMachine machine;
};

TEST_F(Resume, TheStateRoundTripsWithoutThePassword) {
    {
        TtwRunState state;
        FillRun(state);
        // Suspends at the server-registration stage; the stage is stored and restored below.
        SuspendForResume(state, project::isRegServers, "");
        EXPECT_TRUE(state.Suspended);
        // Only the written files lose the password: the state in memory still holds it, and so
        // does the variable.
        EXPECT_EQ(state.Database.Password, "secret") << "the running database keeps it";
        EXPECT_EQ(project::GetVariable(&state.Database, "TypedPassword", ""), "secret");
    }
    // Not one state file contains the password, not even inside the Login text.
    for (const char* name : kStateFileNames)
        EXPECT_EQ(StateFile(name).find("secret"), std::string::npos) << name;
    const std::string runID = StateFile(kRunIDFileName);
    // The run identifier is 32 uppercase hexadecimal characters.
    EXPECT_EQ(runID.size(), 32u);
    EXPECT_EQ(runID.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Each file was written whole under its own name: no temporary file is left beside them.
    std::set<std::string> names;
    // Only regular files count, so the listing must hold exactly these five names and nothing
    // else, such as a temporary file left by writing.
    for (const auto& entry : fs::directory_iterator(platform::posix::CurrentMachine().HostPath(kRunFolder)))
        if (entry.is_regular_file()) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"InstallActions", "MainDB", "RemoveFeatList", "RunID",
                                            "UninstallData"}));

    TtwRunState resumed;
    ASSERT_TRUE(LoadStateFiles(resumed, kRunFolder));
    // Each loaded part saves back byte for byte to the file it came from.
    EXPECT_EQ(resumed.Database.SaveToText(project::TtwMainDatabase::RootElement), StateFile("MainDB"));
    EXPECT_EQ(resumed.Actions.SaveToText(install::TInstallActions::RootElement), StateFile("InstallActions"));
    EXPECT_EQ(resumed.FeaturesList.SaveToText(project::TFeaturesList::RootElement),
              StateFile("RemoveFeatList"));
    EXPECT_EQ(resumed.Database.InstallState, project::isRegServers);
    EXPECT_TRUE(resumed.Database.Password.empty());
    // The password-bearing variables load as empty, not as missing, since the default none is not
    // returned.
    EXPECT_EQ(project::GetVariable(&resumed.Database, "TypedPassword", "none"), "");
    EXPECT_EQ(project::GetVariable(&resumed.Database, "Login", "none"), "");
    EXPECT_EQ(project::GetVariable(&resumed.Database, "AppID", ""), "Demo");
    EXPECT_EQ(project::GetVariable(&resumed.Database, "SourcePath", ""), "C:\\Setup");
    EXPECT_EQ(resumed.Database.TempBackupPath, kRunFolder + "backup\\");
    ASSERT_EQ(resumed.Actions.Count(), 2);
    EXPECT_EQ(resumed.Actions.FindFile("C:\\App\\a.txt")->BackupFileName, kRunFolder + "backup\\a.txt");
    ASSERT_NE(resumed.FeaturesList.FindByID("Extras"), nullptr);
    EXPECT_EQ(resumed.FeaturesList.FindByID("Extras")->Action, project::actRemove);

    // The predefined variables are computed again, but the source stays the one the setup started from.
    resumed.Resuming = true;
    // A continuation runs from another executable; DefineStartVariables must still leave
    // SourcePath at C:\Setup rather than take it from that path.
    resumed.ExeName = "C:\\Temp\\tw1234.exe";
    resumed.Services.DefineStartVariables();
    EXPECT_EQ(project::GetVariable(&resumed.Database, "SourcePath", ""), "C:\\Setup");
}

TEST_F(Resume, AMissingOrDamagedStateFileIsNotLoaded) {
    // For every state file and each kind of damage, a fresh whole save is made first so that
    // exactly one file is damaged.
    for (const char* name : kStateFileNames)
        // Missing, ended by a tag it did not open, of another kind, cut short before its last line.
        for (const std::string damage : {"", "<variables></tw2project>", "<other/>", "cut"}) {
            SCOPED_TRACE(std::string(name) + " holding \"" + damage + "\"");
            {
                TtwRunState state;
                FillRun(state);
                ASSERT_TRUE(SaveStateFiles(state));
            }
            const std::string path = platform::posix::CurrentMachine().HostPath(kRunFolder + name);
            const std::string saved = test::ReadHostFile(path);
            // An empty damage means deleting the file; cut keeps everything before the last '<',
            // dropping the closing tag.
            if (damage.empty())
                fs::remove(path);
            else if (damage == "cut")
                test::WriteHostFile(path, saved.substr(0, saved.rfind('<')));
            else
                test::WriteHostFile(path, damage);
            TtwRunState resumed;
            // A single missing or damaged file makes the whole load fail.
            EXPECT_FALSE(LoadStateFiles(resumed, kRunFolder));
        }
}

TEST_F(Resume, TheContinuationIsRegisteredToRunOnce) {
    TtwRunState state;
    FillRun(state);
    state.RunID = "0123456789ABCDEF0123456789ABCDEF";
    // RegisterResume copies this file, so the copies below must hold its text.
    system::WriteWholeFile(kRunFolder + "Resume.exe", "engine part");
    ASSERT_TRUE(RegisterResume(state));
    // Registering twice is allowed and adds a second value rather than replacing the first.
    ASSERT_TRUE(RegisterResume(state));

    std::vector<std::pair<std::string, platform::RegValue>> values;
    // The enumeration returns 0 on success and fills values with the names and values under
    // RunOnce.
    ASSERT_EQ(platform::RegEnumValues(platform::RegRoot::CurrentUser,
                                      "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", values),
              0u);
    ASSERT_EQ(values.size(), 2u) << "two suspended runs get two names";
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        // Names are tw followed only by digits.
        EXPECT_EQ(name.substr(0, 2), "tw");
        EXPECT_EQ(name.find_first_not_of("0123456789", 2), std::string::npos);
        EXPECT_EQ(value.type, platform::REG_SZ);
        const std::string command = system::ReadRegString(kRunOnce, name, "");
        // The command starts with the quoted path of the copy; skipping its two quotes leaves the
        // arguments.
        const std::string copy = command.substr(1, command.find('"', 1) - 1);
        EXPECT_EQ(command, ResumeCommandLine(copy, kRunFolder, "C:\\Setup\\setup.exe", state.RunID));
        EXPECT_EQ(command.substr(copy.size() + 2),
                  " /resume:\"C:\\Temp\\run\" /exename:\"C:\\Setup\\setup.exe\" "
                  "/runid:0123456789ABCDEF0123456789ABCDEF");
        // The copy lies directly in the temporary folder, not in the run folder.
        EXPECT_TRUE(SameText(system::ExtractFileDir(copy) + "\\", system::GetTempFolder()));
        EXPECT_EQ(system::ReadWholeFile(copy), "engine part");
    }
    // Different command texts show that each registration made its own copy.
    EXPECT_NE(values[0].second.data, values[1].second.data) << "each continuation has its own copy";
}

TEST_F(Resume, AnEngineCopyThatCannotBeMadeFailsTheRun) {
    TtwRunState state;
    FillRun(state);
    // No Resume.exe was written into the run folder, so no copy can be made; the failure is
    // reported in an error box.
    EXPECT_FALSE(RegisterResume(state));
    const auto boxes = platform::ReadMessageBoxTranscript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "Error");
    EXPECT_EQ(boxes.back().text, "Cannot prepare for resuming.");
    EXPECT_FALSE(system::RegValueExists(kRunOnce, ""));
}

// The state keeps no password, so a protected product's continuation asks for none unless its files are
// still to come.
TEST_F(Resume, OnlyAContinuationBeforeItsFilesNeedsThePassword) {
    // Each stage with whether the run goes on: before the files, the stored PswCheckHash calls for
    // a password that nobody typed, so the run stops.
    const struct {
        project::TtwInstallState stage;
        bool installs;
    } cases[] = {
        {project::isRunAppBeforeInstall, false},
        {project::isRegServers, true},
        {project::isRunAppAfterInstall, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stage));
        TtwRunState state;
        state.TempFolder = kRunFolder;
        state.Database.LoadFromText("<tw2project><variables><var name='PswCheckHash' value='0123456789'/>"
                                    "<var name='InstallPath' value='C:\\App'/></variables></tw2project>",
                                    project::TtwMainDatabase::RootElement);
        state.Resuming = true;
        state.Database.InstallState = c.stage;
        // Counting boxes first shows that exactly one new box appears when the run stops and none
        // when it goes on.
        const size_t boxesBefore = platform::ReadMessageBoxTranscript().size();
        EXPECT_EQ(RunInstallation(state), c.installs);
        const auto boxes = platform::ReadMessageBoxTranscript();
        EXPECT_EQ(boxes.size(), boxesBefore + (c.installs ? 0 : 1));
        if (!c.installs) {
            EXPECT_EQ(boxes.back().text, "Incorrect password has been specified!");
        }
        // The run ends with its journal, as the engine ends it, so that the next case is a run of its own.
        EndRunJournal(state);
    }
}

// Only a real folder of the engine's own form directly in the Windows temporary folder, holding the run
// identifier of the command line, is taken for a suspended run's folder.
TEST_F(Resume, OnlyARunFolderWithItsIdentifierIsTakenForAContinuation) {
    const std::string temp = system::GetTempFolder();
    // A folder of the run's form directly in temp; Other in temp and a same-named folder elsewhere
    // get the same identifier, so only their place or name can refuse them.
    const std::string run = temp + "0AB3CDEF";
    const std::string id = "00112233445566778899AABBCCDDEEFF";
    for (const std::string& folder : {run, temp + "Other", std::string("C:\\Elsewhere\\0AB3CDEF")}) {
        system::ForceDirectories(folder);
        system::WriteWholeFile(folder + "\\" + kRunIDFileName, id);
    }
    // 1AB3CDEF in temp is a link to the folder elsewhere, and 2AB3CDEF does not exist at all.
    fs::create_directory_symlink(platform::posix::CurrentMachine().HostPath("C:\\Elsewhere\\0AB3CDEF"),
                                 platform::posix::CurrentMachine().HostPath(temp + "1AB3CDEF"));
    // An empty expected value means refused: dot segments through x resolve back to the run
    // folder, while a parent, an empty or a different identifier, a name of another form, a place
    // outside temp, a link and a missing folder are all turned down.
    const struct {
        std::string value, runID, expected;
    } cases[] = {
        {run, id, run + "\\"},
        {run + "\\", id, run + "\\"},
        {temp + "x\\..\\0ab3cdef", id, run + "\\"},
        {run + "\\..", id, ""},
        {temp + "..", id, ""},
        {run + "\\.", "", ""},
        {run, "00112233445566778899AABBCCDDEEF0", ""},
        {temp + "Other", id, ""},
        {"C:\\Elsewhere\\0AB3CDEF", id, ""},
        {temp + "1AB3CDEF", id, ""},
        {temp + "2AB3CDEF", id, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " /runid:" + c.runID);
        // The accepted folder always comes back with a trailing backslash.
        EXPECT_TRUE(SameText(CheckedResumeFolder(c.value, c.runID), c.expected));
    }
}

// A continuation that is refused, or whose state does not load, ends with the message and exit code 255 and
// deletes nothing: until its state has loaded the folder is not known to be the run's.
TEST_F(Resume, AContinuationWithoutItsStateEnds) {
    const std::string temp = system::GetTempFolder();
    const std::string id = "00112233445566778899AABBCCDDEEFF";
    const struct {
        const char* name;
        std::string folder;
        std::string runID;
    } cases[] = {
        {"a damaged state", temp + "0AB3CDEF", id},
        {"another identifier", temp + "0AB3CDEF", "FFEEDDCCBBAA99887766554433221100"},
        {"a folder that is not a run's", "C:\\Program Files\\Demo", id},
        {"the parent of the temporary folder", temp + "..", id},
    };
    // The real run folder with its identifier, used by the first two cases.
    system::ForceDirectories(temp + "0AB3CDEF");
    system::WriteWholeFile(temp + "0AB3CDEF\\" + kRunIDFileName, id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each folder gets an unfinished MainDB and a bystander file; both must still be there
        // afterwards, since nothing is deleted.
        system::ForceDirectories(c.folder);
        system::WriteWholeFile(c.folder + "\\MainDB", "<tw2project");
        system::WriteWholeFile(c.folder + "\\keep.txt", "keep");
        // Arguments as in a resume command line; each case must end with 255.
        EXPECT_EQ(EngineEntry(
                      {"/resume:\"" + c.folder + "\"", "/exename:C:\\Setup\\setup.exe", "/runid:" + c.runID}),
                  255);
        const auto boxes = platform::ReadMessageBoxTranscript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "Cannot resume installation.");
        EXPECT_TRUE(platform::FileExists(c.folder + "\\keep.txt"));
        EXPECT_TRUE(platform::FileExists(c.folder + "\\MainDB"));
    }
}

} // namespace
} // namespace tw::engine
