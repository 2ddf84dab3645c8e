// The file phase: extraction through the cabinet module and the external copy share one decision per file
// (FileStart) and one closing step (FileEnd); the phase runs on the worker thread and reaches the plug-ins
// only through its host.
#include "install/FileInstall.h"

#include <optional>
#include <utility>

#include "install/InstallLog.h"
#include "install/Items.h"
#include "install/Journal.h"
#include "package/Gost.h"
#include "package/Password.h"
#include "package/TWUnpacker.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/Time.h"
#include "platform/Wildcards.h"
#include "project/ParseText.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "system/nvFileFind.h"
#include "system/nvFileVersion.h"
#include "system/nvRegIni.h"
#include "system/nvServerReg.h"
#include "system/nvStrUtils.h"
#include "system/nvUtils.h"

namespace tw::install {

using plugins::TtwParamValue;
using project::TtwFlags;

const char* const kSharedDllsKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

namespace {

constexpr std::string_view kDataPrefix = "data\\";

// The engine's numbered message in the current language; "" when the project has none.
std::string LanguageString(project::TtwContext context, std::string_view name) {
    const std::string reference = "[" + std::string(name) + "]";
    std::string text = project::ParseText(context, reference);
    return SameText(text, reference) ? std::string() : text;
}

// A message with one "%s" filled in.
std::string Format(std::string_view text, std::string_view value) {
    std::string result(text);
    const size_t at = result.find("%s");
    if (at != std::string::npos) result.replace(at, 2, value);
    return result;
}

// A staged file that a flush of the journal could not move into place is the file that failed, whichever
// file is being written when the flush comes; false when the error names no file.
bool NameFailedFile(const EJournalError& error, std::string& currentFile) {
    if (error.File.empty()) return false;
    currentFile = error.File;
    return true;
}

// One step of the cabinet's extraction; its journal errors go on to fail the extraction.
template <class Step> int NamingFailedFile(std::string& currentFile, Step step) {
    try {
        return step();
    } catch (const EJournalError& error) {
        NameFailedFile(error, currentFile);
        throw;
    }
}

// The folder of a path with its trailing backslash ("" when it has none).
std::string FolderOf(std::string_view path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool HasExtension(std::string_view path) {
    const size_t slash = path.rfind('\\');
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string WithDot(std::string_view path) {
    return HasExtension(path) ? std::string(path) : std::string(path) + ".";
}

int32_t DosDateTime(system::TDateTime date) {
    uint16_t dosDate = 0, dosTime = 0;
    platform::FileTimeToDosDateTime(platform::SystemTimeToFileTime(system::DateTimeToSystemTime(date)),
                                    dosDate, dosTime);
    return int32_t((uint32_t(dosDate) << 16) | dosTime);
}

std::vector<TtwParamValue> FileBlock(const std::string& path, int64_t size, system::TDateTime date,
                                     uint32_t attributes, int32_t action) {
    return {int32_t(ikFiles), path, int32_t(size), DosDateTime(date), int32_t(attributes), action};
}

using TBlock = TItemBlock;

} // namespace

bool IncrementSharedCount(TInstallActions& actions, std::string_view cmpID, const std::string& path,
                          bool existedBefore) {
    const std::string section = ComponentSection(cmpID, LogSection::SharedFiles);
    if (LogKeyExists(section, path)) return true; // this installation counted the file before
    const bool hasCount = system::RegValueExists(kSharedDllsKey, path);
    uint32_t count = system::ReadRegDWord(kSharedDllsKey, path, 0);
    if (existedBefore) {
        if (!hasCount) count = 1; // the file already there had one user
        ++count;
    } else {
        count = 1;
    }
    // The count is a change like any other: a rollback puts the old one back (or removes it).
    actions.ForceRegistryKeys(kSharedDllsKey, false, cmpID);
    TInstallReg& change = actions.AddAction<TInstallReg>(cmpID);
    change.Key = kSharedDllsKey;
    change.Param = path;
    change.Log = false;
    change.Existed = hasCount;
    change.OldType = int32_t(platform::REG_DWORD);
    change.OldValue = hasCount ? std::to_string(system::ReadRegDWord(kSharedDllsKey, path, 0)) : "";
    actions.WriteAhead(change);
    if (!system::WriteRegDWord(kSharedDllsKey, path, count)) return false;
    WriteLogValue(section, path, "");
    return true;
}

TFilePhase::TFilePhase(project::TtwMainDatabase& database, TInstallActions& actions, TFileHost& host,
                       std::string unpackModulePath, bool repairMode)
    : database_(database), actions_(actions), host_(host), unpackModulePath_(std::move(unpackModulePath)),
      repairMode_(repairMode) {
    for (int i = 0; i < database_.Components->Count(); ++i)
        components_.try_emplace((*database_.Components)[i].ID, &(*database_.Components)[i]);
}

project::TtwContext TFilePhase::Context() const {
    return package_ ? static_cast<project::TtwContext>(package_)
                    : static_cast<project::TtwContext>(&database_);
}

void TFilePhase::SetCurrentItem(project::TtwPackage* package, project::TtwComponent& component,
                                project::TtwFile& item, bool external) {
    package_ = package;
    component_ = &component;
    item_ = &item;
    externalMode_ = external;
}

bool TFilePhase::InstallFiles() {
    versionAnswer_ = kKeepFile;
    bool result = true;
    try {
        CreateEmptyFolders();
    } catch (...) {
        result = false;
    }
    for (int i = 0; result && i < database_.Packages->Count(); ++i) {
        externalMode_ = false;
        result = ExtractPackage((*database_.Packages)[i]);
    }
    if (result && !host_.Aborted()) {
        externalMode_ = true;
        copyFailed_ = false;
        try {
            for (int i = 0; result && i < database_.Components->Count(); ++i) {
                project::TtwComponent& component = (*database_.Components)[i];
                result = CopyExternalFiles(database_.Packages->FindByFileName(component.Package), component);
            }
        } catch (const EJournalError& error) {
            NameFailedFile(error, currentFile_);
            result = false;
        }
        if (copyFailed_) {
            // Reported as a failure below, not as an abort.
            result = false;
            host_.SetAborted(false);
        }
    }
    if (result && actions_.Journal()) {
        try {
            actions_.Journal()->Flush();
        } catch (const EJournalError& error) {
            result = false;
            if (!NameFailedFile(error, currentFile_)) {
                ShowItemError(error.what());
                host_.AbortInstall();
            }
        }
    }
    if (!result && !host_.Aborted())
        ShowItemError(Format(LanguageString(Context(), "Strings.11"), currentFile_));
    if (host_.Aborted()) {
        host_.AbortInstall();
        return false;
    }
    return result;
}

void TFilePhase::CreateEmptyFolders() {
    for (int c = 0; c < database_.Components->Count(); ++c) {
        project::TtwComponent& component = (*database_.Components)[c];
        project::TtwContext context = database_.Packages->FindByFileName(component.Package);
        if (!context) context = &database_;
        for (int i = 0; i < component.Files->Count(); ++i) {
            project::TtwFile& item = (*component.Files)[i];
            const std::string src = project::ParseText(context, item.Src);
            const uint32_t attributes = platform::GetFileAttributes(src);
            const bool folder =
                system::ExtractFileName(item.Src).empty() || attributes == platform::FILE_ATTRIBUTE_DIRECTORY;
            if (folder) actions_.ForceFolders(project::ParseText(context, item.Dst), true, component.ID);
        }
    }
}

bool TFilePhase::ExtractPackage(project::TtwPackage& package) {
    entriesSeen_.clear();
    if (package.DataSize == 0) return AllEntriesFound(package) && AllListedFilesFound(package);
    package_ = &package;
    component_ = nullptr;
    item_ = nullptr;
    searchPosition_ = 0;
    // Until an entry is reached, a failure (a damaged cabinet header or file table) names the package file.
    currentFile_ = package.FullFileName;
    package::TtwUnpacker unpacker(unpackModulePath_, package.FullFileName, "", (package.Flags & 1) != 0, 1);
    if (package::IsPasswordProtected(database_)) unpacker.SetPassword(database_.Password);
    package::TUnpackCallbacks callbacks;
    callbacks.onFileStart = [this](const std::string& name, uint32_t size, uint32_t attributes,
                                   system::TDateTime date, std::string& dest) {
        entriesSeen_.insert(name);
        return NamingFailedFile(currentFile_, [&] { return FileStart(name, size, attributes, date, dest); });
    };
    callbacks.onFileDone = [this](const std::string&, uint32_t, uint32_t, const std::string&,
                                  system::TDateTime) {
        return NamingFailedFile(currentFile_, [this] { return FileEnd(); });
    };
    callbacks.onProgress = [this](const std::string&, const std::string& outputPath, uint32_t, uint32_t write,
                                  uint32_t) { return ProgressOfWrite(write, outputPath); };
    callbacks.onNextVolume = [this](const std::string& volume, std::string& folder) {
        return host_.LocateVolume(volume, folder);
    };
    return unpacker.Extract(callbacks) && AllEntriesFound(package) && AllListedFilesFound(package);
}

// A packaged file that its package does not hold would leave the product incomplete after a run that
// reports success, so it fails the phase like a damaged cabinet. Wildcard items may match nothing.
bool TFilePhase::AllEntriesFound(project::TtwPackage& package) {
    for (int c = 0; c < database_.Components->Count(); ++c) {
        project::TtwComponent& component = (*database_.Components)[c];
        const project::TtwPackage* owner = database_.Packages->FindByFileName(component.Package);
        if (owner ? owner != &package : !package.Main) continue;
        for (int i = 0; i < component.Files->Count(); ++i) {
            project::TtwFile& item = (*component.Files)[i];
            if (item.Action != project::TtwInstallAction::add || item.Flags.Contains(project::external) ||
                system::WildcardPresent(item.Src) || system::ExtractFileName(item.Src).empty() ||
                extracted_.count(&item) || !item.IsEnabled())
                continue;
            package_ = &package;
            currentFile_ = project::ParseText(Context(), item.Dst);
            return false;
        }
    }
    return true;
}

// The same for the files that wildcard items match: every file of the package's file information that an
// enabled item installs must have come out of the cabinet.
bool TFilePhase::AllListedFilesFound(project::TtwPackage& package) {
    package_ = &package;
    for (int i = 0; i < package.FileInfos->Count(); ++i) {
        const std::string entry = std::string(kDataPrefix) + (*package.FileInfos)[i].Name;
        if (entriesSeen_.count(entry)) continue;
        component_ = nullptr; // the search starts at the component's first item
        item_ = FindCabinetItem(entry);
        if (!item_) continue;
        currentFile_ = Destination(entry);
        return false;
    }
    return true;
}

int TFilePhase::ProgressOfWrite(uint32_t bytes, const std::string& path) {
    host_.AddProgress(bytes);
    // A staged file is shown under the name it will have.
    host_.ReportProgress(LanguageString(Context(), "Strings.24"),
                         !staged_.empty() && path == staged_ ? currentFile_ : path);
    return host_.Aborted() ? -1 : 1;
}

project::TtwComponent* TFilePhase::FindComponent(std::string_view id) {
    const auto found = components_.find(id);
    return found == components_.end() ? nullptr : found->second;
}

const project::TtwFileInfo* TFilePhase::FindFileInfo(std::string_view name) {
    if (!package_) return nullptr;
    auto [index, created] = fileInfos_.try_emplace(package_);
    if (created)
        for (int i = 0; i < package_->FileInfos->Count(); ++i)
            index->second.try_emplace((*package_->FileInfos)[i].Name, &(*package_->FileInfos)[i]);
    const auto found = index->second.find(name);
    return found == index->second.end() ? nullptr : found->second;
}

// Entries come in item order, so the search goes on from the last item found in the same component.
project::TtwFile* TFilePhase::FindCabinetItem(const std::string& entry) {
    if (!StartsWithText(entry, kDataPrefix)) return nullptr;
    const size_t slash = entry.find('\\', kDataPrefix.size());
    if (slash == std::string::npos) return nullptr;
    project::TtwComponent* component =
        FindComponent(std::string_view(entry).substr(kDataPrefix.size(), slash - kDataPrefix.size()));
    if (!component) return nullptr;
    if (component != component_) {
        component_ = component;
        searchPosition_ = 0;
    }
    const std::string relative = WithDot(entry.substr(slash + 1));
    const std::string relativeFolder = FolderOf(relative);
    for (int i = searchPosition_; i < component->Files->Count(); ++i) {
        project::TtwFile& item = (*component->Files)[i];
        if (item.Action != project::TtwInstallAction::add || item.Flags.Contains(project::external)) continue;
        bool matches;
        if (system::WildcardPresent(item.Src)) {
            const std::string folder = FolderOf(item.Src);
            matches =
                platform::MatchesMask(system::ExtractFileName(relative), system::ExtractFileName(item.Src)) &&
                SameText(folder, std::string_view(relativeFolder).substr(0, folder.size()));
        } else {
            matches = SameText(WithDot(item.Src), relative);
        }
        if (matches && item.IsEnabled()) {
            searchPosition_ = i;
            return &item;
        }
    }
    return nullptr;
}

std::string TFilePhase::Destination(const std::string& source) const {
    const project::TtwContext context = Context();
    if (!system::WildcardPresent(item_->Src) && !system::WildcardPresent(item_->Dst))
        return project::ParseText(context, item_->Dst);
    std::string_view below = source;
    if (!externalMode_)
        below.remove_prefix(std::min(below.size(), kDataPrefix.size() + component_->ID.size() + 1));
    below.remove_prefix(std::min(below.size(), FolderOf(project::ParseText(context, item_->Src)).size()));
    // The rest is the entry's own name: data, taken as it is ("%Windows%.txt" is a file of that name).
    return FolderOf(project::ParseText(context, item_->Dst)) + std::string(below);
}

int TFilePhase::FileStart(const std::string& source, int64_t size, uint32_t attributes,
                          system::TDateTime date, std::string& dest) {
    if (host_.Aborted()) return -1;
    existedBefore_ = false;
    staged_.clear();
    const std::string infoName = source.size() > kDataPrefix.size() ? source.substr(kDataPrefix.size()) : "";
    const project::TtwFileInfo* info = FindFileInfo(infoName);
    if (!externalMode_) {
        item_ = FindCabinetItem(source);
        if (item_) extracted_.insert(item_);
    }
    if (!item_ || !item_->IsEnabled()) {
        item_ = nullptr;
        return SkipFile(source, "", size, 0);
    }
    const TtwFlags flags = item_->Flags;
    if (externalMode_ && flags.Contains(project::reg_font) && !info && package_) {
        const std::string prefix =
            project::ParseText(Context(), "%SourcePath%\\" + package_->FileName + "\\");
        if (StartsWithText(source, prefix)) info = FindFileInfo(source.substr(prefix.size()));
    }
    dest = Destination(source);
    if (system::ExtractFileName(source) == ".") return CreateFolder(dest);

    TBlock block(host_, FileBlock(dest, size, date, attributes, 0));
    bool skip = host_.BeforeProcessItem(block.Number()) != 0;
    dest = Destination(source);
    // The same file again in one run: the copy staged before goes into place first.
    if (TInstallJournal* journal = actions_.Journal(); journal && journal->IsPlacePending(dest))
        journal->Flush();
    // One look-up tells a file, a folder or nothing at the destination.
    const uint32_t found = platform::GetFileAttributes(dest);
    if (found != platform::INVALID_FILE_ATTRIBUTES && !(found & platform::FILE_ATTRIBUTE_DIRECTORY)) {
        existedBefore_ = true;
        if (flags.Contains(project::dont_overwrite) && !flags.Contains(project::reg_font)) skip = true;
        if (host_.IsProtectedFile(dest)) skip = true;
    }
    if (!skip && existedBefore_ && !flags.Contains(project::no_version) &&
        !flags.Contains(project::reg_font)) {
        std::string version;
        if (externalMode_)
            system::GetFileVersionText(source, version);
        else if (info)
            version = info->Version;
        if (system::IsInstalledFileNewer(version, dest, date))
            skip = SkipNewerFile(dest);
        else if (system::IsInstalledFileSame(version, dest, date) && system::GetFileSize(dest) == size)
            skip = !repairMode_;
    }
    if (skip) return SkipFile(source, dest, size, block.Number());
    currentBlock_ = 0;
    const int answer = WriteFile(dest, info, found == platform::INVALID_FILE_ATTRIBUTES);
    if (answer == 1) {
        // FileEnd sends the closing event with the same values; the block lives until then.
        currentBlock_ = host_.CreateBlock(FileBlock(currentFile_, size, date, attributes, 0));
    }
    return answer;
}

// A newer installed file is kept unless the plug-ins answer to replace it (this one, or all from now on).
bool TFilePhase::SkipNewerFile(const std::string& dest) {
    if (item_->Flags.Contains(project::dont_ask)) return true;
    if (versionAnswer_ != kKeepAll && versionAnswer_ != kReplaceAll) {
        const int answer = host_.VersionConflict(dest);
        if (answer >= kKeepFile && answer <= kReplaceAll) versionAnswer_ = answer;
    }
    return versionAnswer_ != kReplaceFile && versionAnswer_ != kReplaceAll;
}

int TFilePhase::SkipFile(const std::string& source, const std::string& dest, int64_t size, int block) {
    if (item_) {
        const TtwFlags flags = item_->Flags;
        const bool shared = flags.Contains(project::shared);
        if (shared && !CountShared(dest)) return -1;
        // The file stays as it is, so a rollback leaves it alone. An existing server is registered again
        // after the phase; a shared file that was counted is logged, so that its removal lowers the count.
        if (flags.Contains(project::reg_server) || shared) {
            TInstallFile& kept = actions_.AddAction<TInstallFile>(component_->ID);
            kept.FileName = dest;
            kept.Flags = flags;
            kept.Log = shared && !flags.Contains(project::dont_log);
            kept.DontRollback = true;
            actions_.WriteAhead(kept, false); // nothing changes
        }
    }
    host_.AddProgress(size);
    host_.ReportProgress(LanguageString(Context(), "Strings.23"),
                         item_ ? dest : system::ExtractFileName(source));
    if (item_) host_.AfterProcessItem(block);
    return 0;
}

// The shared count goes up; a count that cannot be written stops the run.
bool TFilePhase::CountShared(const std::string& path) {
    if (IncrementSharedCount(actions_, component_->ID, path, existedBefore_)) return true;
    system::ShowError(Format(LanguageString(Context(), "Strings.20"), path));
    host_.AbortInstall();
    return false;
}

// The destination's folder is created (and recorded); 0, or -1 when it cannot be.
int TFilePhase::CreateFolder(const std::string& dest) {
    currentFile_ = dest;
    const std::string folder = system::ExtractFileDir(dest);
    if (actions_.ForceFolders(folder, !item_->Flags.Contains(project::dont_log), component_->ID) ||
        system::DirectoryExists(folder))
        return 0;
    system::ShowError(Format(LanguageString(Context(), "Strings.11"), system::ExtractFileName(dest)));
    host_.AbortInstall();
    return -1;
}

int TFilePhase::WriteFile(std::string& dest, const project::TtwFileInfo* info, bool vacant) {
    const TtwFlags flags = item_->Flags;
    if (CreateFolder(dest) != 0) return -1;
    if (flags.Contains(project::reg_font)) {
        // The font waits in the temporary fonts folder; InstallFonts records and undoes its installation, so
        // this action only carries it there and must never touch the destination on rollback.
        TInstallFile& font = actions_.AddAction<TInstallFile>(component_->ID);
        font.FileName = dest;
        font.TmpFileName = system::AddBackslash(database_.TempFontsPath) + system::ExtractFileName(dest);
        font.Flags = flags;
        font.FontName = info ? info->FontName : "";
        font.DontRollback = true;
        actions_.WriteAhead(font, false); // nothing on the machine changes before the fonts are installed
        system::ForceDirectories(database_.TempFontsPath);
        dest = font.TmpFileName;
        return 1;
    }
    TInstallJournal* journal = actions_.Journal();
    if (journal && vacant && !system::ExtractFileName(dest).empty()) {
        // A new file is written under a name of the journal and moved into place once its record is
        // durable, so the records of many files are flushed together.
        TInstallFile& file = actions_.AddAction<TInstallFile>(component_->ID);
        file.FileName = dest;
        file.Flags = flags;
        file.Log = !flags.Contains(project::dont_log);
        actions_.WriteAhead(file, false);
        staged_ = journal->StagingName();
        dest = staged_;
        return 1;
    }
    TInstallFile& file = actions_.RecordFile(dest, flags, component_->ID, true);
    if (file.InUse) dest = file.TmpFileName;
    return 1;
}

int TFilePhase::FileEnd() {
    const int block = currentBlock_;
    currentBlock_ = 0;
    struct Release {
        TItemEvents& events;
        int block;
        ~Release() {
            if (block) events.ReleaseBlock(block);
        }
    } release{host_, block};
    if (!staged_.empty())
        actions_.Journal()->PlaceAtFlush(std::exchange(staged_, std::string()), currentFile_);
    if (item_ && item_->Flags.Contains(project::shared) && !CountShared(currentFile_)) return -1;
    if (block) host_.AfterProcessItem(block);
    return 1;
}

bool TFilePhase::CopyExternalFiles(project::TtwPackage* package, project::TtwComponent& component) {
    package_ = package;
    component_ = &component;
    copyKey_.clear();
    if (package::IsPasswordProtected(database_)) {
        const auto key = package::PasswordKey(database_.Password);
        copyKey_.assign(reinterpret_cast<const char*>(key.data()), key.size());
    }
    for (int i = 0; i < component.Files->Count(); ++i) {
        if (host_.Aborted()) return false;
        project::TtwFile& item = (*component.Files)[i];
        if (!item.Flags.Contains(project::external) || !item.IsEnabled()) continue;
        item_ = &item;
        const std::string src = project::ParseText(Context(), item.Src);
        fromCD_ = src.size() >= 2 && src[1] == ':' &&
                  platform::GetDriveType(src.substr(0, 2) + "\\") == platform::DRIVE_CDROM;
        CopyMask(src);
    }
    return true;
}

void TFilePhase::CopyMask(const std::string& mask) {
    if (host_.Aborted()) return;
    if (!system::WildcardPresent(mask)) {
        CopyExternalFile(mask);
        return;
    }
    system::TSearchRecEx rec;
    const int32_t notFiles = platform::FILE_ATTRIBUTE_DIRECTORY | 0x08; // folders and volume labels
    std::vector<std::string> files;
    for (uint32_t error = system::FindFirstEx(mask, 0, notFiles, rec); error == 0;
         error = system::FindNextEx(rec))
        files.push_back(rec.FullName);
    system::FindCloseEx(rec);
    if (files.empty()) {
        std::string dest;
        if (FileStart(FolderOf(mask) + ".", 0, 0, 0, dest) == -1) {
            currentFile_ = FolderOf(mask);
            copyFailed_ = true;
            host_.SetAborted(true);
        }
    }
    for (const std::string& file : files) CopyExternalFile(file);
    std::vector<std::string> folders;
    for (uint32_t error = system::FindFirstEx(mask, platform::FILE_ATTRIBUTE_DIRECTORY, 0, rec); error == 0;
         error = system::FindNextEx(rec))
        if (rec.Name != "." && rec.Name != "..") folders.push_back(rec.Name);
    system::FindCloseEx(rec);
    for (const std::string& folder : folders)
        CopyMask(FolderOf(mask) + folder + "\\" + system::ExtractFileName(mask));
}

void TFilePhase::CopyExternalFile(const std::string& source) {
    const auto fail = [this] {
        copyFailed_ = true;
        host_.SetAborted(true);
    };
    if (!platform::FileExists(source)) {
        currentFile_ = source;
        fail();
        return;
    }
    const int64_t size = system::GetFileSize(source);
    uint32_t attributes = platform::GetFileAttributes(source);
    if (fromCD_) attributes &= ~platform::FILE_ATTRIBUTE_READONLY;
    const system::TDateTime date = system::GetFileDate(source);
    std::string dest;
    if (FileStart(source, size, attributes, date, dest) != 1) return;
    std::optional<package::TGost> cipher;
    if (item_->Flags.Contains(project::encrypt) && !copyKey_.empty()) cipher.emplace().GostInit(copyKey_);
    const auto transform = [&cipher](char* block, uint32_t length) {
        if (cipher)
            cipher->GostDecrypt(reinterpret_cast<uint8_t*>(block), reinterpret_cast<uint8_t*>(block), length);
    };
    const auto progress = [this, &dest](const std::string&, const std::string&, uint32_t block, int64_t,
                                        int64_t) { return ProgressOfWrite(block, dest) == 1; };
    const bool copied = system::CopyFileBlocks(source, dest, progress, false, transform);
    if (copied) {
        if (fromCD_) platform::SetFileAttributes(dest, attributes);
        FileEnd();
    } else {
        if (currentBlock_) host_.ReleaseBlock(currentBlock_);
        currentBlock_ = 0;
        if (!host_.Aborted()) fail();
    }
}

bool RemoveMarkedFiles(project::TtwContext package, project::TtwComponent& component,
                       TInstallActions& actions, TFileHost& host) {
    for (int i = 0; i < component.Files->Count(); ++i) {
        project::TtwFile& item = (*component.Files)[i];
        if (item.Action != project::TtwInstallAction::remove || !item.IsEnabled()) continue;
        system::TSearchRecEx rec;
        std::vector<std::string> found;
        const std::string mask = project::ParseText(package, item.Dst);
        for (uint32_t error = system::FindFirstEx(mask, 0, platform::FILE_ATTRIBUTE_DIRECTORY | 0x08, rec);
             error == 0; error = system::FindNextEx(rec))
            found.push_back(rec.FullName);
        system::FindCloseEx(rec);
        for (const std::string& path : found) {
            if (host.IsProtectedFile(path)) continue;
            TBlock block(host, FileBlock(path, system::GetFileSize(path), system::GetFileDate(path),
                                         platform::GetFileAttributes(path), 1));
            if (host.BeforeProcessItem(block.Number()) != 0) continue;
            actions.RecordFile(path, item.Flags, component.ID, true);
            host.AfterProcessItem(block.Number());
        }
    }
    return true;
}

bool CopySystemFile(TInstallActions& actions, const std::string& source, const std::string& dest,
                    bool logged) {
    if (!platform::FileExists(source)) return true;
    // The folder first: a rollback undoes in reverse order, so the file goes before its new folder.
    actions.ForceFolders(system::ExtractFileDir(dest), true, "");
    TInstallFile& file = actions.RecordFile(dest, {}, "", true);
    file.Log = logged;
    const std::string target = file.InUse ? file.TmpFileName : dest;
    if (system::CopyFile(source, target)) return true;
    ShowItemError("Cannot copy system file \"" + target + "\".");
    return false;
}

namespace {

// The file actions of the log carrying the flag, by index: the list grows while they are handled.
template <class Handle>
bool ForEachFileAction(TInstallActions& actions, project::TtwFlag flag, Handle handle) {
    const int count = actions.Count();
    for (int i = 0; i < count; ++i) {
        auto* file = dynamic_cast<TInstallFile*>(&actions[i]);
        if (file && file->Flags.Contains(flag) && !handle(*file)) return false;
    }
    return true;
}

} // namespace

bool RegisterServers(TInstallActions& actions, TItemEvents& events, project::TtwContext context) {
    const std::string progress = LanguageString(context, "Strings.8");
    return ForEachFileAction(actions, project::reg_server, [&](TInstallFile& file) {
        const std::string path = file.FileName;
        TBlock block(events, {int32_t(ikServers), path, int32_t(0)});
        if (events.BeforeProcessItem(block.Number()) != 0) return true;
        events.ReportProgress(progress, path);
        if (!system::RegisterServer(path)) {
            ShowItemError("Cannot register \"" + path + "\".");
            return false;
        }
        events.ReportProgress(progress, "");
        events.AfterProcessItem(block.Number());
        return true;
    });
}

bool InstallFonts(TInstallActions& actions, TItemEvents& events, project::TtwContext context,
                  bool repairMode) {
    const std::string progress = LanguageString(context, "Strings.9");
    return ForEachFileAction(actions, project::reg_font, [&](TInstallFile& file) {
        if (file.FontName.empty() || file.TmpFileName.empty()) return true;
        // Copies: InstallFont appends to the list, which may move nothing but may end this action's life.
        const std::string path = file.FileName, fontName = file.FontName, source = file.TmpFileName;
        const TtwFlags flags = file.Flags;
        TBlock block(events, {int32_t(ikFonts), path, int32_t(0)});
        if (events.BeforeProcessItem(block.Number()) != 0) return true;
        events.ReportProgress(progress, path);
        file.Log = false; // the font's own action is logged instead
        if (!InstallFont(actions, context, fontName, source, path, flags, repairMode)) {
            ShowItemError("Cannot register font \"" + fontName + "\".");
            return false;
        }
        events.ReportProgress(progress, "");
        events.AfterProcessItem(block.Number());
        return true;
    });
}

namespace {

// The file name of a font not yet registered whose name is taken: the base shortened so that base and
// number fit 8 characters, with the smallest free number.
std::string FreeFontName(const std::string& dest) {
    const std::string folder = FolderOf(dest);
    const std::string name = system::ExtractFileName(dest);
    const size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (int number = 0; number <= 99999; ++number) {
        const std::string digits = std::to_string(number);
        const std::string candidate =
            folder + base.substr(0, digits.size() >= 8 ? 0 : 8 - digits.size()) + digits + extension;
        if (!platform::FileExists(candidate)) return candidate;
    }
    return folder + system::MakeUniqueName(folder, base, extension, true);
}

} // namespace

bool InstallFont(TInstallActions& actions, project::TtwContext context, std::string fontName,
                 const std::string& source, std::string dest, TtwFlags flags, bool repairMode) {
    if (fontName.empty()) return false;
    const std::string fontsKey = FontsKey();
    const std::string fontsFolder = system::AddBackslash(project::GetVariable(context, "Fonts", ""));
    bool registered = system::RegValueExists(fontsKey, fontName);
    if (!registered && SameText(system::ExtractFileName(dest).substr(
                                    std::max<size_t>(system::ExtractFileName(dest).size(), 4) - 4),
                                ".ttf")) {
        fontName += " (TrueType)";
        registered = system::RegValueExists(fontsKey, fontName);
    }
    if (registered) {
        const std::string value = system::ReadRegString(fontsKey, fontName, "");
        dest = value.find('\\') == std::string::npos ? fontsFolder + value : value;
    } else if (platform::FileExists(dest)) {
        dest = FreeFontName(dest);
    }
    if (platform::FileExists(dest)) {
        if (flags.Contains(project::dont_overwrite)) return true;
        if (!flags.Contains(project::no_version)) {
            const system::TDateTime date = system::GetFileDate(source);
            if (system::IsInstalledFileNewer("", dest, date)) return true;
            if (system::IsInstalledFileSame("", dest, date) &&
                system::GetFileSize(dest) == system::GetFileSize(source) && !repairMode)
                return true;
        }
    }
    // The registered value first: a rollback undoes the font's file (which deletes the font's values) before
    // it, and so writes the value back as it was.
    if (registered) actions.RecordRegValue(fontsKey, fontName, {project::dont_log}, "");
    TtwFlags kept;
    if (flags.Contains(project::dont_log)) kept.Include(project::dont_log);
    kept.Include(project::reg_font);
    TInstallFile& file = actions.RecordFile(dest, kept, "", true, fontName);
    const std::string target = file.InUse ? file.TmpFileName : dest;
    if (!system::CopyFile(source, target) || !platform::AddFontResource(dest)) return false;
    const bool inFontsFolder = SameText(FolderOf(dest), fontsFolder);
    system::WriteRegString(fontsKey, fontName, inFontsFolder ? system::ExtractFileName(dest) : dest);
    platform::BroadcastMessage(platform::WM_FONTCHANGE, 0, "", 0);
    return true;
}

} // namespace tw::install
