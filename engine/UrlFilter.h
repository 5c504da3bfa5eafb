#pragma once
// Which lines of the list a run checks: those that match one of the patterns to include
// (when there is any) and none of those to exclude. POSIX extended regular expressions
// (regcomp), found anywhere in the line as written: glibc's matcher takes a line of any
// length without recursion, and the syntax is grep -E's.
#include <regex.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class UrlFilter {
 public:
  // Throws std::invalid_argument with PatternError's text for a pattern that is none.
  UrlFilter(const std::vector<std::string>& include, const std::vector<std::string>& exclude);

  // "" for a pattern regcomp takes, else why not ("Unmatched ( or \\(").
  static std::string PatternError(const std::string& pattern);

  // The line's bytes, any of them, NUL too.
  bool Keeps(std::string_view line) const;

 private:
  struct Free {
    void operator()(regex_t* regex) const;
  };
  using Regex = std::unique_ptr<regex_t, Free>;
  static bool AnyMatches(const std::vector<Regex>& patterns, const std::string& line);

  std::vector<Regex> include_, exclude_;
};

}  // namespace qm
