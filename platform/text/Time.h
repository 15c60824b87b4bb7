#pragma once
// Dates and times as the system's texts show them, and the local clock they are read from.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace pr::text {

// The local calendar time of a moment.
std::tm LocalTime(std::time_t when);
// Milliseconds since local midnight, now.
std::chrono::milliseconds LocalTimeOfDay();

// "dd.mm.yyyy": the short date form.
std::string ShortDate(const std::tm& when);
// "hh:mm:ss": the long time form of a time of day.
std::string LongTime(const std::tm& when);
// A date as the program's locale writes it, "dd.mm.yyyy" with an optional time "hh:nn" or
// "hh:nn:ss" after a blank (day, month and hour may have one digit), as "yyyy-mm-dd hh:mm:ss",
// which the server reads whatever its date style; nothing for anything else or no such date.
std::optional<std::string> TryShortDateTimeToIso(std::string_view text);

// "yyyy-mm-ddThh:mm:ss.mmm+hh:mm": a moment in local time with its offset from UTC.
std::string IsoLocalTime(std::chrono::system_clock::time_point when);
// "h:mm:ss": a span of time in the long time form, the hours without a leading zero.
std::string SpanText(std::chrono::milliseconds span);

} // namespace pr::text
