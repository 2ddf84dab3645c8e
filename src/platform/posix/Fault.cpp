// Fault injection on the emulated machine: the kill is SIGKILL.
#include "platform/Fault.h"

#include <signal.h>
#include <unistd.h>

namespace tw::platform {

void KillCurrentProcess() {
    kill(getpid(), SIGKILL);
    _exit(137); // not reached
}

} // namespace tw::platform
