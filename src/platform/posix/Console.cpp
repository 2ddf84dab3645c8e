// The console: standard error of the host process.
#include "platform/Console.h"

#include <unistd.h>

namespace tw::platform {

bool ErrorOutputIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace tw::platform
