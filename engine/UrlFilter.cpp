#include "engine/UrlFilter.h"

#include <stdexcept>

namespace qm {

namespace {

constexpr int kFlags = REG_EXTENDED | REG_NOSUB;

std::string ErrorText(int code, const regex_t* compiled) {
  char text[256];
  ::regerror(code, compiled, text, sizeof text);
  return text;
}

}  // namespace

std::string UrlFilter::PatternError(const std::string& pattern) {
  regex_t compiled;
  const int code = ::regcomp(&compiled, pattern.c_str(), kFlags);
  if (code != 0) return ErrorText(code, &compiled);
  ::regfree(&compiled);
  return {};
}

UrlFilter::UrlFilter(const std::vector<std::string>& include, const std::vector<std::string>& exclude) {
  for (const auto& [patterns, compiled] : {std::pair{&include, &include_}, std::pair{&exclude, &exclude_}}) {
    for (const std::string& pattern : *patterns) {
      auto regex = std::make_unique<regex_t>();
      if (const int code = ::regcomp(regex.get(), pattern.c_str(), kFlags); code != 0)
        throw std::invalid_argument("Wrong pattern \"" + pattern + "\": " + ErrorText(code, regex.get()));
      compiled->emplace_back(regex.release());
    }
  }
}

void UrlFilter::Free::operator()(regex_t* regex) const {
  ::regfree(regex);
  delete regex;
}

bool UrlFilter::AnyMatches(const std::vector<Regex>& patterns, const std::string& line) {
  for (const auto& regex : patterns) {
    // REG_STARTEND: the line is its bytes, not up to a NUL. It still ends in one, as the
    // sanitizers' regexec reads to it.
    regmatch_t range{0, static_cast<regoff_t>(line.size())};
    if (::regexec(regex.get(), line.c_str(), 1, &range, REG_STARTEND) == 0) return true;
  }
  return false;
}

bool UrlFilter::Keeps(std::string_view line) const {
  const std::string text(line);
  return (include_.empty() || AnyMatches(include_, text)) && !AnyMatches(exclude_, text);
}

}  // namespace qm
