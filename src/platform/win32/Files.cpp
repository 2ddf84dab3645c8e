// Files and folders through the Windows API: a FileHandle over a file HANDLE, and the path functions as
// Windows' own, whose last errors are already the ones the interface promises.
#include "platform/win32/WindowsSupport.h"

#include "platform/Files.h"
#include "platform/WinError.h"
#include "platform/win32/FileTimes.h"

namespace tw::platform {

using win32::CString;
using win32::UniqueFileHandle;

namespace {

class WindowsFile final : public FileHandle {
public:
    WindowsFile(UniqueFileHandle handle, std::string path)
        : handle_(std::move(handle)), path_(std::move(path)) {}

    bool Read(void* buffer, uint32_t size, uint32_t& read) override {
        DWORD got = 0;
        const bool done = ::ReadFile(handle_.Get(), buffer, size, &got, nullptr);
        read = got;
        return done;
    }

    bool Write(const void* buffer, uint32_t size, uint32_t& written) override {
        DWORD put = 0;
        const bool done = ::WriteFile(handle_.Get(), buffer, size, &put, nullptr);
        written = put;
        return done;
    }

    int64_t Seek(int64_t distance, uint32_t method) override {
        LARGE_INTEGER move, position;
        move.QuadPart = distance;
        return ::SetFilePointerEx(handle_.Get(), move, &position, method) ? position.QuadPart : -1;
    }

    bool SetEndOfFile() override { return ::SetEndOfFile(handle_.Get()); }

    int64_t Size() override {
        LARGE_INTEGER size;
        return ::GetFileSizeEx(handle_.Get(), &size) ? size.QuadPart : -1;
    }

    bool GetLastWriteTime(FileTime& time) override {
        FILETIME written;
        if (!::GetFileTime(handle_.Get(), nullptr, nullptr, &written)) return false;
        time = win32::FromFILETIME(written);
        return true;
    }

    bool SetLastWriteTime(FileTime time) override {
        const FILETIME written = win32::ToFILETIME(time);
        return ::SetFileTime(handle_.Get(), nullptr, nullptr, &written);
    }

    bool SetAttributes(uint32_t attributes) override { return SetFileAttributes(path_, attributes); }

    bool FlushFileBuffers() override { return ::FlushFileBuffers(handle_.Get()); }

private:
    UniqueFileHandle handle_;
    std::string path_;
};

// What FlushFileBuffers answers for a folder on a file system that cannot flush one: nothing is lost
// there by not flushing, so FlushFolder succeeds.
bool CannotFlushFolders(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SUPPORTED;
}

} // namespace

std::unique_ptr<FileHandle> CreateFile(std::string_view path, uint32_t access, uint32_t share,
                                       uint32_t disposition, uint32_t attributes) {
    const std::string name = CString(path);
    UniqueFileHandle handle(
        ::CreateFileA(name.c_str(), access, share, nullptr, disposition, attributes, nullptr));
    if (!handle) return nullptr;
    return std::make_unique<WindowsFile>(std::move(handle), name);
}

uint32_t GetFileAttributes(std::string_view path) {
    return ::GetFileAttributesA(CString(path).c_str());
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
    return ::SetFileAttributesA(CString(path).c_str(), attributes);
}

bool SetFileTimeAndAttributes(std::string_view path, FileTime lastWrite, uint32_t attributes) {
    auto file = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    return file && file->SetLastWriteTime(lastWrite) && file->SetAttributes(attributes);
}

bool CreateDirectory(std::string_view path) {
    return ::CreateDirectoryA(CString(path).c_str(), nullptr);
}

bool RemoveDirectory(std::string_view path) {
    return ::RemoveDirectoryA(CString(path).c_str());
}

bool DeleteFile(std::string_view path) {
    return ::DeleteFileA(CString(path).c_str());
}

bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting) {
    return ::MoveFileExA(CString(from).c_str(), CString(to).c_str(),
                         replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
}

// Windows' own rename already refuses a taken name with ERROR_ALREADY_EXISTS and checks little else.
bool MoveClosedFileToFreeName(std::string_view from, std::string_view to) {
    return MoveFile(from, to, false);
}

bool FlushFolder(std::string_view path) {
    UniqueFileHandle folder(::CreateFileA(CString(path).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return false;
    return ::FlushFileBuffers(folder.Get()) || CannotFlushFolders(::GetLastError());
}

namespace {

// Administrators and the system own the object and alone have access; nothing is inherited from above,
// and files and folders made inside inherit the same.
constexpr char kAdministratorsOnly[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
constexpr char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The account this process runs as, when the process has administrator rights. A system that keeps no
// access lists of its own (Wine) shows that account as the owner of what the process made, with full access.
bool IsThisAdministrator(PSID sid) {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
        !::CheckTokenMembership(nullptr, administrators, &member) || !member)
        return false;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD length = 0;
    const bool same = ::GetTokenInformation(token, TokenUser, user, sizeof user, &length) &&
                      ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
    ::CloseHandle(token);
    return same;
}

bool IsTrustedSid(PSID sid) {
    if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
        IsThisAdministrator(sid))
        return true;
    PSID installer = nullptr;
    if (!::ConvertStringSidToSidA(kTrustedInstaller, &installer)) return false;
    const bool same = ::EqualSid(sid, installer);
    ::LocalFree(installer);
    return same;
}

// An allowed entry that lets someone else write; entries that only pass on to children do not count.
bool LetsOthersWrite(const ACE_HEADER& header) {
    if (header.AceType != ACCESS_ALLOWED_ACE_TYPE || (header.AceFlags & INHERIT_ONLY_ACE)) return false;
    const auto& allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE&>(header);
    return (allowed.Mask & kWriteRights) != 0 &&
           !IsTrustedSid(const_cast<PSID>(static_cast<const void*>(&allowed.SidStart)));
}

} // namespace

bool RestrictToAdministrators(std::string_view path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(kAdministratorsOnly, SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL ownerDefaulted = FALSE, present = FALSE, daclDefaulted = FALSE;
    DWORD error = ERROR_INVALID_DATA;
    if (::GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) &&
        ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted))
        error = ::SetNamedSecurityInfoA(const_cast<char*>(CString(path).c_str()), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                            PROTECTED_DACL_SECURITY_INFORMATION,
                                        owner, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool OthersCanWrite(std::string_view path) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(const_cast<char*>(CString(path).c_str()), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    // No access list at all lets everyone in; the owner may always change the list.
    bool others = !dacl || !owner || !IsTrustedSid(owner);
    for (DWORD i = 0; !others && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        others = !::GetAce(dacl, i, &entry) || LetsOthersWrite(*static_cast<const ACE_HEADER*>(entry));
    }
    ::LocalFree(descriptor);
    return others;
}

} // namespace tw::platform
