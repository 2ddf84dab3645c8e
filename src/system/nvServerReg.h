// Registration of COM servers and type libraries contained in installed files.
#pragma once

#include <string_view>

namespace tw::system {

// A program image (an ".exe" run with /REGSERVER, or a library exporting DllRegisterServer) is registered,
// then the file as a type library. True when either was registered.
bool RegisterServer(std::string_view path);
// The same with /UNREGSERVER and DllUnregisterServer.
bool UnregisterServer(std::string_view path);

} // namespace tw::system
