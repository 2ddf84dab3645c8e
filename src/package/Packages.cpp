// Package preparation: the media prompt, the header and trailer check, the presetup extraction and the
// package database.
#include "package/Packages.h"

#include <cmath>

#include "package/DatabaseCipher.h"
#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "package/TWUnpacker.h"
#include "platform/AsciiCase.h"
#include "platform/Digest.h"
#include "platform/EitherPath.h"
#include "platform/MessageBox.h"
#include "project/ParseText.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvUtils.h"

namespace tw::package {

namespace {

// An empty folder becomes a lone backslash; a folder already ending in either separator is kept,
// otherwise it gets the separator that EitherSeparator picks for it.
std::string WithBackslash(std::string folder) {
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += folder.empty() ? '\\' : platform::EitherSeparator(folder);
    return folder;
}

// Only the first "%s" is replaced; a format without one comes back unchanged.
std::string FormatOne(std::string format, std::string_view argument) {
    const std::size_t at = format.find("%s");
    if (at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

// A dot before the last separator belongs to a folder, so "dir.v1\\setup" is kept whole while
// "setup.exe" gives "setup".
std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t separator = name.find_last_of("\\/");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return name;
    return name.substr(0, dot);
}

void ShowBox(std::string_view caption, std::string_view text) {
    system::ShowMessageBox(caption, text, platform::MB_OK | platform::MB_ICONHAND);
}

// The engine part of the setup file, kept for the continuation after a restart.
bool WriteResumeCopy(const TPackageHost& host, uint32_t engineSize) {
    // A fresh handle starts at offset 0, so exactly the first engineSize bytes, the engine in
    // front of the package, are copied.
    auto source = platform::CreateEitherFile(host.ExeName, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                             platform::OPEN_EXISTING);
    if (!source) return false;
    auto target = platform::CreateEitherFile(host.TempFolder + "Resume.exe", platform::GENERIC_WRITE, 0,
                                             platform::CREATE_ALWAYS);
    return target && CopyFileBytes(*source, *target, engineSize);
}

// The SHA-256 of the whole file, read in blocks.
std::string FileDigest(platform::FileHandle& file) {
    // ReadPackageTail has moved the position, hence the seek back to 0; the loop stops at the
    // first failed or empty read.
    if (file.Seek(0, platform::FILE_BEGIN) != 0) return "";
    platform::Sha256 digest;
    std::string block(1 << 20, '\0');
    uint32_t read = 0;
    while (file.Read(block.data(), uint32_t(block.size()), read) && read > 0)
        digest.Update(std::string_view(block.data(), read));
    return digest.HexDigest();
}

// Reads the tail of the package file and, for a further package whose digest the setup recorded, whether the
// file is that one (the whole file is read once for that). False when the file cannot be opened.
bool ReadPackageFile(const project::TtwPackage& package, TPackageTail& tail, bool& belongs) {
    auto file = platform::CreateEitherFile(package.FullFileName, platform::GENERIC_READ,
                                           platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (!file) return false;
    // The tail is read first so that, with || stopping at the first true term, the whole file is
    // hashed only for a valid further package with a recorded digest; an invalid tail counts as
    // belonging, which leaves PreparePackage to report it as corrupt.
    tail = ReadPackageTail(*file);
    // A further package lies where users may put files: only the one the setup was built with will do.
    belongs = package.Main || package.SHA256.empty() || !tail.Valid() ||
              SameText(FileDigest(*file), package.SHA256);
    return true;
}

// Sets a variable in the package's own list, adding it there when missing.
void SetPackageVariable(project::TtwPackage& package, std::string_view name, const std::string& value) {
    // A new entry gets its name before the list's index is invalidated; both paths then share the
    // value assignment.
    project::TtwVariable* variable = package.Variables->FindVariable(name);
    if (!variable) {
        variable = &package.Variables->AddNew();
        variable->Name = std::string(name);
        package.Variables->InvalidateIndex();
    }
    variable->Value = value;
}

// extracted and lastPercent refer to ExtractPackages' locals, so the percentage runs over the
// presetup bytes of all packages together, measured against the total computed there.
struct PresetupPass {
    TPackageHost& host;
    project::TtwPackage& package;
    uint64_t total;
    uint64_t& extracted;
    int& lastPercent;
    bool silent, noWindow;

    // The lambdas capture this, so the pass must stay alive while Extract runs, as the loop in
    // ExtractPackages ensures.
    TUnpackCallbacks Callbacks() {
        TUnpackCallbacks callbacks;
        callbacks.onFileStart = [this](const std::string& name, uint32_t, uint32_t, system::TDateTime,
                                       std::string& output) {
            const std::string stem = WithoutExtension(name);
            // The window opens on the first entry other than a splash or presetup file (compared
            // without extension, in any case), unless the run is silent, the package asks for no
            // window, nothing is to be extracted, or the window is already shown.
            if (!silent && !noWindow && total > 0 && !host.PreparationVisible() &&
                !SameText(stem, "splash") && !SameText(stem, "presetup"))
                host.ShowPreparation();
            if (StartsWithText(name, kPayloadPrefix)) return -1; // the presetup files are over
            output = package.TempPath + name;
            // Parent folders come from the part before the last backslash, so "lang\\de.txt"
            // creates TempPath + "lang" first.
            const std::size_t split = output.find_last_of('\\');
            if (split != std::string::npos) system::ForceDirectories(output.substr(0, split));
            return 1;
        };
        callbacks.onFileDone = [this](const std::string& name, uint32_t, uint32_t, const std::string& output,
                                      system::TDateTime) {
            // The splash is shown from its extracted copy, and so only once that file is complete;
            // the name must match "splash.bmp" in full, case aside.
            if (!silent && !host.SplashVisible() && SameText(name, "splash.bmp")) host.ShowSplash(output);
            return 1;
        };
        callbacks.onProgress = [this](const std::string&, const std::string&, uint32_t, uint32_t chunk,
                                      uint32_t) {
            extracted += chunk;
            if (total > 0) {
                // The value is rounded to nearest: 1.5 MB of 3 MB extracted gives 50. Because
                // lastPercent starts at -1, the first chunk always reports, and later chunks
                // report only on a change.
                const int percent = int(std::nearbyint(double(extracted) / double(total) * 100.0));
                if (percent != lastPercent) host.SetPreparationProgress(lastPercent = percent);
            }
            return 1;
        };
        return callbacks;
    }
};

} // namespace

bool LocatePackageFile(TPackageHost& host, const std::string& fileName, std::string& folder) {
    // The folder is normalised at the top of every round, both the caller's and each answer; the
    // loop ends only on an existing file or a refused answer.
    for (folder = WithBackslash(folder);; folder = WithBackslash(folder)) {
        if (platform::EitherFileExists(folder + fileName)) return true;
        std::string answer;
        // Only the answer 1 gives a new folder; TTerminalPackageHost always returns 0, so there a
        // missing file aborts at once.
        if (host.GetPackage(fileName, folder, answer) != 1) {
            host.AbortInstall();
            return false;
        }
        folder = answer;
    }
}

bool PreparePackage(TPackageHost& host, project::TtwPackage& package) {
    const std::size_t split = package.FullFileName.find_last_of("\\/");
    const std::string fileName =
        split == std::string::npos ? package.FullFileName : package.FullFileName.substr(split + 1);
    std::string folder =
        split == std::string::npos ? std::string() : package.FullFileName.substr(0, split + 1);
    if (!LocatePackageFile(host, fileName, folder)) {
        // The table text is resolved, the file name is put in place of its "%s", and the result is
        // parsed once more.
        const std::string message =
            project::ParseText(&package, FormatOne(project::ParseText(&package, "[Strings.22]"), fileName));
        ShowBox("File not found", message);
        return false;
    }
    package.FullFileName = folder + fileName;
    package.FileName = WithoutExtension(fileName);

    TPackageTail tail;
    bool belongs = true;
    if (!ReadPackageFile(package, tail, belongs)) {
        ShowBox("Error", FormatOne("Cannot open package \"%s\".", package.FullFileName));
        return false;
    }
    // These fields are taken whenever the marker is found, before the validity check, so a package
    // rejected below still carries them.
    if (tail.markerFound) {
        package.Flags = int32_t(tail.Flags);
        package.PresetupSize = int64_t(tail.PresetupSize);
        package.DataSize = int64_t(tail.DataSize);
        try {
            if (!tail.Trailer.empty()) package.EmbeddedVariables->LoadFromText(tail.Trailer, "variables");
        } catch (const std::exception&) {
            // A damaged trailer only loses its variables.
        }
    }
    if (!tail.Valid()) {
        ShowBox(
            "Invalid package",
            FormatOne("Invalid package size!\r\rPackage \"%s\" has been corrupted, installation impossible.",
                      package.FullFileName));
        return false;
    }
    if (!belongs) {
        ShowBox("Invalid package",
                FormatOne("The package %s does not belong to this setup.", package.FullFileName));
        return false;
    }
    // Only the main package writes Resume.exe, sized by its own engine size; TempPath then names
    // one folder per package under the run's temporary folder.
    if (package.Main && !WriteResumeCopy(host, tail.EngineSize)) {
        ShowBox("Error", "Cannot prepare for resuming.");
        return false;
    }
    package.TempPath = WithBackslash(host.TempFolder + package.FileName);
    return true;
}

bool ExtractPackages(TPackageHost& host, project::TtwMainDatabase& database) {
    uint64_t total = 0;
    project::TtwPackages& packages = *database.Packages;
    for (int i = 0; i < packages.Count(); ++i)
        if (!packages[i].Prepared) total += uint64_t(packages[i].PresetupSize);
    // The space needed is rounded to whole KiB: 3000 bytes count as 3.
    if (system::GetFreeSpaceKB(host.TempFolder) < std::nearbyint(double(total) / 1024.0)) {
        ShowBox("Error", "Insufficient free disk space.");
        return false;
    }
    uint64_t extracted = 0;
    int lastPercent = -1;
    // silent lives outside the loop, so the last package handled decides whether the 100 ms pause
    // runs.
    bool silent = false, result = true;
    for (int i = 0; i < packages.Count(); ++i) {
        project::TtwPackage& package = packages[i];
        if (package.Prepared) continue;
        silent =
            project::GetVariableInt(&database, "SilentMode", 0) != 0 || (package.Flags & pfSilentPreparation);
        const bool noWindow = package.Flags & pfNoPreparationWindow;
        system::ForceDirectories(package.TempPath);
        host.SetPreparationTitle(FormatOne("Preparing \"%s\" package...", package.FileName));
        PresetupPass pass{host, package, total, extracted, lastPercent, silent, noWindow};
        TtwUnpacker unpacker(host.UnpackModulePath, package.FullFileName, "", package.Flags & pfScrambled,
                             kPresetupSection);
        // A failed extraction stops the loop: that package and the ones after it stay unprepared,
        // and the preparation window is closed either way.
        if (!unpacker.Extract(pass.Callbacks())) {
            result = false;
            break;
        }
        package.Prepared = true;
    }
    if (result && !silent) host.Sleep(100);
    host.ClosePreparation();
    return result;
}

bool LoadPackageDatabase(project::TtwPackage& package) {
    // The database is read from the folder that the presetup extraction filled, so ExtractPackages
    // must have run for this package.
    const std::string text = DecryptDatabaseFile(package.TempPath + "packagedb");
    // The document describes the package; what this run found out about the file stays.
    const bool main = package.Main, needed = package.Needed, prepared = package.Prepared;
    const std::string fullFileName = package.FullFileName, tempPath = package.TempPath,
                      fileName = package.FileName;
    const int32_t flags = package.Flags;
    // If LoadFromText throws, the saved values are not put back.
    const int64_t presetupSize = package.PresetupSize, dataSize = package.DataSize;
    package.LoadFromText(text, "package");
    package.Main = main;
    package.Needed = needed;
    package.Prepared = prepared;
    package.FullFileName = fullFileName;
    package.TempPath = tempPath;
    package.FileName = fileName;
    package.Flags = flags;
    package.PresetupSize = presetupSize;
    package.DataSize = dataSize;
    // TempPath ends with a backslash, so this is its subfolder presetup; the function has no
    // failing path of its own and returns true.
    system::ForceDirectories(package.TempPath + "presetup");
    SetPackageVariable(package, "Presetup", package.TempPath + "presetup");
    SetPackageVariable(package, "PackageFileName", package.FullFileName);
    return true;
}

} // namespace tw::package
