// The date and time formats that a program fixed for itself (SetDateTimeFormats), shared by both halves of
// the platform: each half reads the user's formats, this lays the fixed ones over them.
#pragma once

#include "platform/Locale.h"

namespace tw::platform {

// `user` with its date and time formats replaced by the fixed ones, when the program fixed any.
FormatSettings WithFixedDateTimeFormats(FormatSettings user);

} // namespace tw::platform
