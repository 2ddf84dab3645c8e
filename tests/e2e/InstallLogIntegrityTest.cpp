// The installation log and the stored choices belong to the product: every run that writes the log records
// its digest in the product's key, a maintenance run whose log no longer matches it changes nothing, and
// stored choices cut short or gone are never read as fewer features.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ProductLifeFixture.h"
#include "platform/Digest.h"
#include "platform/MessageBox.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"

namespace tw::e2e {
namespace {

// The product folder relative to the host root; kLog below names the log inside it as the engine
// and the INI reader see it.
const std::string kFolder = "Program Files/Korvane/Demo/";
const std::string kLog = "C:\\Program Files\\Korvane\\Demo\\install.log";
const std::string kDigestValue = "InstallLogDigest";
// The record a finished run leaves at the log's end; the "cut short by its end record" change
// strips exactly this many bytes.
const std::string kEndRecord = "[EndOfLog]\r\nComplete=1\r\n\r\n";

class InstallLogIntegrity : public ProductLife {
protected:
    // Every test starts from the feature project installed with all three features and its log
    // digest recorded; a failed installation stops the test here.
    void SetUp() override {
        Build(FeaturesProject(), kFeatureFiles);
        Recorder("");
        ASSERT_EQ(Install().exitCode, 0);
    }

    std::string LogText() { return test::ReadHostFile(machine.HostPath(kFolder + "install.log")); }
    // Reads as an empty string when the value is missing, as after the digest is deleted.
    std::string RecordedDigest() { return system::ReadRegString(kUninstallKey + "Demo", kDigestValue, ""); }

    // Flushes the INI layer, then returns the keys of the log's [InstalledFeature] section.
    Lines InstalledFeatures() {
        system::FlushIniFiles();
        Lines features;
        system::ReadIniSection(kLog, "InstalledFeature", features);
        return features;
    }

