// Package preparation: finding a package file (the media prompt), checking its header and trailer,
// extracting the presetup files of every package into its temporary folder, and loading its package
// database.
#pragma once

#include <string>

#include "package/PackageHost.h"

namespace tw::project {
class TtwMainDatabase;
class TtwPackage;
} // namespace tw::project

namespace tw::package {

// The media prompt: true when `folder` + `fileName` exists, after asking the plug-ins (EV_GETPACKAGE) for
// another folder as long as they answer 1. Any other answer aborts the run (false). `folder` receives the
// last folder asked for, with a trailing backslash.
bool LocatePackageFile(TPackageHost& host, const std::string& fileName, std::string& folder);

// Locates and checks one package file; fills FullFileName, FileName, Flags, PresetupSize, DataSize,
// EmbeddedVariables and TempPath, and for the main package writes "Resume.exe". Shows its own message.
bool PreparePackage(TPackageHost& host, project::TtwPackage& package);

// Extracts the presetup files of every package not yet Prepared, in list order, after the disk space check.
bool ExtractPackages(TPackageHost& host, project::TtwMainDatabase& database);

// Loads the package's "packagedb" into the record and sets its variables Presetup and PackageFileName.
// A malformed document raises the parser's exception.
bool LoadPackageDatabase(project::TtwPackage& package);

} // namespace tw::package
