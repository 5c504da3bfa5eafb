#pragma once
// The run's window on a console: log lines on standard output, one per line as the log
// shows them; while the run goes, a progress line on standard error when that is a
// terminal; at the end a summary of the outcomes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/HeadlessRunView.h"

namespace qm {

struct OutcomeTally {
  std::string Status;  // decimal status code or "error"
  std::uint64_t Count = 0;
  std::string ResultFile;  // where its URLs went
};

// Status codes in numeric order, other outcomes ("error") after them.
bool OutcomeBefore(const std::string& a, const std::string& b);

// A 4xx or 5xx answer, or no answer at all.
bool IsFailedOutcome(const std::string& status);

// "done 12  busy 3  4.0 URLs/s  200: 10  404: 2"
std::string ProgressText(long long done, int busy, double seconds, const std::vector<OutcomeTally>& tallies);

// "200: 10 -> list-200.txt" per outcome, then "elapsed: 3.00 s".
std::vector<std::string> SummaryLines(const std::vector<OutcomeTally>& tallies, double seconds);

class ConsoleRunView : public HeadlessRunView {
 public:
  // showProgress: draw the progress line on err (only sensible on a terminal).
  ConsoleRunView(std::FILE* out, std::FILE* err, bool showProgress);

  // Runs at every event pump on the controller's thread, where a window would deliver F2.
  std::function<void()> OnPump;

  // Starts the clock of the progress line and the summary.
  void StartClock();
  double ElapsedSeconds() const;

  void AppendLogLine(const std::string& line) override;
  void OutcomeRecorded(const std::string& status, const std::string& resultFile) override;
  void ProcessPendingEvents(int maxWaitMs) override;
  // The summary so far, then the window's way out (message on standard error, code 1).
  [[noreturn]] void ShowFailureAndExit(const std::string& message) override;

  // Outcomes in OutcomeBefore order.
  std::vector<OutcomeTally> Tallies() const;
  bool AnyFailedOutcome() const;
  std::uint64_t LogLineCount() const { return logLines_; }

  // Removes the progress line, if drawn, so that other text starts on a clean line.
  void ClearProgress();
  void WriteSummary();
  // A note on standard error between progress redraws.
  void Note(const std::string& text);

 private:
  void DrawProgress();

  std::FILE* out_;
  std::FILE* err_;
  bool showProgress_;
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_ = start_;
  std::map<std::string, OutcomeTally, bool (*)(const std::string&, const std::string&)> tallies_{
      &OutcomeBefore};
  std::uint64_t logLines_ = 0;
};

}  // namespace qm
