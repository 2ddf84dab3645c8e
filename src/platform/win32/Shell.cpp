// The shell on Windows: special folders from their item identifiers, and ShellExecute(Ex).
#include "platform/win32/WindowsSupport.h"

#include "platform/Shell.h"
#include "platform/win32/ProcessHandle.h"

namespace tw::platform {

namespace {

const char* TextOrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

std::string SHGetSpecialFolderPath(int csidl) {
    LPITEMIDLIST items = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &items))) return {};
    char path[MAX_PATH] = {};
    const bool found = ::SHGetPathFromIDListA(items, path);
    ::CoTaskMemFree(items);
    return found ? path : "";
}

bool ShellExecuteEx(ShellExecuteInfo& info) {
    info.process.reset();
    SHELLEXECUTEINFOA request{};
    request.cbSize = sizeof request;
    // Callers report a failure in their own words; the shell's error box would come on top of them. The
    // shell hands some verbs to its extensions, through COM, and may finish that after the call returns: the
    // call runs in an apartment and waits for the handover, as the engine may end right after it.
    const win32::ComApartment apartment;
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    request.lpVerb = TextOrNull(info.verb);
    request.lpFile = info.file.c_str();
    request.lpParameters = TextOrNull(info.parameters);
    request.lpDirectory = TextOrNull(info.directory);
    request.nShow = info.show;
    if (!::ShellExecuteExA(&request)) return false;
    // A document shown by a program that was running already gives no process.
    if (request.hProcess) info.process = win32::AdoptProcessHandle(request.hProcess);
    return true;
}

intptr_t ShellExecute(std::string_view file, std::string_view parameters, std::string_view directory,
                      int show) {
    const std::string fileText(file), parametersText(parameters), directoryText(directory);
    const win32::ComApartment apartment;
    const HINSTANCE result = ::ShellExecuteA(nullptr, nullptr, fileText.c_str(), TextOrNull(parametersText),
                                             TextOrNull(directoryText), show);
    return reinterpret_cast<intptr_t>(result);
}

} // namespace tw::platform
