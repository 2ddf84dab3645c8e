// Writes one package file: the engine (package 0 only), the presetup cabinet, the payload cabinet (and its
// further volumes beside the file), the header, the marker and the variables trailer.
#pragma once

#include <string>
#include <vector>

#include "ProjectFolder.h"

namespace tw::pack {

// Writes the package to `path`; throws std::runtime_error with what went wrong or what was refused. Every
// file it creates (the package file, its volumes) is added to `written`, also when it then fails.
void WritePackageFile(const PackOptions& options, const PackagePlan& plan, const std::string& path,
                      const std::string& engine, const std::string& trailer,
                      std::vector<std::string>& written);

// The trailer text for the --var options, refused when the marker search could not see it or it holds the
// marker.
std::string MakeTrailer(const PackOptions& options);

} // namespace tw::pack
