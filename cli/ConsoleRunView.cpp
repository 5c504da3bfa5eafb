#include "cli/ConsoleRunView.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// At most four redraws of the progress line a second; a plain line each second.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr auto kPlainProgressInterval = std::chrono::milliseconds(1000);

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

ConsoleRunView::ConsoleRunView(std::FILE* log, std::FILE* err, ProgressStyle progress)
    : HeadlessRunView([this](const std::string& line) {
        if (!log_) return;
        ClearProgress();
        std::fwrite(line.data(), 1, line.size(), log_);
        std::fputc('\n', log_);
        std::fflush(log_);
      }),
      log_(log),
      err_(err),
      progress_(progress) {}

void ConsoleRunView::StartClock() {
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = start_;
}

double ConsoleRunView::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ConsoleRunView::OutcomeRecorded(const LinkRecord& record, const std::string& resultFile) {
  tallies_.Add(record.Status, resultFile);
  if (records_) records_->Write(record);
}

void ConsoleRunView::ProcessPendingEvents(int maxWaitMs) {
  HeadlessRunView::ProcessPendingEvents(maxWaitMs);
  if (OnPump) OnPump();
  if (progress_ != ProgressStyle::None) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ >= (progress_ == ProgressStyle::Line ? kProgressInterval : kPlainProgressInterval)) {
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
  if (progress_ == ProgressStyle::Plain) {
    std::fprintf(err_, "%s\n", text.c_str());
  } else {
    std::fprintf(err_, "\r%s\x1b[K", text.c_str());
    progressShown_ = true;
  }
  std::fflush(err_);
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
