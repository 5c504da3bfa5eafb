/*
 * Checks the case-blind text comparison against a table of pairs, equal and unequal.
 */
#include <gtest/gtest.h>

#include "common/TextUtil.h"

namespace qm {
namespace {

// Only ASCII letters fold; bytes above 0x7F and signs compare as they are.
TEST(EqualsNoCase, Table) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // '[' and '{' (0x5B, 0x7B), like '@' and '`' (0x40, 0x60), lie just outside the letter ranges
  // and differ by 0x20, as a letter's two cases do; folding by that bit alone would make them
  // equal.
  for (const Case& c : std::initializer_list<Case>{{"HEAD", "head", true},
                                                   {"HTTP/", "http/", true},
                                                   {"", "", true},
                                                   {"head", "heads", false},
                                                   {"head", "hEaT", false},
                                                   {"[", "{", false},
                                                   {"@", "`", false},
                                                   {"\xC4", "\xE4", false},
                                                   {"Z-9", "z-9", true}}) {
    // Both orders are tried, so folding only one side would show.
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace qm
