// A continuation started with a "/resume:" folder that is not a suspended run's, or whose run identifier or
// state files do not hold: it says so, ends with 255 and deletes nothing.
#include <gtest/gtest.h>

#include "ProductLifeFixture.h"
#include "platform/MessageBox.h"

namespace tw::e2e {
namespace {

// The temporary folder as the setup names it on drive C:, from which each case's "/resume:"
// argument is built; kHostTemp below names the same folder relative to the host root, where the
// case's files are written.
const std::string kTemp = "C:\\Documents and Settings\\User\\Local Settings\\Temp";
const std::string kHostTemp = "Documents and Settings/User/Local Settings/Temp";
// Written as the folder's RunID file and passed with "/runid:" unless a case gives its own runID;
// "another identifier" makes the two differ, and an empty runID leaves "/runid:" off the command
// line.
const std::string kRunID = "00112233445566778899AABBCCDDEEFF";

TEST_F(ProductLife, ACraftedContinuationIsRefusedAndDeletesNothing) {
    Build(DemoProject());
    // A MainDB holding only the root element, so the cases that supply it still fail on the folder
    // or identifier rather than on a state file cut short.
    const std::string state = "<tw2project></tw2project>";
    const struct {
        const char* name;
        std::string folder; // below C:, as the host names it
        std::string resume;
        std::map<std::string, std::string> files;
        // Defaults to kRunID, so every case that lists only four members passes the identifier its
        // RunID file holds.
        std::string runID = kRunID;
    } cases[] = {
        {"the temporary folder's parent", kHostTemp + "/..", kTemp + "\\..", {{"RunID", kRunID}}},
        {"a run folder's parent by a detour",
         kHostTemp + "/0AB3CDEF",
         kTemp + "\\0AB3CDEF\\x\\..\\..",
         {{"RunID", kRunID}}},
        {"a folder elsewhere", "Data/0AB3CDEF", "C:\\Data\\0AB3CDEF", {{"RunID", kRunID}, {"MainDB", state}}},
        {"a folder of another name", kHostTemp + "/Other", kTemp + "\\Other", {{"RunID", kRunID}}},
        {"no identifier in the folder", kHostTemp + "/0AB3CDEF", kTemp + "\\0AB3CDEF", {{"MainDB", state}}},
        {"another identifier",
         kHostTemp + "/0AB3CDEF",
         kTemp + "\\0AB3CDEF",
         {{"RunID", kRunID}},
         "FFEEDDCCBBAA99887766554433221100"},
        {"no identifier on the command line",
         kHostTemp + "/0AB3CDEF",
         kTemp + "\\0AB3CDEF",
         {{"RunID", kRunID}},
         ""},
        {"state files missing", kHostTemp + "/0AB3CDEF", kTemp + "\\0AB3CDEF", {{"RunID", kRunID}}},
        {"a state file cut short",
         kHostTemp + "/0AB3CDEF",
         kTemp + "\\0AB3CDEF",
         {{"RunID", kRunID}, {"MainDB", "<tw2project><variables>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files = c.files;
        // A file the run did not make is placed in every folder, so the snapshot difference shows
        // whether the refusal deleted anything there.
        files["keep.txt"] = "keep";
        for (const auto& [name, text] : files)
            test::WriteHostFile(machine.HostPath(c.folder + "/" + name), text);
        // Taken after the case's files are written, so the difference holds only what the run
        // itself changed.
        const std::string before = Snapshot();
        Lines arguments = {"/resume:" + c.resume, "/exename:C:\\Setup\\setup.exe"};
        if (!c.runID.empty()) arguments.push_back("/runid:" + c.runID);
        const auto result = Install(arguments);
        EXPECT_EQ(result.exitCode, 255) << result.err;
        const auto boxes = platform::ReadMessageBoxTranscript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "Cannot resume installation.");
        EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
        // Each case's files are removed before the next, or the MainDB written for "no identifier
        // in the folder" would still lie in 0AB3CDEF when "state files missing" runs.
        for (const auto& entry : files) fs::remove(machine.HostPath(c.folder + "/" + entry.first));
    }
}

} // namespace
} // namespace tw::e2e
