#include "platform/text/Time.h"

#include <cstdio>

namespace pr::text {

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::chrono::milliseconds LocalTimeOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::tm local = LocalTime(system_clock::to_time_t(now));
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    return hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec) + ms;
}

std::string ShortDate(const std::tm& when) {
    char text[48];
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
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

} // namespace pr::text
