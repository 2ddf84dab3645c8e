// Type libraries over oleaut32: loaded with LoadTypeLibEx without registering them, registered and removed
// by the system's own functions. A failure leaves its HRESULT as the last error.
#include "platform/win32/WindowsSupport.h"

#include <memory>

#include "platform/TypeLib.h"
#include "platform/win32/WideText.h"

namespace tw::platform {

namespace {

// The deleter drops the one reference that LoadTypeLibEx handed over, so a TypeLibrary owns
// exactly that reference.
struct ReleaseInterface {
    void operator()(IUnknown* object) const { object->Release(); }
};
using TypeLibrary = std::unique_ptr<ITypeLib, ReleaseInterface>;

TypeLibrary LoadLibraryFile(std::string_view path) {
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without touching the registry.
    const HRESULT result = ::LoadTypeLibEx(win32::WideText(path).c_str(), REGKIND_NONE, &library);
    // The comma expression records the HRESULT as the last error and then answers an empty
    // TypeLibrary.
    if (FAILED(result)) return win32::FailWith(DWORD(result)), nullptr;
    return TypeLibrary(library);
}

// Takes over a BSTR that the library handed out.
std::string TakeText(BSTR text) {
    // The length comes from SysStringLen, so the whole string is converted. A null BSTR has length
    // 0 and gives an empty string.
    std::string narrow = win32::NarrowText(std::wstring_view(text, ::SysStringLen(text)));
    ::SysFreeString(text);
    return narrow;
}

std::string GuidText(const GUID& guid) {
    // A braced GUID is 38 characters plus the NUL, 39 in all, which fits in 40. StringFromGUID2
    // answers 0 when the buffer is too small, and that gives "".
    wchar_t text[40];
    return ::StringFromGUID2(guid, text, int(std::size(text))) ? win32::NarrowText(text) : std::string();
}

bool ReadAttributes(ITypeLib& library, TypeLibAttr& attr) {
    TLIBATTR* fixed = nullptr;
    if (const HRESULT result = library.GetLibAttr(&fixed); FAILED(result))
        return win32::FailWith(DWORD(result));
    attr.guid = GuidText(fixed->guid);
    attr.lcid = fixed->lcid;
    attr.syskind = fixed->syskind;
    attr.majorVersion = fixed->wMajorVerNum;
    attr.minorVersion = fixed->wMinorVerNum;
    // The fixed attributes are all copied out before they are released, because `fixed` must not
    // be read afterwards.
    library.ReleaseTLibAttr(fixed);
    BSTR name = nullptr, docString = nullptr, helpFile = nullptr;
    // Index -1 asks for the library's own documentation rather than a type's. The help context is
    // not wanted.
    if (const HRESULT result = library.GetDocumentation(-1, &name, &docString, nullptr, &helpFile);
        FAILED(result))
        return win32::FailWith(DWORD(result));
    attr.name = TakeText(name);
    attr.docString = TakeText(docString);
    attr.helpFile = TakeText(helpFile);
    return true;
}

} // namespace

bool LoadTypeLib(std::string_view path, TypeLibAttr& attr) {
    const TypeLibrary library = LoadLibraryFile(path);
    // The attributes are read only when the load succeeded. The library is released when this
    // function returns, in either case.
    return library && ReadAttributes(*library, attr);
}

// The system registers the library that the file holds; its attributes come from the file itself.
bool RegisterTypeLib(const TypeLibAttr& /*attr*/, std::string_view path, std::string_view helpDir) {
    const TypeLibrary library = LoadLibraryFile(path);
    if (!library) return false;
    std::wstring widePath = win32::WideText(path), wideHelpDir = win32::WideText(helpDir);
    // RegisterTypeLib takes non-const wide strings, so the texts are kept in local wstrings and
    // passed through data(). An empty help directory is passed as null.
    const HRESULT result =
        ::RegisterTypeLib(library.get(), widePath.data(), wideHelpDir.empty() ? nullptr : wideHelpDir.data());
    // FailWith always answers false, so this is true only on success, with the HRESULT left as the
    // last error otherwise.
    return SUCCEEDED(result) || win32::FailWith(DWORD(result));
}

bool UnRegisterTypeLib(const TypeLibAttr& attr) {
    std::wstring guidText = win32::WideText(attr.guid);
    GUID guid{};
    // The GUID text stored in the attributes is parsed back into a GUID. Unparseable text fails
    // with the parser's HRESULT.
    if (const HRESULT result = ::CLSIDFromString(guidText.data(), &guid); FAILED(result))
        return win32::FailWith(DWORD(result));
    const HRESULT result =
        ::UnRegisterTypeLib(guid, attr.majorVersion, attr.minorVersion, attr.lcid, SYSKIND(attr.syskind));
    return SUCCEEDED(result) || win32::FailWith(DWORD(result));
}

} // namespace tw::platform
