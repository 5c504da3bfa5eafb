// The batch program's command line, outcome order and exit classification.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/BatchRun.h"
#include "cli/ConsoleRunView.h"

namespace qm {
namespace {

// Each case checks that parsing goes on after an error: "-x" is rejected, yet "urls.txt" is still
// taken as the list. A plain argument counts as the list only in last place, so "a.txt" before an
// option is an error and names no list.
TEST(BatchArguments, WindowOptionsPassOnAndTheLastPlainArgumentNamesTheList) {
  struct Case {
    std::vector<std::string> Argv;
    std::vector<std::string> Options;  // after argv[0]
    std::string List;                  // "" when none
    bool Help, Error;
  };
  const std::vector<Case> cases = {
      {{"p"}, {}, "", false, false},
      {{"p", "urls.txt"}, {}, "urls.txt", false, false},
      {{"p", "-profile=a.ini", "-PARAMETERS=3=1", "x/urls.txt"},
       {"-profile=a.ini", "-PARAMETERS=3=1"},
       "x/urls.txt",
       false,
       false},
      // The option text anywhere in an argument makes it that option, as in the window.
      {{"p", "my-profile=b.ini"}, {"my-profile=b.ini"}, "", false, false},
      {{"p", "-delimiters=;:", "-dump_default_language"},
       {"-delimiters=;:", "-dump_default_language"},
       "",
       false,
       false},
      {{"p", "--help", "urls.txt"}, {}, "urls.txt", true, false},
      {{"p", "-h"}, {}, "", true, false},
      {{"p", "-x", "urls.txt"}, {}, "urls.txt", false, true},
      {{"p", "a.txt", "b.txt"}, {}, "b.txt", false, true},
      {{"p", "a.txt", "-profile=a.ini"}, {"-profile=a.ini"}, "", false, true},
      {{"p", ""}, {}, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Argv));
    const BatchArguments parsed = ParseBatchArguments(c.Argv);
    // The expected options leave out the program name, but the parser keeps it as the first entry,
    // so it is put back before comparing.
    std::vector<std::string> options = c.Options;
    options.insert(options.begin(), "p");
    EXPECT_EQ(parsed.Options, options);
    EXPECT_EQ(parsed.ListFile.value_or(""), c.List);
    EXPECT_EQ(parsed.Help, c.Help);
    EXPECT_EQ(!parsed.Error.empty(), c.Error) << parsed.Error;
  }
}

// Only the last part of the path changes; the folder is kept.
TEST(BatchArguments, WindowProgramIsQuillmarkInTheSameFolder) {
  EXPECT_EQ(WindowProgramPath("/opt/qm/bin/quillmark-check"), "/opt/qm/bin/quillmark");
}

// Sorted as text, "1000" would come before "200" and "99" after "404". "error" is no number and
// goes last.
TEST(Outcomes, CodesInNumericOrderThenTheRest) {
  std::vector<std::string> outcomes = {"error", "404", "1000", "200", "99", "301"};
  std::sort(outcomes.begin(), outcomes.end(), OutcomeBefore);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"99", "200", "301", "404", "1000", "error"}));
}

// The values sit on both sides of each limit: 399 and 400, 599 and 600.
TEST(Outcomes, FailedAre4xx5xxAndError) {
  for (const char* status : {"400", "404", "499", "500", "599", "error"})
    EXPECT_TRUE(IsFailedOutcome(status)) << status;
  for (const char* status : {"100", "200", "204", "301", "399", "600", "999"})
    EXPECT_FALSE(IsFailedOutcome(status)) << status;
}

TEST(Outcomes, ProgressAndSummaryTexts) {
  const std::vector<OutcomeTally> tallies = {
      {"200", 913, "l-200.txt"}, {"404", 12, "l-404.txt"}, {"error", 3, "l-error.txt"}};
  // The rate is done divided by seconds, 928 / 4.0 = 232.0, and the tallies add up to the same
  // 928.
  EXPECT_EQ(ProgressText(928, 10, 4.0, tallies),
            "done 928  busy 10  232.0 URLs/s  200: 913  404: 12  error: 3");
  // Zero seconds must give a rate of 0.0, not the result of a division by zero.
  EXPECT_EQ(ProgressText(0, 0, 0.0, {}), "done 0  busy 0  0.0 URLs/s");
  EXPECT_EQ(SummaryLines(tallies, 12.345),
            (std::vector<std::string>{"200: 913 -> l-200.txt", "404: 12 -> l-404.txt",
                                      "error: 3 -> l-error.txt", "elapsed: 12.35 s"}));
}

}  // namespace
}  // namespace qm
