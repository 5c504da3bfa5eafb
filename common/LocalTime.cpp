/*
 * Expands a time format from left to right, replacing each token with its zero-padded field and
 * copying other characters one by one.
 */
#include "common/LocalTime.h"

#include <cstdio>
#include <cstring>

namespace qm {
namespace {

// The digit count is a minimum width: 7 with 3 digits gives "007", while a longer value is written
// whole.
void AppendNumber(std::string& out, int value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", digits, value);
  out += buf;
}

}  // namespace

std::string FormatTimeStamp(const std::string& format, const LocalTimeStamp& t) {
  std::string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size();) {
    // Matches are case-sensitive and ignore word borders: in July "SUMMER" becomes "SU07ER". A
    // token cut short by the end of the format is copied as text.
    auto at = [&](const char* token) { return format.compare(i, std::strlen(token), token) == 0; };
    // One token a line reads as the table it is.
    // clang-format off
    if (at("YYYY")) { AppendNumber(out, t.Year, 4); i += 4; }
    else if (at("ZZZ")) { AppendNumber(out, t.Millisecond, 3); i += 3; }
    else if (at("MM")) { AppendNumber(out, t.Month, 2); i += 2; }
    else if (at("DD")) { AppendNumber(out, t.Day, 2); i += 2; }
    else if (at("HH")) { AppendNumber(out, t.Hour, 2); i += 2; }
    else if (at("NN")) { AppendNumber(out, t.Minute, 2); i += 2; }
    else if (at("SS")) { AppendNumber(out, t.Second, 2); i += 2; }
    else out += format[i++];
    // clang-format on
  }
  return out;
}

}  // namespace qm
