// The installation journal on the machine: records appended whole, flushed before the change they cover,
// staged files moved into place only after their records are on the disk.
#include "install/Journal.h"

#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/SystemInfo.h"
#include "platform/WinError.h"
#include "system/nvFileUtils.h"
#include "system/nvStrUtils.h"
#include "xml/nvXMLParser.h"

namespace tw::install {

namespace {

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

// The folder and its parents up to the first that exists, made and flushed into their parents.
void MakeFolders(const std::string& folder, bool toDisk) {
    const std::string path = system::RemoveBackslash(folder);
    if (path.size() <= 3 || platform::DirectoryExists(path)) return;
    const std::string parent = system::ExtractFileDir(path);
    MakeFolders(parent, toDisk);
    if (!platform::CreateDirectory(path) && !platform::DirectoryExists(path))
        throw EJournalError("Cannot make the folder \"" + path +
                            "\": " + ErrorReason(platform::GetLastError()));
    if (toDisk) platform::FlushFolder(parent);
}

} // namespace

std::string JournalFolder(std::string_view appID) {
    std::string name;
    for (char c : appID) name += IsFileNameCharacter(c) ? c : '_';
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return system::AddBackslash(platform::GetWindowsDirectory()) + "Installer\\Tarnwick\\" + name + "\\";
}

TInstallJournal::TInstallJournal(std::string_view appID, std::string_view tempFolder)
    : folder_(JournalFolder(appID)), fileName_(folder_ + std::string(kJournalFileName)),
      fault_(platform::CurrentFaultPlan()), toDisk_(!fault_) {
    MakeFolders(folder_, toDisk_);
    const bool existed = platform::FileExists(fileName_);
    file_ = platform::CreateFile(fileName_, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                 platform::FILE_SHARE_READ, platform::OPEN_ALWAYS);
    if (!file_) Fail("cannot be opened");
    // A run that died while writing its last record left it torn: the next record starts on a line of its
    // own, and the torn one stays what it was, a line that does not parse.
    const int64_t size = file_->Size();
    char last = '\n';
    uint32_t read = 0;
    if (size > 0 && (file_->Seek(size - 1, platform::FILE_BEGIN) < 0 || !file_->Read(&last, 1, read)))
        Fail("cannot be read");
    file_->Seek(0, platform::FILE_END);
    if (last != '\n') WriteLine("");
    if (!existed)
        WriteLine("<" + std::string(kJournalHeaderElement) + " appid=\"" +
                  xml::EscapeAttributeValue(appID, '"') + "\" tempfolder=\"" +
                  xml::EscapeAttributeValue(tempFolder, '"') + "\"/>");
    MakeDurable();
    if (!existed && toDisk_) platform::FlushFolder(system::RemoveBackslash(folder_));
}

TInstallJournal::~TInstallJournal() = default;

void TInstallJournal::Fail(const std::string& reason) const {
    throw EJournalError("Cannot write the installation journal \"" + fileName_ + "\": " + reason);
}

void TInstallJournal::WriteLine(const std::string& line) {
    unwritten_ += line;
    unwritten_ += '\n';
}

void TInstallJournal::WriteUnwritten() {
    uint32_t written = 0;
    const bool complete =
        file_->Write(unwritten_.data(), uint32_t(unwritten_.size()), written) && written == unwritten_.size();
    unwritten_.clear();
    if (!complete) Fail(ErrorReason(platform::GetLastError()));
}

void TInstallJournal::Append(const std::string& record, bool durable, const std::string& backup) {
    ++records_;
    if (fault_ && fault_->kind == platform::FaultKind::Fail && fault_->record == records_)
        Fail(ErrorReason(platform::ERROR_WRITE_FAULT));
    if (!backup.empty() && toDisk_) {
        auto copy = platform::CreateFile(backup, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                         platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
        if (!copy || !copy->FlushFileBuffers()) Fail("its backup \"" + backup + "\" cannot be flushed");
    }
    std::string line = record;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    WriteLine(line);
    ++unflushed_;
    if (durable || unflushed_ >= kBatchRecords) Flush();
}

std::string TInstallJournal::StagingName() {
    return folder_ + "staged" + std::to_string(++staged_);
}

void TInstallJournal::PlaceAtFlush(std::string staged, std::string dest) {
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
    if (fault_ && fault_->kind == platform::FaultKind::Kill && before < fault_->record &&
        fault_->record <= durableRecords_)
        platform::KillCurrentProcess();
}

void TInstallJournal::Flush() {
    if (unflushed_ > 0) MakeDurable();
    std::vector<std::pair<std::string, std::string>> pending;
    pending.swap(pending_);
    pendingDestinations_.clear();
    for (const auto& [staged, dest] : pending) {
        // The staged file was written and closed here, and its destination was vacant when it was staged,
        // so a plain rename nearly always does; a destination made meanwhile gets MoveFile's checks. A
        // destination on a drive of another device cannot take a rename: the copy takes its place.
        if (platform::MoveClosedFileToFreeName(staged, dest) || platform::MoveFile(staged, dest, true))
            continue;
        if (!system::CopyFile(staged, dest) || !platform::DeleteFile(staged))
            throw EJournalError("Cannot move \"" + staged + "\" to \"" + dest +
                                    "\": " + ErrorReason(platform::GetLastError()),
                                dest);
    }
}

void TInstallJournal::MarkSuspended() {
    WriteLine("<" + std::string(kJournalSuspendedElement) + "/>");
    MakeDurable();
}

void TInstallJournal::Remove() {
    file_.reset();
    system::DeleteTree(system::RemoveBackslash(folder_), true);
}

} // namespace tw::install
