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

std::string SpanText(std::chrono::milliseconds span) {
    const long long seconds = span.count() / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

} // namespace pr::text
