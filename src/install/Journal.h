// The installation journal: the action log written ahead to the machine, so that a run that dies (a crash,
// a kill, a power loss) can still be rolled back by the next setup of the product or by the toolbox.
//
// Compatibility rules of the stored format. The journal is the file "journal" in the product's folder
// %Windows%\Installer\Tarnwick\<AppID escaped>\, beside the backups it names; only administrators and the
// system may write that folder. It is a sequence of records, each one line ended by LF: the first is the
// header element "journal" with the attributes "appid" and "tempfolder" (the run's temporary folder, which a
// dead run leaves behind and a resumed run takes up again); every other is one action of the action log in
// its own element (TInstallActions::RecordText), or the element "suspended" that a run writes when it waits
// for a restart. Each line starts with the CRC-32 of the rest of the line, in eight lowercase hexadecimal
// digits, and a space. A record is only ever appended whole, so a last line without its LF (the process died
// while writing it) is torn and is ignored; a line in the middle whose checksum fails is damage. Readers pass
// over elements and attributes they do not know. Journals of older engines have no checksums (their header
// line starts with "<"): each record must give back the action's own text exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Fault.h"

namespace tw::platform {
class FileHandle;
}

namespace tw::install {

// The journal cannot be written, so the change it was to cover must not be made; or a staged file cannot be
// moved into place, and `File` names the file that is therefore not installed.
class EJournalError : public std::runtime_error {
public:
    explicit EJournalError(const std::string& message, std::string file = {})
        : std::runtime_error(message), File(std::move(file)) {}
    std::string File;
};

inline constexpr std::string_view kJournalFileName = "journal";
inline constexpr std::string_view kJournalHeaderElement = "journal";
inline constexpr std::string_view kJournalSuspendedElement = "suspended";

// The journal folder of a product, with trailing backslash. Letters, digits, "-" and "_" stay; every other
// byte becomes "%" and two hexadecimal digits, so that no AppID leads anywhere else and two AppIDs that
// differ (other than in case) never share a folder.
std::string JournalFolder(std::string_view appID);
// The folder that engines before the escape gave the AppID ("_" for what cannot be in a file name), where a
// journal of theirs may still wait; "" when it is the folder of today.
std::string LegacyJournalFolder(std::string_view appID);

// A record as the journal stores it: its checksum, a space, the record (without the line end).
std::string ChecksummedLine(std::string_view record);

class TInstallJournal {
public:
    // Creates the product's journal (and its folder, for administrators only) for the run whose temporary
    // folder is `tempFolder`. A journal that is there already is taken up only by the run it waits for: one
    // suspended for a restart by a run of the same temporary folder; any other belongs to another run and is
    // never appended to. Throws EJournalError.
    TInstallJournal(std::string_view appID, std::string_view tempFolder);
    ~TInstallJournal();
    TInstallJournal(const TInstallJournal&) = delete;
    TInstallJournal& operator=(const TInstallJournal&) = delete;

    const std::string& Folder() const { return folder_; }

    // Appends one record. A durable record is on the disk when this returns, with every record before it
    // and `backup` (the copy it names); then the files staged so far are moved into place. A record that
    // is not durable waits for the next flush: only a file staged under a name of the journal may rely on
    // such a record, because nothing outside the journal changes before the flush. Throws EJournalError,
    // also when the fault plan fails this record.
    void Append(const std::string& record, bool durable, const std::string& backup = {});
    // A new name in the journal folder for the content of a file that is not yet in place.
    std::string StagingName();
    // The staged file goes to `dest` at the next flush, once its record is durable.
    void PlaceAtFlush(std::string staged, std::string dest);
    bool IsPlacePending(std::string_view dest) const;
    // Makes every record durable and moves the staged files into place; throws EJournalError.
    void Flush();
    // Appends the record that leaves the journal to a run resumed after a restart.
    void MarkSuspended();
    // The run is over (completed, or rolled back): the journal and its backups go.
    void Remove();

    // Records appended before a flush at most (the file phase's batch). Each flush waits for the disk, which
    // takes long on a busy machine; the staged files wait in the journal folder meanwhile.
    static constexpr int kBatchRecords = 1024;

private:
    // Records wait in memory until they are made durable, then go to the file with one write.
    void WriteLine(std::string_view record);
    void OpenExisting(std::string_view tempFolder);
    void WriteUnwritten();
    void MakeDurable();
    [[noreturn]] void Fail(const std::string& reason) const;

    std::string folder_;
    std::string fileName_;
    std::unique_ptr<platform::FileHandle> file_;
    std::string unwritten_; // complete lines not yet written to the file
    std::optional<platform::FaultPlan> fault_;
    // A run under a fault plan is a test that kills processes and never cuts the power: what it writes
    // survives without waiting for the disk, and hundreds of runs stay fast.
    bool toDisk_;
    int64_t records_ = 0;        // records of the run appended so far (the header excluded)
    int64_t durableRecords_ = 0; // of which are on the disk
    int unflushed_ = 0;
    int64_t staged_ = 0;
    std::vector<std::pair<std::string, std::string>> pending_; // staged name, destination
    std::unordered_set<std::string, TextHash, TextEqual> pendingDestinations_;
};

} // namespace tw::install
