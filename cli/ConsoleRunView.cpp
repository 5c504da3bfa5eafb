#include "cli/ConsoleRunView.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// At most four progress lines a second.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace

std::string ProgressText(long long done, int busy, double seconds, const std::vector<OutcomeCount>& tallies) {
  std::string text = "done " + std::to_string(done) + "  busy " + std::to_string(busy) + "  " +
                     Fixed(seconds > 0 ? static_cast<double>(done) / seconds : 0.0, 1) + " URLs/s";
  for (const OutcomeCount& t : tallies) text += "  " + t.Status + ": " + std::to_string(t.Count);
  return text;
}

std::vector<std::string> SummaryLines(const std::vector<OutcomeCount>& tallies, double seconds) {
  std::vector<std::string> lines;
  for (const OutcomeCount& t : tallies) lines.push_back(OutcomeLine(t));
  lines.push_back("elapsed: " + Fixed(seconds, 2) + " s");
  return lines;
}

ConsoleRunView::ConsoleRunView(std::FILE* out, std::FILE* err, bool showProgress)
    : HeadlessRunView([this](const std::string& line) {
        ClearProgress();
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
      }),
      out_(out),
      err_(err),
      showProgress_(showProgress) {}

void ConsoleRunView::StartClock() {
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = start_;
}

double ConsoleRunView::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ConsoleRunView::OutcomeRecorded(const std::string& status, const std::string& resultFile) {
  tallies_.Add(status, resultFile);
}

void ConsoleRunView::ProcessPendingEvents(int maxWaitMs) {
  HeadlessRunView::ProcessPendingEvents(maxWaitMs);
  if (OnPump) OnPump();
  if (showProgress_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ >= kProgressInterval) {
      lastDraw_ = now;
      DrawProgress();
    }
  }
}

void ConsoleRunView::ShowFailureAndExit(const std::string& message) {
  WriteSummary();
  HeadlessRunView::ShowFailureAndExit(message);
}

void ConsoleRunView::DrawProgress() {
  const long long done = std::atoll(DoneCountText().c_str());
  const std::string text = ProgressText(done, BusyPosition(), ElapsedSeconds(), Tallies());
  std::fprintf(err_, "\r%s\x1b[K", text.c_str());
  std::fflush(err_);
  progressShown_ = true;
}

void ConsoleRunView::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\x1b[K", err_);
  std::fflush(err_);
  progressShown_ = false;
}

void ConsoleRunView::WriteSummary() {
  ClearProgress();
  for (const std::string& line : SummaryLines(Tallies(), ElapsedSeconds()))
    std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
}

void ConsoleRunView::Note(const std::string& text) {
  ClearProgress();
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

}  // namespace qm
