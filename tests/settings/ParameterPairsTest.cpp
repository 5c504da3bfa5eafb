#include "settings/ParameterPairs.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(ParameterPairs, QuoteAwareSplitting) {
  struct {
    std::string Text;
    char Sep;
    Lines Pieces;
  } cases[] = {
      {"a&b&&c&", '&', {"a", "b", "c"}},
      {"a\r\nb\rc\nd", '&', {"a", "b", "c", "d"}},
      {"x=\"1&2\"&y", '&', {"x=\"1&2\"", "y"}},
      {"'it''s&x'&z", '&', {"'it''s&x'", "z"}},
      {"\"open&to the end", '&', {"\"open&to the end"}},
      {"a\"b\"c", '"', {"a\"b\"c"}},  // a quote is never a separator
  };
  for (const auto& c : cases) EXPECT_EQ(SplitQuoted(c.Text, c.Sep), c.Pieces) << c.Text;

  // A separator of several bytes splits only where all of them stand.
  EXPECT_EQ(SplitQuoted("a\u00A7b\u00A9c\u00A7\u00A7\"d\u00A7e\"", std::string_view("\u00A7")),
            (Lines{"a", "b\u00A9c", "\"d\u00A7e\""}));
}

}  // namespace
}  // namespace qm::test
