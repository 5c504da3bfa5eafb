#pragma once
// The answers that --accept counts as fine for the exit code: status codes and ranges of
// them. The result files and the records stay as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/RunEnd.h"

namespace qm {

class AcceptedStatuses {
 public:
  // "200..299,403": codes from 100 to 999, ranges with both ends; nullopt with `error` set
  // when the text is no such list.
  static std::optional<AcceptedStatuses> Parse(const std::string& text, std::string& error);

  // A status code in the list; no answer ("error") never is.
  bool Accepts(std::optional<std::int32_t> statusCode) const;
  // The links of these outcomes that the list does not accept.
  std::uint64_t NotAccepted(const std::vector<OutcomeCount>& outcomes) const;
  // The summary's verdict: "not accepted: 3 of 940 (--accept 200..299,403)".
  std::string Verdict(const std::vector<OutcomeCount>& outcomes) const;

 private:
  std::string text_;
  std::vector<std::pair<int, int>> ranges_;
};

}  // namespace qm
