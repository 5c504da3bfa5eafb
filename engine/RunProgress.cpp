#include "engine/RunProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/MessageTexts.h"

namespace qm {

RunProgress EstimateProgress(long long done, int busy, double seconds, ListBytes list) {
  RunProgress progress;
  if (list.Total <= 0) return progress;
  progress.ShareKnown = true;
  // The links the list holds, from the share of its bytes read: the lines read are the
  // links done and those in flight (lines left out and blank ones cost no time).
  const double read = std::clamp(static_cast<double>(list.Read) / static_cast<double>(list.Total), 0.0, 1.0);
  const double started = static_cast<double>(done) + busy;
  progress.Share = started > 0 ? read * static_cast<double>(done) / started : 0.0;
  if (done > 0 && read > 0 && seconds > 0) {
    const double left = started / read - static_cast<double>(done);
    progress.LeftKnown = true;
    progress.SecondsLeft = left * seconds / static_cast<double>(done);
  }
  return progress;
}

std::string ShareText(double share, char decimalMark) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", share * 100.0);
  std::string text = buffer;
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) text[dot] = decimalMark;
  return text;
}

std::string DurationText(double seconds, const DurationUnits& units) {
  const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  const auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  if (whole < 60) return FillIn(units.Seconds, std::to_string(whole));
  if (whole < 3600) return FillIn(units.Minutes, {std::to_string(whole / 60), two(whole % 60)});
  return FillIn(units.Hours, {std::to_string(whole / 3600), two(whole / 60 % 60)});
}

}  // namespace qm
