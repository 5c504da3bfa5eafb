// The progress line: with a list file, the share done and the time left; from standard
// input, as it always was.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/ConsoleRunView.h"

namespace qm {
namespace {

TEST(ProgressText, ShareAndTimeLeftWhenTheListsSizeIsKnown) {
  const std::vector<OutcomeCount> tallies = {{200, 1980, "l-200.txt"}, {std::nullopt, 10, "l-error.txt"}};
  struct Case {
    const char* What;
    long long Done;
    int Busy;
    double Seconds;
    ListBytes List;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"standard input", 1990, 10, 20.0, {2000, -1}, "done 1990  busy 10  99.5 URLs/s  200: 1980  error: 10"},
      {"no list open yet", 1990, 10, 20.0, {0, 0}, "done 1990  busy 10  99.5 URLs/s  200: 1980  error: 10"},
      // 2 % of the bytes: the 2000 lines read are 2 % of the list's 100,000 links, of
      // which 98,010 are left at 99.5 a second.
      {"a list file",
       1990,
       10,
       20.0,
       {2000, 100000},
       "done 1990  busy 10  99.5 URLs/s  2.0 %  left 16m26s  200: 1980  error: 10"},
      // All read, half of the links still in flight.
      {"the whole list read",
       5,
       5,
       10.0,
       {640, 640},
       "done 5  busy 5  0.5 URLs/s  50.0 %  left 10s  200: 1980  error: 10"},
      {"none done yet", 0, 10, 3.0, {64, 6400}, "done 0  busy 10  0.0 URLs/s  0.0 %  200: 1980  error: 10"},
      {"the file grew past its size as seen",
       10,
       0,
       1.0,
       {700, 640},
       "done 10  busy 0  10.0 URLs/s  100.0 %  left 0s  200: 1980  error: 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(ProgressText(c.Done, c.Busy, c.Seconds, tallies, c.List), c.Expected);
  }
}

TEST(ProgressText, DurationsInTheirLargestUnits) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0s"},       {0.2, "1s"},       {42.0, "42s"},       {59.2, "1m00s"}, {192.0, "3m12s"},
      {3599.5, "1h00m"}, {7500.0, "2h05m"}, {90000.0, "25h00m"}, {-3.0, "0s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

}  // namespace
}  // namespace qm
