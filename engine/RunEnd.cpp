#include "engine/RunEnd.h"

#include <algorithm>
#include <cstdio>

namespace qm {

bool OutcomeBefore(std::optional<std::int32_t> a, std::optional<std::int32_t> b) {
  if (a.has_value() != b.has_value()) return a.has_value();
  return a && *a < *b;
}

std::string OutcomeLine(const OutcomeCount& outcome) {
  return outcome.Status() + ": " + std::to_string(outcome.Count) + " -> " + outcome.ResultFile;
}

std::string SecondsText(std::chrono::steady_clock::duration elapsed, char decimalMark) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", std::chrono::duration<double>(elapsed).count());
  std::string text = buffer;
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) text[dot] = decimalMark;
  return text;
}

void OutcomeTally::Add(std::optional<std::int32_t> statusCode, const std::string& resultFile) {
  auto at = std::lower_bound(counts_.begin(), counts_.end(), statusCode,
                             [](const OutcomeCount& c, std::optional<std::int32_t> code) {
                               return OutcomeBefore(c.StatusCode, code);
                             });
  if (at == counts_.end() || at->StatusCode != statusCode)
    at = counts_.insert(at, OutcomeCount{statusCode, 0, {}});
  ++at->Count;
  at->ResultFile = resultFile;
}

bool RunEnd::AnyFailedOutcome() const {
  return std::any_of(Outcomes.begin(), Outcomes.end(),
                     [](const OutcomeCount& c) { return IsFailedStatus(c.StatusCode); });
}

bool IsRepeatedStop(const RunEnd& last, std::chrono::steady_clock::time_point now) {
  return last.Kind == RunEndKind::Stopped && now - last.EndedAt < kRepeatedStopWindow;
}

std::uint64_t RunEnd::RecordedCount() const {
  std::uint64_t n = 0;
  for (const OutcomeCount& c : Outcomes) n += c.Count;
  return n;
}

}  // namespace qm
