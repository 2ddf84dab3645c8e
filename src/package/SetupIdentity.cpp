// Which product a setup file installs.
#include "package/SetupIdentity.h"

#include <exception>

#include "package/DatabaseCipher.h"
#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "package/TWUnpacker.h"
#include "platform/AsciiCase.h"
#include "platform/EitherPath.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"

namespace tw::package {

namespace {

constexpr const char* kProjectDatabase = "maindb";

// The package tail of a setup file: one with an engine in front of its package.
bool ReadSetupTail(const std::string& file, TPackageTail& tail) {
    auto handle = platform::CreateEitherFile(file, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                             platform::OPEN_EXISTING);
    if (!handle) return false;
    tail = ReadPackageTail(*handle);
    return tail.SizeMatches() && tail.EngineSize > 0 && tail.EngineSize < tail.PackageSize;
}

// Takes the project database alone out of the presetup cabinet; its path, or empty.
std::string ExtractProjectDatabase(const std::string& file, const TPackageTail& tail,
                                   const std::string& unpackModule, const std::string& folder) {
    const std::string target = system::AddBackslash(folder) + kProjectDatabase;
    TUnpackCallbacks callbacks;
    callbacks.onFileStart = [&](const std::string& name, uint32_t, uint32_t, system::TDateTime,
                                std::string& output) {
        if (name.starts_with(kPayloadPrefix)) return -1;
        if (!SameText(name, kProjectDatabase)) return 0;
        output = target;
        return 1;
    };
    TtwUnpacker unpacker(unpackModule, file, "", tail.Flags & pfScrambled, kPresetupSection);
    unpacker.Extract(callbacks); // stopped at the payload; what counts is whether the database came out
    return platform::FileExists(target) ? target : std::string();
}

std::string AppIDOf(const std::string& databaseFile) {
    try {
        project::TtwMainDatabase database;
        database.LoadFromText(DecryptDatabaseFile(databaseFile), project::TtwMainDatabase::RootElement);
        const std::string appID = project::GetVariable(&database, "AppID", "App");
        return appID.empty() ? "App" : appID;
    } catch (const std::exception&) {
        return {}; // a damaged database names no product
    }
}

} // namespace

bool IsSetupOfProduct(const std::string& file, std::string_view appID, const std::string& unpackModule,
                      const std::string& scratchFolder) {
    TPackageTail tail;
    if (!ReadSetupTail(file, tail)) return false;
    system::ForceDirectories(scratchFolder);
    const std::string database = ExtractProjectDatabase(file, tail, unpackModule, scratchFolder);
    const std::string found = database.empty() ? std::string() : AppIDOf(database);
    system::DeleteTree(scratchFolder, true);
    return !found.empty() && SameText(found, appID.empty() ? "App" : appID);
}

} // namespace tw::package
