#pragma once
// The run's window on a console: log lines one per line as the log shows them; while the
// run goes, progress on standard error; at the end a summary of the outcomes; and, when
// asked, a record per link.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/RecordWriter.h"
#include "engine/HeadlessRunView.h"
#include "engine/RunEnd.h"
#include "engine/RunProgress.h"
#include "engine/UrlListReader.h"

namespace qm {

// "done 12  busy 3  4.0 URLs/s  200: 10  404: 2"; with the list's size known, the share
// done and the time left after the speed: "done 12  busy 3  4.0 URLs/s  20.0 %  left 15s  200: 10".
std::string ProgressText(long long done, int busy, double seconds, const std::vector<OutcomeCount>& tallies,
                         ListBytes list = {});

// "200: 10 -> list-200.txt" per outcome, the notes, then "elapsed: 3.00 s".
std::vector<std::string> SummaryLines(const std::vector<OutcomeCount>& tallies, double seconds,
                                      const std::vector<std::string>& notes = {});

// How progress is shown on standard error while the run goes.
enum class ProgressStyle {
  None,
  Line,   // one line redrawn in place, on a terminal that can
  Plain,  // a plain line now and then, for a terminal that cannot (TERM=dumb)
};

class ConsoleRunView : public HeadlessRunView {
 public:
  // log: where the log lines go (nullptr: nowhere), called logName in the note that says
  // they could not be written; err: progress, notes and the summary.
  ConsoleRunView(std::FILE* log, std::FILE* err, ProgressStyle progress,
                 std::string logName = "standard output");

  // Writes a record per recorded link to `where` ("standard output", a quoted file name);
  // nullptr for none. Not owned. When a record cannot be written, the records stop there
  // with one note and the run goes on.
  void SetRecordWriter(RecordWriter* writer, std::string where);
  // A record that cannot be written ends the run (the failure is thrown to the controller)
  // instead of leaving the records behind the result files.
  void RequireRecords() { recordsRequired_ = true; }
  // Records were asked for and some could not be written.
  bool RecordsLost() const { return recordsLost_; }

  // How far the run is through its list, for the progress line; none: not shown.
  std::function<ListBytes()> ListRead;

  // Starts the clock of the progress line and the summary.
  void StartClock();
  double ElapsedSeconds() const;

  void OutcomeRecorded(const LinkRecord& record, const std::string& resultFile) override;
  // Also redraws the progress line when it is due.
  void WaitForWake() override;
  // After a worker's failure, as the window shows its box: the summary, then the message.
  void ReportWorkerFailure(const std::string& message);

  // Outcomes in OutcomeBefore order.
  const std::vector<OutcomeCount>& Tallies() const { return tallies_.Counts(); }

  // Removes the progress line, if drawn, so that other text starts on a clean line.
  void ClearProgress();
  void WriteSummary();
  // A line of the summary after the outcomes ("left out: 3").
  void AddSummaryNote(std::string note) { summaryNotes_.push_back(std::move(note)); }
  // A note on standard error between progress redraws.
  void Note(const std::string& text);

 private:
  void DrawProgress();

  void WriteLogLine(const std::string& line);

  std::FILE* log_;
  std::string logName_;
  std::FILE* err_;
  ProgressStyle progress_;
  RecordWriter* records_ = nullptr;
  std::string recordsName_;
  bool recordsLost_ = false;
  bool recordsRequired_ = false;
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_ = start_;
  OutcomeTally tallies_;
  std::vector<std::string> summaryNotes_;
};

}  // namespace qm
