// COM on the machine: the in-process probe of a class, and type libraries read, registered and removed by
// oleaut32. The type library is made by the system's own writer, under a GUID of its own.
#include "platform/win32/WindowsSupport.h"

#include "platform/ComObjects.h"
#include "platform/TypeLib.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/win32/ScratchFolder.h"
#include "platform/win32/WideText.h"

namespace tw::platform {
namespace {

constexpr const char* kShellLink = "{00021401-0000-0000-C000-000000000046}";
constexpr const char* kUnknown = "{00000000-0000-0000-C000-000000000046}";
constexpr const char* kShellLinkA = "{000214EE-0000-0000-C000-000000000046}";
constexpr const char* kTypeLibInterface = "{00020402-0000-0000-C000-000000000046}";

// Creation succeeds only for a registered class asked for an interface it implements. An unknown
// class, malformed text or an empty interface ID fails.
TEST(ComObjectsTest, InprocObjectsOfRegisteredClasses) {
    const struct {
        const char *clsid, *iid;
        bool creates;
    } cases[] = {
        {kShellLink, kUnknown, true},
        {kShellLink, kShellLinkA, true},
        {kShellLink, kTypeLibInterface, false}, // an interface the object lacks
        {"{5A5A5A5A-0000-4000-8000-5A5A5A5A5A5A}", kUnknown, false},
        {"not a class", kUnknown, false},
        {kShellLink, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanCreateInprocObject(c.clsid, c.iid), c.creates) << c.clsid << c.iid;
}

// A type library "TarnwickSample" 1.2 for US English, with a GUID of its own.
std::string WriteTypeLibrary(const std::string& path, GUID& guid) {
    ::CoCreateGuid(&guid);
    // A fresh GUID from CoCreateGuid keeps repeated runs from registering over one another.
    ICreateTypeLib2* writer = nullptr;
    const std::wstring widePath = win32::WideText(path);
    // An empty result tells the caller that writing failed.
    if (FAILED(::CreateTypeLib2(SYS_WIN32, widePath.c_str(), &writer))) return {};
    // Arrays rather than literals, because the writer's setters take non-const wide strings.
    wchar_t name[] = L"TarnwickSample", doc[] = L"Sample library";
    writer->SetGuid(guid);
    writer->SetName(name);
    writer->SetDocString(doc);
    writer->SetVersion(1, 2);
    writer->SetLcid(0x409);
    // Nothing reaches the file until SaveAllChanges; the writer is released whether or not it
    // succeeded.
    const bool saved = SUCCEEDED(writer->SaveAllChanges());
    writer->Release();
    // StringFromGUID2 writes the 38-character braced form plus a NUL, so 40 fits and the string
    // keeps the first 38.
    wchar_t text[40];
    ::StringFromGUID2(guid, text, 40);
    return saved ? std::string(text, text + 38) : std::string();
}

bool TypeLibKeyExists(const std::string& key) {
    HKEY handle = nullptr;
    // Reads HKCR directly through the Windows API, independent of the platform wrapper. The cast
    // through LONG sign-extends the RegRoot value into a handle, as the predefined root handles
    // are.
    const HKEY classesRoot = HKEY(ULONG_PTR(LONG(RegRoot::ClassesRoot)));
    if (::RegOpenKeyExA(classesRoot, ("TypeLib\\" + key).c_str(), 0, KEY_READ, &handle) != 0) return false;
    ::RegCloseKey(handle);
    return true;
}

TEST(ComObjectsTest, TypeLibrariesLoadRegisterAndUnregister) {
    test::ScratchFolder folder;
    const std::string path = folder / "sample.tlb";
    GUID guid;
    const std::string guidText = WriteTypeLibrary(path, guid);
    ASSERT_FALSE(guidText.empty());

    TypeLibAttr attr;
    ASSERT_TRUE(LoadTypeLib(path, attr));
    EXPECT_EQ(attr.guid, guidText);
    EXPECT_EQ(attr.name, "TarnwickSample");
    EXPECT_EQ(attr.docString, "Sample library");
    EXPECT_EQ(attr.lcid, 0x409u);
    EXPECT_EQ(attr.majorVersion, 1);
    EXPECT_EQ(attr.minorVersion, 2);
    EXPECT_EQ(attr.syskind, uint32_t(SYS_WIN32));
    // The shared reader of type library files reads the same attributes.
    const std::string bytes = test::ReadHostFile(path);
    // The portable reader parses the same bytes from memory and must agree with oleaut32.
    MemorySource source(bytes);
    const auto read = ReadTypeLibrary(source);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->guid, attr.guid);
    EXPECT_EQ(read->name, attr.name);
    EXPECT_EQ(read->docString, attr.docString);
    EXPECT_EQ(read->majorVersion, attr.majorVersion);
    EXPECT_EQ(read->minorVersion, attr.minorVersion);

    ASSERT_TRUE(RegisterTypeLib(attr, path, folder.Path()));
    // Registration writes TypeLib\GUID\major.minor\lcid in hex\platform.
    EXPECT_TRUE(TypeLibKeyExists(guidText + "\\1.2\\409\\win32"));
    ASSERT_TRUE(UnRegisterTypeLib(attr));
    // Removing the only version removes the whole GUID key.
    EXPECT_FALSE(TypeLibKeyExists(guidText));
    // A second unregister finds nothing, fails and sets the last error.
    EXPECT_FALSE(UnRegisterTypeLib(attr)); // nothing left to remove
    EXPECT_NE(GetLastError(), 0u);
}

TEST(ComObjectsTest, FilesThatAreNoTypeLibraries) {
    test::ScratchFolder folder;
    test::WriteHostFile(folder / "text.tlb", "not a type library");
    for (const std::string& path : {folder / "text.tlb", folder / "missing.tlb"}) {
        TypeLibAttr attr;
        // Clearing first proves that the failed load set the error itself.
        SetLastError(0);
        EXPECT_FALSE(LoadTypeLib(path, attr)) << path;
        EXPECT_NE(GetLastError(), 0u) << path;
        // An attr left unfilled by a failed load cannot be registered.
        EXPECT_FALSE(RegisterTypeLib(attr, path, "")) << path;
    }
}

} // namespace
} // namespace tw::platform
