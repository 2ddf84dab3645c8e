// COM objects of the machine: whether a class's object can be made in-process with an interface.
#include "platform/win32/WindowsSupport.h"

#include "platform/ComObjects.h"
#include "platform/win32/WideText.h"

namespace tw::platform {

namespace {

bool ParseGuid(std::string_view text, GUID& guid) {
    std::wstring wide = win32::WideText(text);
    return SUCCEEDED(::CLSIDFromString(wide.data(), &guid));
}

} // namespace

// COM is made ready on the calling thread for the probe and let go again when this call started it.
bool CanCreateInprocObject(std::string_view clsid, std::string_view iid) {
    GUID classId{}, interfaceId{};
    if (!ParseGuid(clsid, classId) || !ParseGuid(iid, interfaceId)) return false;
    const win32::ComApartment apartment;
    IUnknown* object = nullptr;
    const HRESULT created = ::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId,
                                               reinterpret_cast<void**>(&object));
    if (SUCCEEDED(created)) object->Release();
    return SUCCEEDED(created);
}

} // namespace tw::platform