    // True only if each feature's file exists and the log lists exactly F1, F2 and F3 in that
    // order.
    bool AllFeaturesInstalled() {
        for (const char* file : {"readme.txt", "extra/extra.txt", "docs/guide.txt"})
            if (!fs::exists(machine.HostPath(kFolder + file))) return false;
        return InstalledFeatures() == Lines{"F1", "F2", "F3"};
    }
};

TEST_F(InstallLogIntegrity, EveryRunThatWritesTheLogRecordsTheDigestOfTheLogItLeaves) {
    // A sealed log ends with the end record, and the key holds its SHA-256 as 64 hex characters.
    const auto expectSealed = [&](const char* run) {
        const std::string text = LogText();
        EXPECT_TRUE(text.ends_with(kEndRecord)) << run;
        EXPECT_EQ(RecordedDigest(), platform::Sha256Hex(text)) << run;
        EXPECT_EQ(RecordedDigest().size(), 64u) << run;
    };
    expectSealed("installation");
    const std::string installed = RecordedDigest();
    // The recorded commands set F2 to state 0, so the add/remove run removes F2's extra/extra.txt
    // and rewrites the log, whose digest must then differ.
    Recorder("* EV_SHOWDIALOGS commands\n", "CM_SETFEATURESTATE s:F2 i:0\n");
    ASSERT_EQ(Install({"/c", "/s"}).exitCode, 0);
    ASSERT_FALSE(fs::exists(machine.HostPath(kFolder + "extra/extra.txt")));
    expectSealed("a feature removed");
    EXPECT_NE(RecordedDigest(), installed);
    Recorder("");
    // Deleting readme.txt gives the repair a file to restore, so it writes the log again.
    fs::remove(machine.HostPath(kFolder + "readme.txt"));
    ASSERT_EQ(Install({"/r", "/s"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(machine.HostPath(kFolder + "readme.txt")));
    expectSealed("repair");
}

// Each changed log meets each maintenance run: the run shows why it stops, ends with 255 and leaves the
// machine as it found it. The add/remove run would remove the second feature.
TEST_F(InstallLogIntegrity, AChangedLogIsRefusedByEveryMaintenanceRunBeforeAnyChange) {
    test::WriteHostFile(machine.HostPath("windows/victim.txt"), "keep");
    const std::string original = LogText();
    const std::string digest = RecordedDigest();
    using Change = std::function<std::optional<std::string>(const std::string&)>;
    const struct {
        const char* name;
        Change change;
        bool digestRemoved;
    } changes[] = {
        {"a line added",
         [](const std::string& log) {
             // Names a file outside the product as one the installation copied, kept with "keep"
             // at the start.
             return Replaced(log, "[Core.CopyFiles]\r\n", "[Core.CopyFiles]\r\nC:\\windows\\victim.txt=\r\n");
         },
         false},
        {"cut short", [](const std::string& log) { return log.substr(0, log.size() / 2); }, false},
        {"cut short by its end record",
         [](const std::string& log) { return log.substr(0, log.size() - kEndRecord.size()); }, false},
        {"gone", [](const std::string&) { return std::nullopt; }, false},
        {"a line added and the digest removed",
         [](const std::string& log) { return log + "[CopyFiles]\r\nC:\\windows\\victim.txt=\r\n\r\n"; },
         true},
    };
    const struct {
        const char* name;
        std::function<test::ProgramResult()> run;
    } runs[] = {
        {"uninstallation", [&] { return RunRegistered("Demo", "QuietUninstallString"); }},
        {"repair",
         [&] {
             return Install({"/r", "/s"});
         }},
        {"add/remove",
         [&] {
             return Install({"/c", "/s"});
         }},
    };
    const std::string box = "The installation log \"" + kLog + "\" was changed after the installation.";
    // Set once for all pairs; only the add/remove run acts on it, and a refused run must not
    // remove F2.
    Recorder("* EV_SHOWDIALOGS commands\n", "CM_SETFEATURESTATE s:F2 i:0\n");
    for (const auto& change : changes) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(change.name) + ", " + run.name);
            if (const auto changed = change.change(original))
                test::WriteHostFile(machine.HostPath(kFolder + "install.log"), *changed);
            else
                fs::remove(machine.HostPath(kFolder + "install.log"));
            // This case checks that a missing digest is refused just as a mismatched one is.
            if (change.digestRemoved) system::RegDeleteValue(kUninstallKey + "Demo", kDigestValue);
            // Taken after the change, so the difference holds only what the maintenance run did.
            const std::string before = Snapshot();
            EXPECT_EQ(run.run().exitCode, 255);
            const auto boxes = platform::ReadMessageBoxTranscript();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().text, box);
            EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
            // The log and digest are restored after every pair, so each of the fifteen pairs meets
            // the installed state again.
            test::WriteHostFile(machine.HostPath(kFolder + "install.log"), original);
            system::WriteRegString(kUninstallKey + "Demo", kDigestValue, digest);
        }
    }
    // After all fifteen refusals the product still has every feature and the outside file is
    // untouched.
    EXPECT_TRUE(AllFeaturesInstalled());
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("windows/victim.txt")), "keep");
}

// Stored choices cut short or gone: the add/remove run and the repair keep the features the log lists and
// store the choices whole again.
TEST_F(InstallLogIntegrity, WithoutWholeStoredChoicesMaintenanceKeepsTheLoggedFeatures) {
    const std::string settingsFile = machine.HostPath(kFolder + "install.sss");
    const std::string settings = test::ReadHostFile(settingsFile);
    // The damages are cut from this text, so it must end with the root's end tag.
    ASSERT_TRUE(settings.ends_with("</silentsettings>\r\n")) << settings;
    const struct {
        const char* name;
        std::optional<std::string> stored;
    } damages[] = {
        {"cut short", settings.substr(0, settings.find("<feature id=\"F2\""))},
        {"without the root's end tag", settings.substr(0, settings.rfind("</silentsettings>"))},
        {"gone", std::nullopt},
    };
    for (const auto& damage : damages) {
        // Each damage meets both the add/remove run and the repair.
        for (const Lines& arguments : {Lines{"/c", "/s"}, Lines{"/r", "/s"}}) {
            SCOPED_TRACE(std::string(damage.name) + ", " + arguments[0]);
            if (damage.stored)
                test::WriteHostFile(settingsFile, *damage.stored);
            else
                fs::remove(settingsFile);
            EXPECT_EQ(Install(arguments).exitCode, 0);
            EXPECT_TRUE(AllFeaturesInstalled());
            // The run stores the choices again byte for byte as the installation wrote them.
            EXPECT_EQ(test::ReadHostFile(settingsFile), settings);
        }
    }
}

} // namespace
} // namespace tw::e2e
