#include "engine/RunEnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qm {

namespace {

bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool OutcomeBefore(const std::string& a, const std::string& b) {
  const bool na = IsNumber(a), nb = IsNumber(b);
  if (na != nb) return na;
  if (na) {
    const long va = std::atol(a.c_str()), vb = std::atol(b.c_str());
    if (va != vb) return va < vb;
  }
  return a < b;
}

bool IsFailedOutcome(const std::string& status) {
  if (!IsNumber(status)) return true;
  const long code = std::atol(status.c_str());
  return code >= 400 && code <= 599;
}

std::string OutcomeLine(const OutcomeCount& outcome) {
  return outcome.Status + ": " + std::to_string(outcome.Count) + " -> " + outcome.ResultFile;
}

std::string SecondsText(std::chrono::steady_clock::duration elapsed, char decimalMark) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", std::chrono::duration<double>(elapsed).count());
  std::string text = buffer;
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) text[dot] = decimalMark;
  return text;
}

void OutcomeTally::Add(const std::string& status, const std::string& resultFile) {
  auto at = std::lower_bound(
      counts_.begin(), counts_.end(), status,
      [](const OutcomeCount& c, const std::string& s) { return OutcomeBefore(c.Status, s); });
  if (at == counts_.end() || at->Status != status) at = counts_.insert(at, OutcomeCount{status, 0, {}});
  ++at->Count;
  at->ResultFile = resultFile;
}

bool RunEnd::AnyFailedOutcome() const {
  return std::any_of(Outcomes.begin(), Outcomes.end(),
                     [](const OutcomeCount& c) { return IsFailedOutcome(c.Status); });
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
