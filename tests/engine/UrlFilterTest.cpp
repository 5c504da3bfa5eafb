// Which lines a run checks by the patterns to include and to exclude.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/UrlFilter.h"

namespace qm {
namespace {

TEST(UrlFilter, IncludeAnyExcludeNone) {
  struct Case {
    std::vector<std::string> Include, Exclude;
    std::string Line;
    bool Keeps;
  };
  const std::vector<Case> cases = {
      {{}, {}, "http://a.test/", true},
      {{"a\\.test"}, {}, "http://a.test/x", true},
      {{"a\\.test"}, {}, "http://b.test/x", false},
      {{"a\\.test", "b\\.test"}, {}, "http://b.test/x", true},
      {{}, {"\\.pdf$"}, "http://a.test/x.pdf", false},
      {{}, {"\\.pdf$"}, "http://a.test/x.pdf?y", true},
      {{"^https://"}, {"/private/"}, "https://a.test/private/x", false},
      {{"^https://"}, {"/private/"}, "https://a.test/public/x", true},
      // As written: letters keep their case.
      {{}, {"^HTTP://"}, "HTTP://a.test/", false},
      {{}, {"^HTTP://"}, "http://a.test/", true},
      // Extended syntax: +, ?, | and groups without backslashes.
      {{"^https?://(www\\.)?a\\.test(/|$)"}, {}, "http://www.a.test", true},
      {{"^https?://(www\\.)?a\\.test(/|$)"}, {}, "http://www.a.testing/", false},
      // Every byte of the line counts, a NUL too.
      {{"after$"}, {}, std::string("http://a.test/\0after", 20), true},
      {{}, {"x"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Include) + " " + testing::PrintToString(c.Exclude) + " " + c.Line);
    EXPECT_EQ(UrlFilter(c.Include, c.Exclude).Keeps(c.Line), c.Keeps);
  }
}

// A line of a megabyte under a pattern that a backtracking matcher recurses on for each
// character is matched all the same.
TEST(UrlFilter, LongLinesMatchWithoutRecursion) {
  const std::string line = "http://a.test/" + std::string(1 << 20, 'a') + "b";
  EXPECT_TRUE(UrlFilter({"^http://a\\.test/(a|b)*$"}, {}).Keeps(line));
  EXPECT_FALSE(UrlFilter({}, {"(a|b)*b$"}).Keeps(line));
}

TEST(UrlFilter, WrongPatternsAreTold) {
  EXPECT_EQ(UrlFilter::PatternError("a.*b"), "");
  for (const char* wrong : {"(", "a{2", "[z-a]", "*\\"}) {
    SCOPED_TRACE(wrong);
    EXPECT_NE(UrlFilter::PatternError(wrong), "");
    EXPECT_THROW(UrlFilter({"ok"}, {wrong}), std::invalid_argument);
  }
}

}  // namespace
}  // namespace qm
