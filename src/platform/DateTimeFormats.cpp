/*
 * Holds the short date format and separators that a program fixed, guarded by a mutex so that
 * fixing and reading may happen on different threads. Every read copies the fixed values over the
 * user's settings, and an empty short date format drops the fixed set.
 */
#include "platform/DateTimeFormats.h"

#include <mutex>
#include <optional>

namespace tw::platform {

namespace {

struct DateTimeFormats {
    std::string shortDate, dateSeparator, timeSeparator;
};

std::mutex formatsMutex;
std::optional<DateTimeFormats> fixedFormats;

} // namespace

FormatSettings WithFixedDateTimeFormats(FormatSettings user) {
    std::lock_guard lock(formatsMutex);
    if (fixedFormats) {
        user.shortDateFormat = fixedFormats->shortDate;
        user.dateSeparator = fixedFormats->dateSeparator;
        user.timeSeparator = fixedFormats->timeSeparator;
    }
    return user;
}

void SetDateTimeFormats(std::string shortDateFormat, std::string dateSeparator, std::string timeSeparator) {
    std::lock_guard lock(formatsMutex);
    // Only the short date format decides: with a non-empty format, empty separators are fixed as
    // empty.
    if (shortDateFormat.empty())
        fixedFormats.reset();
    else
        fixedFormats =
            DateTimeFormats{std::move(shortDateFormat), std::move(dateSeparator), std::move(timeSeparator)};
}

} // namespace tw::platform
