// COM on the emulated machine, which runs no object: a class can be created in-process when its server is
// registered under HKCR\CLSID\{class}\InprocServer32 and that file loads as a library exporting
// DllGetClassObject. Which interfaces the object would answer to is not known here; every one is assumed.
#include "platform/ComObjects.h"

#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/WinError.h"

namespace tw::platform {

bool CanCreateInprocObject(std::string_view clsid, std::string_view /*iid*/) {
    RegValue server;
    const std::string key = "CLSID\\" + std::string(clsid) + "\\InprocServer32";
    if (RegQueryValue(RegRoot::ClassesRoot, key, "", server) != ERROR_SUCCESS ||
        (server.type != REG_SZ && server.type != REG_EXPAND_SZ))
        return false;
    std::string path = server.data.substr(0, server.data.find('\0'));
    if (server.type == REG_EXPAND_SZ) path = ExpandEnvironmentStrings(path);
    auto library = path.empty() ? nullptr : LoadLibraryEx(path);
    return library && library->GetProcAddress("DllGetClassObject");
}

} // namespace tw::platform
