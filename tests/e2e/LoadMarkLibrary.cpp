// A library that records that it was loaded: it creates "<its own file>.loaded" beside itself. Planted under
// a system library's name where no library may be taken from, it shows whether the engine loaded it.
#include <dlfcn.h>

#include <fstream>
#include <string>

namespace {

__attribute__((constructor)) void MarkLoading() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MarkLoading), &info) && info.dli_fname)
        std::ofstream(std::string(info.dli_fname) + ".loaded") << "loaded\n";
}

} // namespace
