// The console: the process's standard error handle.
#include "platform/win32/WindowsSupport.h"

#include "platform/Console.h"

namespace tw::platform {

bool ErrorOutputIsTerminal() {
    return ::GetFileType(::GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

} // namespace tw::platform
