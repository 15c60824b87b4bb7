/*
 * Formats local dates and times, and parses the day-first short date into the ISO form.
 * TryShortDateTimeToIso trims the text and splits the date and the optional time with Split. It
 * checks each piece with Part and the calendar with DaysInMonth, then prints fixed-width fields.
 * The formatting functions all go through LocalTime and snprintf with fixed buffers.
 */
#include "platform/text/Time.h"

#include "platform/text/Strings.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace pr::text {
namespace {

// Digits only, at most `maxDigits` of them.
std::optional<int> Part(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
    // The callers allow at most four digits, so value cannot overflow an int.
    if (text.size() < minDigits || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // Empty pieces are kept: "1..2" gives 1, an empty piece and 2, and Part then rejects the empty
    // one.
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

bool IsLeapYear(int year) {
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12 to index the table.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

std::optional<std::string> TryShortDateTimeToIso(std::string_view text) {
    text = TrimmedView(text);
    // Only the first blank separates the date from the time; further blanks before the time are
    // trimmed off below.
    const std::size_t blank = text.find(' ');
    const std::vector<std::string_view> date = Split(text.substr(0, blank), '.');
    std::vector<std::string_view> time;
    if (blank != std::string_view::npos)
        time = Split(TrimmedView(text.substr(blank)), ':');
    // The time may be absent, or have two or three parts.
    if (date.size() != 3 || (!time.empty() && time.size() != 2 && time.size() != 3))
        return std::nullopt;
    const auto day = Part(date[0], 1, 2), month = Part(date[1], 1, 2), year = Part(date[2], 4, 4);
    // The month is range-checked before DaysInMonth indexes its table; day 29 of month 2 passes
    // only in a leap year.
    if (!day || !month || !year || *year < 1 || *month < 1 || *month > 12 || *day < 1 ||
        *day > DaysInMonth(*year, *month))
        return std::nullopt;
    // Seconds default to zero, and so does the whole clock when no time is given.
    int clock[3] = {0, 0, 0};
    for (std::size_t i = 0; i < time.size(); ++i) {
        const auto value = Part(time[i], 1, 2);
        // The hour may reach 23, minutes and seconds 59; "7:5" becomes 07:05:00.
        if (!value || *value > (i == 0 ? 23 : 59))
            return std::nullopt;
        clock[i] = *value;
    }
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d %02d:%02d:%02d", *year, *month, *day, clock[0],
                  clock[1], clock[2]);
    return std::string(iso);
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    // localtime_r writes into the local struct instead of shared static storage.
    localtime_r(&when, &local);
    return local;
}

std::chrono::milliseconds LocalTimeOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::tm local = LocalTime(system_clock::to_time_t(now));
    // The millisecond part comes from the clock itself, because tm holds only whole seconds.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    return hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec) + ms;
}

std::string ShortDate(const std::tm& when) {
    char text[48];
    // tm counts months from 0 and years from 1900.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", when.tm_mday, when.tm_mon + 1,
                  when.tm_year + 1900);
    return text;
}

std::string LongTime(const std::tm& when) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.tm_hour, when.tm_min, when.tm_sec);
    return text;
}

std::string IsoLocalTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const std::tm local = LocalTime(system_clock::to_time_t(when));
    const long long ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    // tm_gmtoff is seconds east of UTC: 10800 becomes 180 minutes, printed "+03:00"; -19800
    // becomes -330, printed "-05:30".
    const long offset = local.tm_gmtoff / 60; // minutes east of UTC
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, ms, offset < 0 ? '-' : '+',
                  (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
    return text;
}

std::string SpanText(std::chrono::milliseconds span) {
    const long long seconds = span.count() / 1000;
    char text[48];
    // 3,725,000 ms is 3725 s, printed "1:02:05"; hours are not capped at 24.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

} // namespace pr::text
