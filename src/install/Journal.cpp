// The installation journal on the machine: records appended whole, flushed before the change they cover,
// staged files moved into place only after their records are on the disk.
#include "install/Journal.h"

#include <cstdio>

#include "install/JournalReader.h"
#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/SystemInfo.h"
#include "platform/WinError.h"
#include "system/Crc32.h"
#include "system/nvFileUtils.h"
#include "system/nvStrUtils.h"
#include "xml/nvXMLParser.h"

namespace tw::install {

namespace {

// Gives the phrase that ends an EJournalError message: four common codes in words, any other code
// as "Windows error" and its number.
std::string ErrorReason(uint32_t code) {
    switch (code) {
    case platform::ERROR_WRITE_FAULT:
        return "the device cannot be written";
    case platform::ERROR_DISK_FULL:
        return "the disk is full";
    case platform::ERROR_ACCESS_DENIED:
        return "access is denied";
    case platform::ERROR_PATH_NOT_FOUND:
        return "its folder cannot be made";
    default:
        return "Windows error " + std::to_string(code);
    }
}

bool IsFileNameCharacter(char c) {
    return static_cast<unsigned char>(c) >= 32 &&
           std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos;
}

// Only ASCII letters, digits, "-" and "_" are copied as they are, so no "." or path separator can
// reach the folder name and lead out of the journal root.
bool KeepsItsName(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string JournalRoot() {
    return system::AddBackslash(platform::GetWindowsDirectory()) + "Installer\\Tarnwick\\";
}

// The folder and its parents up to the first that exists, made and flushed into their parents.
void MakeFolders(const std::string& folder, bool toDisk) {
    // Recursion stops at a path of three characters or fewer (a drive root such as "C:\") or at
    // the first folder that exists.
    const std::string path = system::RemoveBackslash(folder);
    if (path.size() <= 3 || platform::DirectoryExists(path)) return;
    const std::string parent = system::ExtractFileDir(path);
    // Parents are made first, so the missing chain is created from the top down.
    MakeFolders(parent, toDisk);
    // A folder that another process made between the check and the create counts as made.
    if (!platform::CreateDirectory(path) && !platform::DirectoryExists(path))
        throw EJournalError("Cannot make the folder \"" + path +
                            "\": " + ErrorReason(platform::GetLastError()));
    // Flushing the parent puts the new folder's entry on the disk, so a power loss cannot take
    // away the folder together with the journal inside it.
    if (toDisk) platform::FlushFolder(parent);
}

} // namespace

// For example, "My App" becomes "My%20App": "M", "y", "A", "p", "p" are kept, and the space (byte
// 32) becomes "%", digit 2 and digit 0.
std::string JournalFolder(std::string_view appID) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string name;
    for (char c : appID) {
        if (KeepsItsName(c)) {
            name += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // High nibble first, in uppercase digits; the unsigned cast makes bytes above 127 escape
        // too, so byte 0xE9 gives "%E9".
        name += {'%', kDigits[byte >> 4], kDigits[byte & 15]};
    }
    // "" cannot be an AppID's escape otherwise: "%" always comes with two digits.
    return JournalRoot() + (name.empty() ? "%" : name) + "\\";
}

std::string LegacyJournalFolder(std::string_view appID) {
    std::string name;
    // Unlike JournalFolder, this naming is not one-to-one: "a/b" and "a_b" both give "a_b".
    for (char c : appID) name += IsFileNameCharacter(c) ? c : '_';
    // Prefixing "_" turns "", "." and ".." into "_", "_." and "_..", so the name never refers to
    // the root or its parent.
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    const std::string folder = JournalRoot() + name + "\\";
    // For an AppID made only of letters, digits, "-" and "_", both namings agree (compared
    // ignoring case).
    return SameText(folder, JournalFolder(appID)) ? "" : folder;
}

std::string ChecksummedLine(std::string_view record) {
    char checksum[9];
    // Nine bytes hold eight digits and the terminator; "%08x" pads with zeros, so a CRC of 0x1A2B
    // gives "00001a2b" and the record always starts at offset 9.
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(system::Crc32(record)));
    return std::string(checksum) + " " + std::string(record);
}

// Members are initialised in declaration order, which puts folder_ before fileName_ and fault_
// before toDisk_, so each can use the one before it.
TInstallJournal::TInstallJournal(std::string_view appID, std::string_view tempFolder)
    : folder_(JournalFolder(appID)), fileName_(folder_ + std::string(kJournalFileName)),
      fault_(platform::CurrentFaultPlan()), toDisk_(!fault_) {
    MakeFolders(folder_, toDisk_);
    const std::string folder = system::RemoveBackslash(folder_);
    // Permissions are checked after they are set, and a folder that others can still write is
    // refused, because recovery undoes whatever the journal names.
    if (!platform::RestrictToAdministrators(folder) || platform::OthersCanWrite(folder))
        Fail("its folder cannot be kept from other users");
    // An existing journal is never recreated: OpenExisting either takes it up or throws.
    if (platform::FileExists(fileName_)) {
        OpenExisting(tempFolder);
        return;
    }
    // CREATE_NEW fails if another process created the file after the check, so two runs never
    // share one journal; other processes may only read it.
    file_ = platform::CreateFile(fileName_, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                 platform::FILE_SHARE_READ, platform::CREATE_NEW);
    if (!file_) Fail("cannot be created");
    if (!platform::RestrictToAdministrators(fileName_)) Fail("cannot be kept from other users");
    // The header goes through WriteLine, not Append, so it is not counted in records_ and
    // fault-plan record numbers start at the first action.
    WriteLine("<" + std::string(kJournalHeaderElement) + " appid=\"" + xml::EscapeAttributeValue(appID, '"') +
              "\" tempfolder=\"" + xml::EscapeAttributeValue(tempFolder, '"') + "\"/>");
    // The header is made durable before any action record exists, and then the new file's folder
    // entry is flushed.
    MakeDurable();
    if (toDisk_) platform::FlushFolder(folder);
}

// Only the run that suspended the journal for a restart writes on, and it starts after the last record.
void TInstallJournal::OpenExisting(std::string_view tempFolder) {
    const TJournalContents contents = ReadJournal(system::ReadWholeFile(fileName_));
    if (!contents.hasHeader || !contents.suspended || !SameText(contents.tempFolder, tempFolder) ||
        platform::OthersCanWrite(fileName_))
        Fail("it holds the journal of another run");
    file_ = platform::CreateFile(fileName_, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                 platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    // Writing resumes at the end of the file, after the suspended record.
    if (!file_ || file_->Seek(0, platform::FILE_END) < 0) Fail("cannot be opened");
}

TInstallJournal::~TInstallJournal() = default;

void TInstallJournal::Fail(const std::string& reason) const {
    throw EJournalError("Cannot write the installation journal \"" + fileName_ + "\": " + reason);
}

void TInstallJournal::WriteLine(std::string_view record) {
    unwritten_ += ChecksummedLine(record);
    unwritten_ += '\n';
}

void TInstallJournal::WriteUnwritten() {
    uint32_t written = 0;
    const bool complete =
        file_->Write(unwritten_.data(), uint32_t(unwritten_.size()), written) && written == unwritten_.size();
    // The buffer is emptied even when the write fails, and the failure throws with the reason
    // taken from GetLastError.
    unwritten_.clear();
    if (!complete) Fail(ErrorReason(platform::GetLastError()));
}

void TInstallJournal::Append(const std::string& record, bool durable, const std::string& backup) {
    // The count rises before the fault check, so a plan that names record 3 fails the third
    // Append, and nothing of that record is written.
    ++records_;
    if (fault_ && fault_->kind == platform::FaultKind::Fail && fault_->record == records_)
        Fail(ErrorReason(platform::ERROR_WRITE_FAULT));
    // The backup named by the record is flushed before the record itself, so a record on the disk
    // never points at a backup still held in the cache.
    if (!backup.empty() && toDisk_) {
        auto copy = platform::CreateFile(backup, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                         platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
        if (!copy || !copy->FlushFileBuffers()) Fail("its backup \"" + backup + "\" cannot be flushed");
    }
    std::string line = record;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    WriteLine(line);
    ++unflushed_;
    // Without a durable record, the batch is flushed when its 1024th unflushed record arrives.
    if (durable || unflushed_ >= kBatchRecords) Flush();
}

std::string TInstallJournal::StagingName() {
    // The names run "staged1", "staged2" and so on; the counter is never reset, so a run never
    // reuses a name.
    return folder_ + "staged" + std::to_string(++staged_);
}

void TInstallJournal::PlaceAtFlush(std::string staged, std::string dest) {
    // The set mirrors the destinations in pending_ under TextHash/TextEqual, so IsPlacePending
    // needs no scan of the list.
    pendingDestinations_.insert(dest);
    pending_.emplace_back(std::move(staged), std::move(dest));
}

bool TInstallJournal::IsPlacePending(std::string_view dest) const {
    return pendingDestinations_.find(dest) != pendingDestinations_.end();
}

void TInstallJournal::MakeDurable() {
    WriteUnwritten();
    if (toDisk_ && !file_->FlushFileBuffers()) Fail(ErrorReason(platform::GetLastError()));
    const int64_t before = durableRecords_;
    durableRecords_ = records_;
    unflushed_ = 0;
    // The kill fires when the newly durable range covers the planned record: before 2,
    // durableRecords_ 5 and record 4 give 2 < 4 <= 5, so the process dies with record 4 on the
    // disk.
    if (fault_ && fault_->kind == platform::FaultKind::Kill && before < fault_->record &&
        fault_->record <= durableRecords_)
        platform::KillCurrentProcess();
}

void TInstallJournal::Flush() {
    // Records become durable before any staged file is moved, so each file placed has its record
    // on the disk.
    if (unflushed_ > 0) MakeDurable();
    std::vector<std::pair<std::string, std::string>> pending;
    // The list is moved into a local and the set cleared before any move, so the journal's pending
    // state is empty whatever the moves do.
    pending.swap(pending_);
    pendingDestinations_.clear();
    for (const auto& [staged, dest] : pending) {
        // The staged file was written and closed here, and its destination was vacant when it was staged,
        // so a plain rename nearly always does; a destination made meanwhile gets MoveFile's checks. A
        // destination on a drive of another device cannot take a rename: the copy takes its place.
        if (platform::MoveClosedFileToFreeName(staged, dest) || platform::MoveFile(staged, dest, true))
            continue;
        // Copy and delete is the last resort after both moves fail; its exception carries dest in
        // File.
        if (!system::CopyFile(staged, dest) || !platform::DeleteFile(staged))
            throw EJournalError("Cannot move \"" + staged + "\" to \"" + dest +
                                    "\": " + ErrorReason(platform::GetLastError()),
                                dest);
    }
}

void TInstallJournal::MarkSuspended() {
    // Written directly rather than through Append, so it is neither counted in records_ nor
    // subject to the fault plan.
    WriteLine("<" + std::string(kJournalSuspendedElement) + "/>");
    MakeDurable();
}

void TInstallJournal::Remove() {
    // The handle is closed first so that the file can be deleted together with its folder.
    file_.reset();
    system::DeleteTree(system::RemoveBackslash(folder_), true);
}

} // namespace tw::install
