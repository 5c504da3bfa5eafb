#include "cli/AcceptedStatuses.h"

#include "common/TextUtil.h"

namespace qm {

namespace {

// A status code as the status line has it: three digits, 100 to 999.
bool ParseCode(const std::string& text, int& code) {
  if (text.size() != 3 || text.find_first_not_of("0123456789") != std::string::npos || text[0] == '0')
    return false;
  code = std::stoi(text);
  return true;
}

}  // namespace

std::optional<AcceptedStatuses> AcceptedStatuses::Parse(const std::string& text, std::string& error) {
  AcceptedStatuses accepted;
  accepted.text_ = text;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string item = TrimBlanks(text.substr(begin, end - begin));
    const std::size_t dots = item.find("..");
    int low = 0, high = 0;
    const bool read = dots == std::string::npos
                          ? ParseCode(item, low) && ParseCode(item, high)
                          : ParseCode(item.substr(0, dots), low) && ParseCode(item.substr(dots + 2), high);
    if (!read || low > high) {
      error = "wrong --accept '" + text + "': status codes and ranges, such as 200..299,403";
      return std::nullopt;
    }
    accepted.ranges_.emplace_back(low, high);
    begin = end + 1;
  }
  return accepted;
}

bool AcceptedStatuses::Accepts(std::optional<std::int32_t> statusCode) const {
  if (!statusCode) return false;
  for (const auto& [low, high] : ranges_)
    if (*statusCode >= low && *statusCode <= high) return true;
  return false;
}

std::uint64_t AcceptedStatuses::NotAccepted(const std::vector<OutcomeCount>& outcomes) const {
  std::uint64_t count = 0;
  for (const OutcomeCount& outcome : outcomes)
    if (!Accepts(outcome.StatusCode)) count += outcome.Count;
  return count;
}

std::string AcceptedStatuses::Verdict(const std::vector<OutcomeCount>& outcomes) const {
  std::uint64_t all = 0;
  for (const OutcomeCount& outcome : outcomes) all += outcome.Count;
  return "not accepted: " + std::to_string(NotAccepted(outcomes)) + " of " + std::to_string(all) +
         " (--accept " + text_ + ")";
}

}  // namespace qm
