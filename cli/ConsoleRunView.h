#pragma once
// The run's window on a console: log lines on standard output, one per line as the log
// shows them; while the run goes, a progress line on standard error when that is a
// terminal; at the end a summary of the outcomes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/HeadlessRunView.h"
#include "engine/RunEnd.h"

namespace qm {

// "done 12  busy 3  4.0 URLs/s  200: 10  404: 2"
std::string ProgressText(long long done, int busy, double seconds, const std::vector<OutcomeCount>& tallies);

// "200: 10 -> list-200.txt" per outcome, then "elapsed: 3.00 s".
std::vector<std::string> SummaryLines(const std::vector<OutcomeCount>& tallies, double seconds);

class ConsoleRunView : public HeadlessRunView {
 public:
  // showProgress: draw the progress line on err (only sensible on a terminal).
  ConsoleRunView(std::FILE* out, std::FILE* err, bool showProgress);

  // Runs at every event pump on the controller's thread, where a window would deliver F2.
  std::function<void()> OnPump;

  // Starts the clock of the progress line and the summary.
  void StartClock();
  double ElapsedSeconds() const;

  void OutcomeRecorded(const std::string& status, const std::string& resultFile) override;
  void ProcessPendingEvents(int maxWaitMs) override;
  // The summary so far, then the window's way out (message on standard error, code 1).
  [[noreturn]] void ShowFailureAndExit(const std::string& message) override;

  // Outcomes in OutcomeBefore order.
  const std::vector<OutcomeCount>& Tallies() const { return tallies_.Counts(); }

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
  OutcomeTally tallies_;
};

}  // namespace qm
