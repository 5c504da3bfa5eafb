#pragma once
#include <ctime>
#include <string>

namespace qm {

// Local date and time with milliseconds, 24-hour clock: log lines, dump names.
struct LocalTimeStamp {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;

  static LocalTimeStamp Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
  }
};

// Writes a time in a format made of YYYY, MM, DD, HH, NN, SS and ZZZ; other text is kept.
std::string FormatTimeStamp(const std::string& format, const LocalTimeStamp& t);

}  // namespace qm
