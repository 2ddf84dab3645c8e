// Restart-time renames through the Windows API: Windows keeps them in the registry value that it carries out
// when it starts again, which the test reads directly and puts back as it found it.
#include "platform/win32/WindowsSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Restart.h"
#include "platform/WinError.h"
#include "platform/win32/ScratchFolder.h"

namespace tw::platform {
namespace {

using test::ReadHostFile;
using test::ScratchFolder;
using test::WriteHostFile;

// HKEY_LOCAL_MACHINE, whose macro WindowsSupport.h leaves to the interface's names.
const HKEY kLocalMachine = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002));
constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingRenames = "PendingFileRenameOperations";

win32::UniqueRegKey OpenSessionManager() {
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExA(kLocalMachine, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key), 0);
    return win32::UniqueRegKey(key);
}

// The value's bytes, or nothing when there is no such value.
std::optional<std::string> ReadPendingRenames() {
    const auto key = OpenSessionManager();
    DWORD type = 0, size = 0;
    if (::RegQueryValueExA(key.Get(), kPendingRenames, nullptr, &type, nullptr, &size) != 0)
        return std::nullopt;
    std::string data(size, '\0');
    EXPECT_EQ(::RegQueryValueExA(key.Get(), kPendingRenames, nullptr, &type,
                                 reinterpret_cast<BYTE*>(data.data()), &size),
              0);
    EXPECT_EQ(type, REG_MULTI_SZ);
    data.resize(size);
    return data;
}

void RestorePendingRenames(const std::optional<std::string>& data) {
    const auto key = OpenSessionManager();
    if (!data)
        ::RegDeleteValueA(key.Get(), kPendingRenames);
    else
        ::RegSetValueExA(key.Get(), kPendingRenames, 0, REG_MULTI_SZ,
                         reinterpret_cast<const BYTE*>(data->data()), static_cast<DWORD>(data->size()));
}

// The entries of a multi-string, without its final terminator.
std::string WithoutListEnd(std::string data) {
    if (data.size() >= 2 && data.ends_with(std::string(2, '\0'))) data.pop_back();
    return data;
}

TEST(WindowsRestartTest, DelayedRenamesWaitInTheRegistryAsPairs) {
    ScratchFolder scratch;
    const std::string source = scratch / "new.dll", dest = scratch / "old.dll", doomed = scratch / "gone.tmp";
    for (const auto& path : {source, dest, doomed}) WriteHostFile(path, "x");
    const auto before = ReadPendingRenames();

    const bool replaced = MoveFileEx(source, dest, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
    const bool deleted = MoveFileEx(doomed, "", MOVEFILE_DELAY_UNTIL_REBOOT);
    const auto after = ReadPendingRenames();
    RestorePendingRenames(before);

    ASSERT_TRUE(replaced && deleted) << GetLastError();
    using namespace std::string_literals;
    // Pairs of NT paths: the source, then "!" and the destination that it replaces, or an empty destination
    // for a deletion; then the end of the list.
    const std::string added = "\\??\\" + source + "\0!\\??\\"s + dest + "\0\\??\\"s + doomed + "\0\0\0"s;
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, WithoutListEnd(before.value_or("")) + added);
    EXPECT_TRUE(FileExists(source) && FileExists(dest) && FileExists(doomed))
        << "nothing moves before the restart";
}

TEST(WindowsRestartTest, WithoutDelayMoveFileExRenamesAtOnce) {
    ScratchFolder scratch;
    WriteHostFile(scratch / "new.txt", "new");
    WriteHostFile(scratch / "old.txt", "old");
    EXPECT_FALSE(MoveFileEx(scratch / "new.txt", scratch / "old.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileEx(scratch / "new.txt", scratch / "old.txt", MOVEFILE_REPLACE_EXISTING))
        << GetLastError();
    EXPECT_EQ(ReadHostFile(scratch / "old.txt"), "new");
    EXPECT_FALSE(FileExists(scratch / "new.txt"));
}

} // namespace
} // namespace tw::platform
