// The console the program was started from, for progress shown on it.
#pragma once

namespace tw::platform {

// Standard error is a terminal (progress bars are drawn there only then).
bool ErrorOutputIsTerminal();

} // namespace tw::platform
