// A project folder read into the packages to build: per package its presetup files, its payload files in
// the order the engine looks for them, and its package database.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "CabinetWriter.h"
#include "platform/AsciiCase.h"

namespace tw::pack {

struct PackOptions {
    std::string projectFolder, output, engine;
    Compression compression = Compression::Mszip;
    std::string password;
    bool scramble = false, noPreparationWindow = false, silentPreparation = false;
    uint64_t volumeSize = 0;
    std::vector<std::pair<std::string, std::string>> variables; // --var NAME=VALUE
    // --wizard: the wizard plug-in's library and its language tables, added to the main package.
    std::string wizardLibrary, wizardStrings;
};

struct PackagePlan {
    std::string fileName; // the package's FileName; "" for the main package
    bool main = false;
    std::vector<CabEntry> presetup, payload;
    uint64_t presetupSize = 0, dataSize = 0;
    std::string projectDatabase; // the main package's "maindb" before it is enciphered
};

// Reads and checks the project folder; throws std::runtime_error with a message that says what is wrong.
std::vector<PackagePlan> ReadProjectFolder(const PackOptions& options);

// Records the SHA-256 of each further package file (hex digits by FileName) as the attribute "sha256" of
// its element in the main package's project database, so that the engine refuses any other file of that
// name. Engines that know no digest ignore the attribute.
void RecordPackageDigests(PackagePlan& main, const std::map<std::string, std::string, TextLess>& digests);

} // namespace tw::pack
