#include "cli/ConsoleRunView.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace qm {

namespace {

// At most four redraws of the progress line a second; a plain line each second.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr auto kPlainProgressInterval = std::chrono::milliseconds(1000);

// The one note for output that stopped: the run's result files and summary still come.
std::string LostOutputNote(const std::string& what, const std::string& where, const std::string& reason) {
  return "quillmark-check: the " + what + " could not be written to " + where + " (" + reason +
         "); the run goes on without them";
}

// Why output stopped. EINTR: after a stop, a write its reader did not take in time was
// interrupted (StopSignals), so that the stop is not held up by it.
std::string LostReason(int error) {
  return error == EINTR ? "not read before the stop" : std::strerror(error);
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace

std::string ProgressText(long long done, int busy, double seconds, const std::vector<OutcomeCount>& tallies,
                         ListBytes list) {
  std::string text = "done " + std::to_string(done) + "  busy " + std::to_string(busy) + "  " +
                     Fixed(seconds > 0 ? static_cast<double>(done) / seconds : 0.0, 1) + " URLs/s";
  if (const RunProgress progress = EstimateProgress(done, busy, seconds, list); progress.ShareKnown) {
    text += "  " + ShareText(progress.Share) + " %";
    if (progress.LeftKnown) text += "  left " + DurationText(progress.SecondsLeft);
  }
  for (const OutcomeCount& t : tallies) text += "  " + t.Status() + ": " + std::to_string(t.Count);
  return text;
}

std::vector<std::string> SummaryLines(const std::vector<OutcomeCount>& tallies, double seconds,
                                      const std::vector<std::string>& notes) {
  std::vector<std::string> lines;
  for (const OutcomeCount& t : tallies) lines.push_back(OutcomeLine(t));
  lines.insert(lines.end(), notes.begin(), notes.end());
  lines.push_back("elapsed: " + Fixed(seconds, 2) + " s");
  return lines;
}

ConsoleRunView::ConsoleRunView(std::FILE* log, std::FILE* err, ProgressStyle progress, std::string logName)
    : HeadlessRunView([this](const std::string& line) { WriteLogLine(line); }),
      log_(log),
      logName_(std::move(logName)),
      err_(err),
      progress_(progress) {}

void ConsoleRunView::SetRecordWriter(RecordWriter* writer, std::string where) {
  records_ = writer;
  recordsName_ = std::move(where);
}

void ConsoleRunView::WriteLogLine(const std::string& line) {
  if (!log_) return;
  ClearProgress();
  const std::string text = line + "\n";
  if (std::fwrite(text.data(), 1, text.size(), log_) == text.size() && std::fflush(log_) == 0) return;
  // Log lines tell, the result files are the product: the run goes on, its exit code as it is.
  const std::string reason = LostReason(errno);
  std::FILE* const log = log_;
  log_ = nullptr;
  if (log != err_) Note(LostOutputNote("log lines", logName_, reason));
}

void ConsoleRunView::StartClock() {
  start_ = std::chrono::steady_clock::now();
  // Counts as a draw, so a run shorter than 250 ms shows no progress line.
  lastDraw_ = start_;
}

double ConsoleRunView::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ConsoleRunView::OutcomeRecorded(const LinkRecord& record, const std::string& resultFile) {
  tallies_.Add(record.Outcome.StatusCode, resultFile);
  if (!records_) return;
  try {
    records_->Write(record);
  } catch (const std::system_error& e) {
    // The result line is written: the run goes on, and so the rest of the results.
    records_ = nullptr;
    recordsLost_ = true;
    if (recordsRequired_) {
      Note("quillmark-check: the records could not be written to " + recordsName_ + " (" +
           LostReason(e.code().value()) + "); the run ends here, and --resume goes on from there");
      throw;
    }
    Note(LostOutputNote("records", recordsName_, LostReason(e.code().value())));
  }
}

void ConsoleRunView::WaitForWake() {
  HeadlessRunView::WaitForWake();
  if (progress_ != ProgressStyle::None) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ >= (progress_ == ProgressStyle::Line ? kProgressInterval : kPlainProgressInterval)) {
      lastDraw_ = now;
      DrawProgress();
    }
  }
}

void ConsoleRunView::ReportWorkerFailure(const std::string& message) {
  WriteSummary();
  std::fflush(stdout);
  std::fprintf(err_, "%s\n", message.c_str());
  std::fflush(err_);
}

void ConsoleRunView::DrawProgress() {
  const std::string text = ProgressText(static_cast<long long>(DoneCount()), BusyPosition(), ElapsedSeconds(),
                                        Tallies(), ListRead ? ListRead() : ListBytes{});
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
  for (const std::string& line : SummaryLines(Tallies(), ElapsedSeconds(), summaryNotes_))
    std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
}

void ConsoleRunView::Note(const std::string& text) {
  ClearProgress();
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

}  // namespace qm
