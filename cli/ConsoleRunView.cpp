/*
 * Turns the controller's calls into console text and into tallies per outcome. Log lines, notes
 * and the summary first clear a drawn progress line, so the texts do not mix when both streams
 * share a terminal. ProcessPendingEvents is the heartbeat: it runs OnPump and redraws the progress
 * when enough time has passed. The progress line, the summary and the failed-outcome test read the
 * same tallies_, and StartClock sets the zero for the times shown.
 */
#include "cli/ConsoleRunView.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// At most four progress lines a second.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// At most 9 digits pass, so atol in the callers cannot overflow: 999999999 fits a 32-bit long.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace

// This is the key order of tallies_, where two keys that neither comes first would share one
// tally. The final text comparison keeps "200" and "0200" apart. "99" comes before "100", and
// "error" after both.
bool OutcomeBefore(const std::string& a, const std::string& b) {
  const bool na = IsNumber(a), nb = IsNumber(b);
  if (na != nb) return na;
  if (na) {
    const long va = std::atol(a.c_str()), vb = std::atol(b.c_str());
    if (va != vb) return va < vb;
  }
  return a < b;
}

// "404" and "error" count as failed, "301" and "600" do not.
bool IsFailedOutcome(const std::string& status) {
  if (!IsNumber(status)) return true;
  const long code = std::atol(status.c_str());
  return code >= 400 && code <= 599;
}

std::string ProgressText(long long done, int busy, double seconds, const std::vector<OutcomeTally>& tallies) {
  std::string text = "done " + std::to_string(done) + "  busy " + std::to_string(busy) + "  " +
                     Fixed(seconds > 0 ? static_cast<double>(done) / seconds : 0.0, 1) + " URLs/s";
  for (const OutcomeTally& t : tallies) text += "  " + t.Status + ": " + std::to_string(t.Count);
  return text;
}

std::vector<std::string> SummaryLines(const std::vector<OutcomeTally>& tallies, double seconds) {
  std::vector<std::string> lines;
  for (const OutcomeTally& t : tallies)
    lines.push_back(t.Status + ": " + std::to_string(t.Count) + " -> " + t.ResultFile);
  lines.push_back("elapsed: " + Fixed(seconds, 2) + " s");
  return lines;
}

// The lambda is handed to the base before out_ and the other members are set, so it must not be
// called until construction has ended. It flushes after each line, so that a reader on a pipe gets
// it at once.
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
  // Counts as a draw, so a run shorter than 250 ms shows no progress line.
  lastDraw_ = start_;
}

double ConsoleRunView::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ConsoleRunView::AppendLogLine(const std::string& line) {
  // RunBatch takes more than two log lines as a failed run; other messages belong in Note, which
  // is not counted.
  ++logLines_;
  HeadlessRunView::AppendLogLine(line);
}

void ConsoleRunView::OutcomeRecorded(const std::string& status, const std::string& resultFile) {
  // The first record of a status creates its entry with Count 0; the latest result file replaces
  // the former one.
  OutcomeTally& tally = tallies_[status];
  tally.Status = status;
  tally.ResultFile = resultFile;
  ++tally.Count;
}

void ConsoleRunView::ProcessPendingEvents(int maxWaitMs) {
  HeadlessRunView::ProcessPendingEvents(maxWaitMs);
  // OnPump may call the controller, and it comes before the redraw, so a note it writes is
  // followed by a fresh progress line.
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
  // Has to come first, as the base call does not return.
  WriteSummary();
  HeadlessRunView::ShowFailureAndExit(message);
}

std::vector<OutcomeTally> ConsoleRunView::Tallies() const {
  std::vector<OutcomeTally> tallies;
  for (const auto& [status, tally] : tallies_) tallies.push_back(tally);
  return tallies;
}

// With nothing recorded this is false, so an empty run counts as having no failed links.
bool ConsoleRunView::AnyFailedOutcome() const {
  return std::any_of(tallies_.begin(), tallies_.end(),
                     [](const auto& entry) { return IsFailedOutcome(entry.first); });
}

void ConsoleRunView::DrawProgress() {
  const long long done = std::atoll(DoneCountText().c_str());
  const std::string text = ProgressText(done, BusyPosition(), ElapsedSeconds(), Tallies());
  // \r goes back to the line's start and \x1b[K erases what is left of a longer earlier text, as
  // when "busy 10" becomes "busy 9".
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
