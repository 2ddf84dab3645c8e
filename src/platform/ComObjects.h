// COM objects of the Windows machine, as far as the engine asks about them.
#pragma once

#include <string_view>

namespace tw::platform {

// Whether an object of the class ("{...}") can be created in-process with the interface asked for
// (CoCreateInstance with CLSCTX_INPROC_SERVER, the object released at once).
bool CanCreateInprocObject(std::string_view clsid, std::string_view iid);

} // namespace tw::platform
